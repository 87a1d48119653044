/*
 * Lets a user compose one SNMP request, send it over UDP and read the decoded answer. DoTestSend
 * turns the fields into bytes, sends them and restarts the timer. Arriving datagrams are only
 * stored in a ring and queued by slot number; Timer1_Timer later takes one per tick, decodes it
 * into the log and value boxes and refreshes the socket state. When no answer is taken for five
 * ticks, the tick closes the socket and stops the timer until the next send. The shared settings
 * supply the port, MIB path, tick length and version flags.
 */
#include "snmp_agent/forms/FormSNMPManager.h"

#include "platform/SocketControl.h"
#include "snmp_agent/AgentControlFile.h"
#include "snmp_agent/AgentSettings.h"
#include "snmp_agent/forms/WindowTopMost.h"
#include "snmp_agent/skin/SkinPictures.h"
#include "snmp_agent/skin/UCTitleBar.h"
#include "snmp_agent/skin/UCtrlQVNButton.h"
#include "snmp_codec/MessageDecoder.h"
#include "snmp_codec/mGeneralConvertion.h"
#include "snmp_codec/mSckfunctions.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cmath>

namespace marlowin {

namespace {

const QString FormName = QStringLiteral("FormSNMPManager");

QRect twips(int left, int top, int width, int height)
{
    return {pixelsFromTwips(left), pixelsFromTwips(top), pixelsFromTwips(width), pixelsFromTwips(height)};
}

// Places the caption at top and the box 270 twips below it, so a labelled row is 585 twips high.
// The rows of the form start 630 twips apart (330, 960, 1590 and so on), which leaves 45 between
// them. The parent owns both widgets; only the box is returned.
QLineEdit *labelledBox(const QString &label, const QString &text, int left, int top, int width, QWidget *parent)
{
    auto *caption = new QLabel(label, parent);
    caption->setGeometry(twips(left, top, width, 255));
    auto *box = new QLineEdit(text, parent);
    box->setGeometry(twips(left, top + 270, width, 315));
    return box;
}

UCtrlQVNButton *button(const QString &text, int left, int top, QWidget *parent)
{
    auto *b = new UCtrlQVNButton(parent);
    b->setButtonCaption(text);
    b->move(pixelsFromTwips(left), pixelsFromTwips(top));
    return b;
}

const QStringList TypesOfV1 = {QStringLiteral("0xA0 - GET"), QStringLiteral("0xA1 - GETNEXT"),
                               QStringLiteral("0xA3 - SET")};
// Built from TypesOfV1, which therefore has to stay defined above it: objects of one source file
// are initialised in the order they are written.
const QStringList TypesOfOthers = TypesOfV1
    + QStringList{QStringLiteral("0xA5 - GETBULK"), QStringLiteral("0xA6 - INFORM"), QStringLiteral("0xA7 - TRAP"),
                  QStringLiteral("0xA8 - REPORT")};

} // namespace

// The number in front of a text is not its index: three entries begin with 2, and SNMPv3 is at
// index 5. The request is built from the selected text; the index only tells entry 0, SNMPv1, from
// the others, so that entry must stay first.
const QStringList FormSNMPManager::VersionTexts = {
    QStringLiteral("0 - SNMPv1"),  QStringLiteral("1 - SNMPv2c"), QStringLiteral("2 - SNMPv2p"),
    QStringLiteral("2 - SNMPv2u"), QStringLiteral("2 - SNMPv2"),  QStringLiteral("3 - SNMPv3"),
};

FormSNMPManager::FormSNMPManager(AgentSettings &settings, QWidget *parent, platform::Clock &clock)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_settings(settings)
    , m_clock(clock)
    , m_socket(new platform::UdpSocketControl(this))
{
    writeDebugLine(m_settings, m_clock.now(), FormName, QStringLiteral("Load"), 2.1);
    useMetricCompatibleFonts();
    setObjectName(FormName);
    // Closing the window also deletes the object, so a holder of a plain pointer to it must not
    // use that pointer after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("SNMP Test"));
    setProperty(BorderStyleProperty, FixedDialogBorderStyle);
    setFixedSize(pixelsFromTwips(7680), pixelsFromTwips(8100));

    Command7 = new UCTitleBar(this);
    Command7->setCaption(QStringLiteral("SNMP Test"));
    constexpr int frame = FixedDialogFramePixels;
    Command7->setGeometry(frame, frame, width() - 2 * frame, pixelsFromTwips(TitleBarHeightTwips));
    // The content sits in its own widget below the title bar and inside the frame. The twip
    // positions that follow count from its corner, not from the window's.
    auto *c = new QWidget(this);
    c->setGeometry(frame, frame + Command7->height(), width() - 2 * frame, height() - 2 * frame - Command7->height());

    auto *connection = new QLabel(QStringLiteral("Connection"), c);
    connection->setGeometry(twips(240, 60, 2000, 255));
    txConnetToAgentIP = labelledBox(QStringLiteral("Agent IP"), QStringLiteral("127.0.0.1"), 240, 330, 2000, c);
    txConnectToAgentPort = labelledBox(QStringLiteral("Port"), QStringLiteral("161"), 2400, 330, 1000, c);
    Image1 = new QLabel(c);
    Image1->setGeometry(twips(3500, 630, 255, 255));
    // The stopped picture matches the initial tag "0", so the ticks leave it alone until the
    // socket is open.
    Image1->setPixmap(loadSkinPicture(skinImageFolder() + QStringLiteral("/IconX17x17.bmp")));
    Label7 = new QLabel(QStringLiteral("Stopped"), c);
    Label7->setGeometry(twips(3800, 630, 1400, 255));
    Text2 = labelledBox(QStringLiteral("MIB File"), QString(), 240, 960, 7080, c);
    Text2->setEnabled(false);
    txSNMPCommunity = labelledBox(QStringLiteral("Community"), QStringLiteral("public"), 240, 1590, 2000, c);
    txRequestID = labelledBox(QStringLiteral("Request ID"), QStringLiteral("0"), 2400, 1590, 1000, c);
    Command3 = button(QStringLiteral("Auto ID"), 3500, 1830, c);

    auto *versionLabel = new QLabel(QStringLiteral("SNMP Version"), c);
    versionLabel->setGeometry(twips(240, 2220, 2000, 255));
    cmbSNMPVersion = new QComboBox(c);
    cmbSNMPVersion->setGeometry(twips(240, 2490, 2000, 315));
    auto *typeLabel = new QLabel(QStringLiteral("Type"), c);
    typeLabel->setGeometry(twips(2400, 2220, 2000, 255));
    cmbSNMPDUType = new QComboBox(c);
    cmbSNMPDUType->setGeometry(twips(2400, 2490, 2000, 315));

    txOID = labelledBox(QStringLiteral("OID"), QStringLiteral(".1.3.6.1.4.1.58217.1"), 240, 2850, 4200, c);
    auto *hint = new QLabel(QStringLiteral("(Format: .1.3.6.1.58217.x)"), c);
    hint->setGeometry(twips(4560, 3150, 2800, 255));
    txOIDValue = labelledBox(QStringLiteral("OID Value"), QString(), 240, 3480, 7080, c);

    auto *logLabel = new QLabel(QStringLiteral("Log"), c);
    logLabel->setGeometry(twips(240, 4110, 2000, 255));
    Text1 = new QPlainTextEdit(c);
    Text1->setGeometry(twips(240, 4380, 7080, 2640));
    Text1->setFont(fixedPitchFont(9));
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setReadOnly(true);

    Command1 = button(QStringLiteral("Send"), 240, 7140, c);
    Command2 = button(QStringLiteral("Close"), 5700, 7140, c);

    connect(Command1, &UCtrlQVNButton::Click, this, &FormSNMPManager::DoTestSend);
    connect(Command2, &UCtrlQVNButton::Click, this, &QWidget::close);
    connect(Command7, &UCTitleBar::Click, this, &QWidget::close);
    connect(Command3, &UCtrlQVNButton::Click, this, &FormSNMPManager::Command3_Click);
    // The activated signal comes from a user's choice, not from setCurrentIndex. That is why
    // DoInitialForm calls the handler itself after filling the versions.
    connect(cmbSNMPVersion, &QComboBox::activated, this, &FormSNMPManager::cmbSNMPVersion_Click);
    connect(m_socket, &platform::UdpSocketControl::datagramArrival, this,
            [this](const QByteArray &bytes) { dataArrival(bytes); });
    connect(&m_timer, &QTimer::timeout, this, &FormSNMPManager::Timer1_Timer);
    m_timer.setInterval(1000);
    m_timer.start();

    // Comes last because it writes to the boxes created above.
    DoInitialForm();
}

FormSNMPManager::~FormSNMPManager()
{
    writeDebugLine(m_settings, m_clock.now(), FormName, QStringLiteral("Unload"), 2.2);
}

int FormSNMPManager::socketState() const { return m_socket->state(); }

void FormSNMPManager::DoInitialForm()
{
    if (m_settings.AgentClosing) {
        close();
        return;
    }
    // While this is false, cmbSNMPVersion_Click returns at once, so the request types are not
    // rebuilt from a half-filled version list.
    m_filled = false;
    txConnectToAgentPort->setText(m_settings.AgentPort);
    Text2->setText(shortenedMIBPath(m_settings.MIBPath));
    // The index names the slot written last. Starting at 99 makes the first arrival use slot 0, as
    // (99 + 1) % 100 is 0.
    m_ringIndex = RingSize - 1;
    m_queue.clear();
    Text1->clear();
    cmbSNMPVersion->clear();
    cmbSNMPVersion->addItems(VersionTexts);
    cmbSNMPVersion->setCurrentIndex(0);
    m_filled = true;
    cmbSNMPVersion_Click();
}

void FormSNMPManager::cmbSNMPVersion_Click()
{
    if (!m_filled)
        return;
    cmbSNMPDUType->clear();
    cmbSNMPDUType->addItems(cmbSNMPVersion->currentIndex() == 0 ? TypesOfV1 : TypesOfOthers);
    cmbSNMPDUType->setCurrentIndex(0);
}

// Normalises the OID, checks the port, builds the request and sends it. An empty OID ends it
// before anything is cleared, so the previous answer stays on screen.
void FormSNMPManager::DoTestSend()
{
    if (txOID->text().isEmpty())
        return;
    if (!txOID->text().startsWith(QLatin1Char('.')))
        txOID->setText(QLatin1Char('.') + txOID->text());
    Text1->clear();
    txOIDValue->clear();

    // A port that is no number sends nothing rather than to a port of chance.
    bool ok = false;
    const double port = txConnectToAgentPort->text().trimmed().toDouble(&ok);
    // The port is read as a decimal number and rounded: "161.4" goes to 161, while "65535.6"
    // becomes 65536 and is refused. Text that is no number becomes -1 and fails the same range
    // check.
    const long rounded = ok ? std::lround(port) : -1;
    // Restarting the count and the timer before the port check means a refused send also gets its
    // ticks, and the idle rule then closes the socket. With a ResTimeout of 1000 that takes about
    // five seconds.
    m_idleTicks = 0;
    m_timer.setInterval(m_settings.ResTimeout > 0 ? m_settings.ResTimeout : 1000);
    m_timer.start();
    if (rounded < 0 || rounded > 65535) {
        qWarning("the test manager's port is no port number");
        return;
    }
    m_socket->setRemotePort(quint16(rounded));
    m_socket->setRemoteHost(txConnetToAgentIP->text().trimmed());

    const std::optional<QString> notation =
        BuildSNMPRequest(cmbSNMPVersion->currentText(), txSNMPCommunity->text(), cmbSNMPDUType->currentText(),
                         txRequestID->text(), txOID->text(), QString());
    // The request is first written as text and then turned into bytes. A failure of either step
    // leaves no bytes and ends in the one warning below.
    const std::optional<QByteArray> bytes = notation ? ByteNotationToBytes(*notation) : std::nullopt;
    if (!bytes) {
        qWarning("the test manager could not build the request");
        return;
    }
    // A socket still open from an earlier send is used again; one closed by the idle rule is
    // opened anew.
    if (m_socket->state() != platform::SocketOpen)
        m_socket->open(0);
    if (!m_socket->sendData(*bytes))
        qWarning("the test manager could not send the request");
}

// Stores the bytes and leaves decoding to the next tick. An empty datagram takes no slot and does
// not count as an answer.
void FormSNMPManager::dataArrival(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    m_ringIndex = qint16((m_ringIndex + 1) % RingSize);
    m_ring[m_ringIndex] = bytes;
    m_queue.append(m_ringIndex);
}

void FormSNMPManager::showStatePicture(bool running)
{
    const char *picture = running ? "/IconV17x17.bmp" : "/IconX17x17.bmp";
    Image1->setPixmap(loadSkinPicture(skinImageFolder() + QLatin1String(picture)));
    m_image1Tag = running ? QStringLiteral("1") : QStringLiteral("0");
}

void FormSNMPManager::Timer1_Timer()
{
    const int state = m_socket->state();
    Label7->setText(GetServiceStatusText(QString::number(state)));
    // The tag remembers which picture is shown, so the bitmap is loaded again only when the state
    // changes, not at each tick.
    if (state == platform::SocketOpen && m_image1Tag == QLatin1String("0"))
        showStatePicture(true);
    else if (state != platform::SocketOpen && m_image1Tag == QLatin1String("1"))
        showStatePicture(false);
    ++m_idleTicks;
    if (!m_queue.isEmpty()) {
        // Answers are taken in order of arrival, one per tick. With two waiting, the second
        // replaces the first in both boxes one tick later.
        const QByteArray &answer = m_ring[m_queue.takeFirst()];
        Text1->setPlainText(DecodeSNMPMessage(answer, false, m_settings.VersionFlags));
        txOIDValue->setText(DecodeSNMPMessage(answer, true, m_settings.VersionFlags));
        m_idleTicks = 0;
    }
    // The count rises before this check, so the fifth tick in a row without an answer gets here.
    // The label is set again because the text written above still describes the open socket.
    if (m_idleTicks > 4) {
        m_socket->close();
        showStatePicture(false);
        Label7->setText(GetServiceStatusText(QString::number(m_socket->state())));
        m_timer.stop();
    }
}

// Steps the request ID through 0 to 99: 98 becomes 99, while 99 and negative numbers become 0.
// Text that is no whole number, including an empty box, is left as it is.
void FormSNMPManager::Command3_Click()
{
    bool ok = false;
    const qlonglong id = txRequestID->text().trimmed().toLongLong(&ok);
    if (!ok)
        return;
    txRequestID->setText(id > 98 || id < 0 ? QStringLiteral("0") : QString::number(id + 1));
}

void FormSNMPManager::paintEvent(QPaintEvent *) { paintFixedDialogFrame(this); }

void FormSNMPManager::closeEvent(QCloseEvent *event)
{
    SetTopMost(this, m_settings, false);
    // Deletion may follow later than this event, so the socket and the timer are stopped here to
    // keep arrivals and ticks from reaching a closed window.
    m_socket->close();
    m_timer.stop();
    QWidget::closeEvent(event);
}

} // namespace marlowin
