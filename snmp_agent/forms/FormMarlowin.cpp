/*
 * Builds the agent's setup window and turns what the user does there into changes of shared
 * settings, calls on the agent and keys in its control file. The agent reports back by signals,
 * and the slots here copy its state into the labels, boxes and panes. Showing, hiding and closing
 * take the long way round: a click writes a key, the agent acts on it, and its signal then reaches
 * this window. The settings object belongs to the agent and is used here by reference, so the
 * agent has to outlive the form. Modal boxes let ticks run on beneath them, which is why several
 * slots check for a finished or closing agent.
 */
#include "snmp_agent/forms/FormMarlowin.h"

#include "platform/Clock.h"
#include "platform/TextFormats.h"
#include "service/tray/frm_SystemTray.h"
#include "snmp_agent/AgentControlFile.h"
#include "snmp_agent/forms/FormSNMPManager.h"
#include "snmp_agent/forms/WindowTopMost.h"
#include "snmp_agent/MarlowinAgent.h"
#include "snmp_agent/skin/ConfirmTexts.h"
#include "snmp_agent/skin/FormConfirmYESNO.h"
#include "snmp_agent/skin/SkinPictures.h"
#include "snmp_agent/skin/UCTitleBar.h"
#include "snmp_agent/skin/UCtrlQVNButton.h"
#include "snmp_codec/mSckfunctions.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QUrl>

namespace marlowin {

namespace {

// Must stay above ClosingQuestion, which is put together from it during static initialization;
// within one source file that runs in order of definition.
const QString CrLf = QStringLiteral("\r\n");
// The tray form's name in the debug log.
const QString TrayFormName = QStringLiteral("frmSysTray");

bool openInBrowser(const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

// Shared by all instances of the form. Text2_Click calls through it, so setUrlOpener can put
// another function in place of the desktop's.
bool (*urlOpener)(const QString &) = &openInBrowser;

// The position in this array is also the index into VersionFlags, versionBoxEnabled and
// chkSNMPVersion, so a changed order would put a caption beside another version's flag.
const std::array<QString, 6> VersionCaptions = {
    QStringLiteral("Version 1 (SNMPv1)"),   QStringLiteral("Version 2 (SNMPv2)"),
    QStringLiteral("Version 2c (SNMPv2c)"), QStringLiteral("Version 2p (SNMPv2p)"),
    QStringLiteral("Version 2u (SNMPv2u)"), QStringLiteral("Version 3 (SNMPv3)"),
};
// Indexed in step with RequestFlags, requestBoxEnabled and chkRequest; position 1, Get, is the one
// ticked in the design state.
const std::array<QString, 6> RequestCaptions = {
    QStringLiteral("Trap"),   QStringLiteral("Get"), QStringLiteral("GetNext"),
    QStringLiteral("Inform"), QStringLiteral("Set"), QStringLiteral("GetBulk"),
};

// Converts position and size separately, so the controls can be laid out in twips while Qt
// receives pixels.
QRect twips(int left, int top, int width, int height)
{
    return {pixelsFromTwips(left), pixelsFromTwips(top), pixelsFromTwips(width), pixelsFromTwips(height)};
}

// The label is owned by its parent; callers may drop the returned pointer, as the fixed captions
// do.
QLabel *caption(const QString &text, const QRect &at, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(at);
    return label;
}

QLineEdit *textBox(const QString &text, const QRect &at, QWidget *parent)
{
    auto *box = new QLineEdit(text, parent);
    box->setGeometry(at);
    return box;
}

// Sets a position but no size, so the button keeps the size it gives itself.
UCtrlQVNButton *button(const QString &text, int left, int top, QWidget *parent)
{
    auto *b = new UCtrlQVNButton(parent);
    b->setButtonCaption(text);
    b->move(pixelsFromTwips(left), pixelsFromTwips(top));
    return b;
}

} // namespace

const QString FormMarlowin::ClosingQuestion = QStringLiteral("Closing SNMP Agent Setup.") + CrLf
    + QStringLiteral("[ YES ]  : Stop the servcie and close the application.") + CrLf
    + QStringLiteral("[ NO ]  : Keep the service running and hide application in system tray.");

QString FormMarlowin::versionText()
{
    QStringList parts = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
    // Without this padding, parts[1] or parts[2] below would reach past the end of the list for a
    // short version.
    while (parts.size() < 3)
        parts.append(QStringLiteral("0"));
    return QStringLiteral("SNMP Agent Service (Ver. %1.%2.%3)").arg(parts[0], parts[1], parts[2]);
}

// A null opener puts the desktop's browser back, so urlOpener can be called without a null check.
void FormMarlowin::setUrlOpener(bool (*opener)(const QString &path)) { urlOpener = opener ? opener : &openInBrowser; }

// Creates every control first, then connects the agent's signals, then adds the tray, and fills in
// the settings last, because sizing and showLoadedSettings use the controls made before them.
FormMarlowin::FormMarlowin(MarlowinAgent &agent, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_agent(agent)
{
    useMetricCompatibleFonts();
    setObjectName(QStringLiteral("FormMarlowin"));
    setWindowTitle(QStringLiteral("SNMP Agent Setup"));
    setWindowIcon(QIcon(loadSkinPicture(skinImageFolder() + QStringLiteral("/IconV17x17.bmp"))));
    setProperty(BorderStyleProperty, FixedDialogBorderStyle);

    Command7 = new UCTitleBar(this);
    Command7->setCaption(QStringLiteral("SNMP Agent Setup"));
    m_client = new QWidget(this);
    // The controls below are children of this inner widget, so their coordinates start under the
    // title bar and inside the frame.
    m_client->move(FixedDialogFramePixels, FixedDialogFramePixels + pixelsFromTwips(TitleBarHeightTwips));
    QWidget *c = m_client;

    caption(QStringLiteral("Server IP"), twips(240, 120, 2000, 255), c);
    Text1 = textBox(QStringLiteral("127.0.0.1"), twips(240, 390, 2000, 315), c);
    Text1->setEnabled(false);
    caption(QStringLiteral("Port"), twips(2400, 120, 1000, 255), c);
    Text6 = textBox(QStringLiteral("161"), twips(2400, 390, 1000, 315), c);
    Image1 = new QLabel(c);
    Image1->setGeometry(twips(3500, 420, 255, 255));
    Image1->setPixmap(loadSkinPicture(skinImageFolder() + QStringLiteral("/IconX17x17.bmp")));
    Label7 = caption(QStringLiteral("Stopped"), twips(3800, 420, 1400, 255), c);
    caption(QStringLiteral("Community"), twips(5300, 120, 2000, 255), c);
    Text7 = textBox(QStringLiteral("public"), twips(5300, 390, 2000, 315), c);

    caption(QStringLiteral("Supported SNMP-Version"), twips(240, 900, 3300, 255), c);
    caption(QStringLiteral("Supported SNMP-PDUs"), twips(3800, 900, 3300, 255), c);
    int versionRow = 0;
    // One pass builds both columns of boxes. Versions 0, 2 and 5 are shown and take rows 0, 1 and
    // 2, at tops 1200, 1500 and 1800. The hidden ones share a row with the next shown one, which
    // does no harm while they stay hidden.
    for (int i = 0; i < 6; ++i) {
        chkSNMPVersion[i] = new QCheckBox(VersionCaptions[i], c);
        const bool shown = i == 0 || i == 2 || i == 5;
        chkSNMPVersion[i]->setGeometry(twips(240, 1200 + 300 * versionRow, 3300, 285));
        chkSNMPVersion[i]->setVisible(shown);
        if (shown)
            ++versionRow;
        chkRequest[i] = new QCheckBox(RequestCaptions[i], c);
        // Two columns of three: for i = 4 the column is 4 / 3 = 1 and the row 4 % 3 = 1, which
        // gives left 5500 and top 1500.
        chkRequest[i]->setGeometry(twips(3800 + 1700 * (i / 3), 1200 + 300 * (i % 3), 1600, 285));
        // Until settings with six characters arrive, the boxes show their
        // design state.
        const bool designOn = i == 0 || i == 2;
        chkSNMPVersion[i]->setChecked(designOn);
        chkSNMPVersion[i]->setEnabled(designOn);
        chkRequest[i]->setChecked(i == 1);
        chkRequest[i]->setEnabled(i == 1);
        // Uses clicked and not toggled, since setChecked does not emit clicked: filling the boxes
        // from the settings therefore never writes back into them. A user's click changes the
        // agent's flag at once.
        connect(chkSNMPVersion[i], &QCheckBox::clicked, this,
                [this, i](bool on) { m_agent.settings().VersionFlags[i] = on; });
        connect(chkRequest[i], &QCheckBox::clicked, this,
                [this, i](bool on) { m_agent.settings().RequestFlags[i] = on; });
    }

    caption(QStringLiteral("MIB File"), twips(240, 2250, 2000, 255), c);
    Text2 = textBox(QString(), twips(240, 2520, 7080, 315), c);
    Text2->setReadOnly(true);
    Text2->setCursor(Qt::PointingHandCursor);
    Text2->setToolTip(QStringLiteral("Click to open in Internet Browser"));
    // QLineEdit has no click signal, so eventFilter watches this box for the mouse button's
    // release.
    Text2->installEventFilter(this);

    Command6 = button(StartCaption, 240, 4200, c);
    Command1 = button(QStringLiteral("Close"), 5700, 4200, c);
    // 4680 twips from the top of the window's inside, which the title bar
    // begins; the other buttons keep their places.
    Command9 = button(QStringLiteral("Test"), 1440, 4680 - TitleBarHeightTwips, c);
    // Stays hidden until listenerStartedOrStopped reports a running listener while EnableTest is
    // 1.
    Command9->hide();
    UCtrlQVNButton1 = button(DebugOpenCaption, 3000, 4200, c);
    Image2 = new QLabel(c);
    Image2->setGeometry(twips(240, 3300, 255, 255));
    Image2->setPixmap(loadSkinPicture(skinImageFolder() + QStringLiteral("/IconX17x17.bmp")));
    Label8 = caption(QStringLiteral("Stopped"), twips(540, 3300, 2000, 255), c);

    // The panes lie beyond both normal window sizes (5220 and 5600 twips
    // high). The three that are written (request dump, decoded request,
    // listener status) take the right-hand column, in a font small enough for
    // a whole hex dump line; the two that stay empty take the room under the
    // status page.
    const QRect paneAt[] = {twips(7740, 120, 5820, 3720), twips(240, 5400, 3540, 4560), twips(7740, 3960, 5820, 3960),
                            twips(3900, 5400, 3420, 4560), twips(7740, 8040, 5820, 1920)};
    for (int i = 0; i < 5; ++i) {
        Text3[i] = new QPlainTextEdit(c);
        Text3[i]->setGeometry(paneAt[i]);
        Text3[i]->setReadOnly(true);
        // Dumps are columns of fixed width; a wrapped line would break them.
        Text3[i]->setFont(fixedPitchFont(7.5));
        Text3[i]->setLineWrapMode(QPlainTextEdit::NoWrap);
    }

    connect(Command6, &UCtrlQVNButton::Click, this, &FormMarlowin::Command6_Click);
    connect(Command1, &UCtrlQVNButton::Click, this, &FormMarlowin::Command1_Click);
    connect(Command7, &UCTitleBar::Click, this, &FormMarlowin::Command1_Click);
    connect(Command9, &UCtrlQVNButton::Click, this, &FormMarlowin::Command9_Click);
    connect(UCtrlQVNButton1, &UCtrlQVNButton::Click, this, &FormMarlowin::UCtrlQVNButton1_Click);

    connect(&m_agent, &MarlowinAgent::showRequested, this, &FormMarlowin::showRequested);
    connect(&m_agent, &MarlowinAgent::listenerStartedOrStopped, this, &FormMarlowin::listenerStartedOrStopped);
    connect(&m_agent, &MarlowinAgent::ticked, this, &FormMarlowin::supervisorTicked);
    connect(&m_agent, &MarlowinAgent::finished, this, &FormMarlowin::agentFinished);
    // The agent announces its closing before it writes its own last debug line, so the tray's
    // Unload line comes ahead of it in the log.
    connect(&m_agent, &MarlowinAgent::closing, this, &FormMarlowin::unloadTray);
    connect(&m_agent, &MarlowinAgent::lookupFailed, this, &FormMarlowin::showLookupError);
    connect(&m_agent, &MarlowinAgent::requestDumped, this,
            [this](const QString &requestPane, const QString &decodedPane) {
                Text3[0]->setPlainText(requestPane);
                Text3[2]->setPlainText(decodedPane);
            });

    const AgentSettings &settings = m_agent.settings();
    // Decided once, at construction. Without the tray m_tray stays unset, and unloadTray and the
    // mouse handler test for that.
    if (settings.ShowInSysTray == 1) {
        m_tray = new corvantis::frm_SystemTray(this);
        const QString version = versionText();
        m_tray->AddMenuItem(QStringLiteral("&Show"), QStringLiteral("Show"), true);
        m_tray->AddMenuItem(QStringLiteral("&Hide"), QStringLiteral("Hide"), true);
        m_tray->AddMenuItem(QStringLiteral("-"), QString(), false);
        m_tray->AddMenuItem(QStringLiteral("&Close"), QStringLiteral("Close"), false);
        m_tray->AddMenuItem(QStringLiteral("-"), QString(), false);
        m_tray->AddMenuItem(version, QString(), false);
        m_tray->setToolTip(version);
        m_tray->setIconHandle(windowIcon());
        m_agent.writeDebugLine(TrayFormName, QStringLiteral("Load"), 3.1);
        connect(m_tray, &corvantis::frm_SystemTray::MenuClick, this, &FormMarlowin::m_frmSysTray_MenuClick);
        connect(m_tray, &corvantis::frm_SystemTray::SysTrayDoubleClick, this,
                &FormMarlowin::m_frmSysTray_SysTrayDoubleClick);
        connect(m_tray, &corvantis::frm_SystemTray::SysTrayMouseDown, this,
                &FormMarlowin::m_frmSysTray_SysTrayMouseDown);
    }

    // The normal size, with the debug panes cut off; UCtrlQVNButton1_Click enlarges the window to
    // reach them.
    sizeInTwips(7680, 5220);
    setDebugControlsVisible(settings.IODebugShow == 1);
    showLoadedSettings();
}

// The tray is a child of this form, and children are deleted after this body has run, so it can
// still be unloaded here. The debug line also needs the agent to be alive.
FormMarlowin::~FormMarlowin() { unloadTray(); }

// Reached from the agent's closing signal, from agentFinished and from the destructor; the flag
// lets the first call do the work and makes the others return.
void FormMarlowin::unloadTray()
{
    if (!m_tray || m_trayUnloaded)
        return;
    // Set before the tray is called, so that a call coming back in during the unload finds it
    // already done.
    m_trayUnloaded = true;
    m_tray->Form_QueryUnload();
    m_agent.writeDebugLine(TrayFormName, QStringLiteral("Unload"), 3.2);
}

// The order matters: the fixed size is set first because width() and height() are read from it,
// and the title bar is placed before its height is taken off the client area.
void FormMarlowin::sizeInTwips(int widthTwips, int heightTwips)
{
    setFixedSize(pixelsFromTwips(widthTwips), pixelsFromTwips(heightTwips));
    Command7->setGeometry(FixedDialogFramePixels, FixedDialogFramePixels, width() - 2 * FixedDialogFramePixels,
                          pixelsFromTwips(TitleBarHeightTwips));
    // What lies beyond the inside of the frame is cut off there.
    m_client->resize(width() - 2 * FixedDialogFramePixels, height() - 2 * FixedDialogFramePixels - Command7->height());
}

void FormMarlowin::setDebugControlsVisible(bool visible)
{
    UCtrlQVNButton1->setVisible(visible);
    Image2->setVisible(visible);
    Label8->setVisible(visible);
}

// Copies the agent's settings into the controls. It runs at construction and again whenever the
// listener starts, but not at each tick, so text being typed is not overwritten by the timer.
void FormMarlowin::showLoadedSettings()
{
    const AgentSettings &settings = m_agent.settings();
    const QString keys[] = {control::Settings::Version, control::Settings::Request, control::Settings::SWVersion,
                            control::Settings::SWRequest};
    // The twelve boxes are updated together or not at all: if just one of the four keys holds,
    // say, five characters, every box keeps its present state. The community, port, path and
    // address below are shown either way.
    bool allSix = true;
    for (const QString &key : keys)
        allSix = allSix && readControlKey(settings, control::Settings::Section, key).size() == 6;
    if (allSix) {
        for (int i = 0; i < 6; ++i) {
            chkSNMPVersion[i]->setChecked(settings.VersionFlags[i]);
            chkSNMPVersion[i]->setEnabled(settings.versionBoxEnabled[i]);
            chkRequest[i]->setChecked(settings.RequestFlags[i]);
            chkRequest[i]->setEnabled(settings.requestBoxEnabled[i]);
        }
    }
    Text7->setText(settings.AgentCommunity);
    Text7->setEnabled(settings.communityBoxEnabled);
    Text6->setText(settings.AgentPort);
    Text6->setEnabled(settings.portBoxEnabled);
    Text2->setText(shortenedMIBPath(settings.MIBPath));
    Text1->setText(m_agent.localAddress());
}

// Refreshes the status page from the agent's present state. Besides the timer,
// listenerStartedOrStopped calls it directly, so a start or stop shows without waiting for the
// next tick.
void FormMarlowin::supervisorTicked()
{
    const AgentSettings &settings = m_agent.settings();
    const int state = m_agent.listenerState();
    Label7->setText(GetServiceStatusText(QString::number(state)));
    Text1->setText(m_agent.localAddress());
    // The tag records which picture is up, "1" for the V and "0" for the X, so the bitmap is
    // loaded again on a change of state and not at every tick.
    if (state == 1 && m_image1Tag == QLatin1String("0")) {
        Image1->setPixmap(loadSkinPicture(skinImageFolder() + QStringLiteral("/IconV17x17.bmp")));
        m_image1Tag = QStringLiteral("1");
    } else if (state != 1 && m_image1Tag == QLatin1String("1")) {
        Image1->setPixmap(loadSkinPicture(skinImageFolder() + QStringLiteral("/IconX17x17.bmp")));
        m_image1Tag = QStringLiteral("0");
    }
    // isHidden tells whether the button itself was hidden. isVisible would also be false while the
    // whole window is hidden in the tray, and the controls would then be set again at each tick.
    if (settings.IODebugShow == 1 && UCtrlQVNButton1->isHidden())
        setDebugControlsVisible(true);
    else if (settings.IODebugShow != 1 && !UCtrlQVNButton1->isHidden())
        setDebugControlsVisible(false);
    // Written while the listener state is 1; in other states the pane keeps its last text.
    if (state == 1) {
        const MarlowinAgent::LastArrival &last = m_agent.lastArrival();
        Text3[4]->setPlainText(QStringLiteral("Local  : ") + m_agent.localAddress() + QLatin1Char(':')
                               + QString::number(m_agent.listenerPort()) + CrLf + QStringLiteral("Remote : ")
                               + last.remoteAddress + QLatin1Char(':') + QString::number(last.remotePort) + CrLf
                               + QStringLiteral("State  : ") + QString::number(state) + CrLf
                               + QStringLiteral("Rec    : ") + QString::number(last.bytesReceived) + CrLf
                               + QStringLiteral("Time   : ") + platform::stampText(m_agent.clock().now()));
    }
    // The responder at index 0 stands for the whole pool on this page.
    const int responder = m_agent.responderState(0);
    Label8->setText(GetServiceStatusText(QString::number(responder)));
}

// The caption set here is also what Command6_Click reads to choose between starting and stopping,
// so it has to follow the listener's real state.
void FormMarlowin::listenerStartedOrStopped(bool running)
{
    if (running)
        showLoadedSettings();
    Command6->setButtonCaption(running ? StopCaption : StartCaption);
    if (m_agent.settings().EnableTest == 1)
        Command9->setVisible(running);
    supervisorTicked();
}

void FormMarlowin::showRequested(bool show)
{
    if (show) {
        // Clears just the minimized bit, so a window that was minimized comes back open and keeps
        // its other states.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        // The class name is needed because the parameter show hides the member function of the
        // same name.
        QWidget::show();
        SetTopMost(true);
    } else {
        SetTopMost(false);
        hide();
    }
}

// The qualified name picks the free function; a plain SetTopMost would find this member first.
void FormMarlowin::SetTopMost(bool onTop) { marlowin::SetTopMost(this, m_agent.settings(), onTop); }

// Starts or stops the listener according to the button's caption. A start loads the settings again
// first, so it uses the port as the control file gives it at that moment.
void FormMarlowin::Command6_Click()
{
    if (Command6->ButtonCaption() == StartCaption) {
        AgentSettings &settings = m_agent.settings();
        LoadAgentSettings(settings, m_agent.localAddress());
        bool ok = false;
        const uint port = settings.AgentPort.trimmed().toUInt(&ok);
        // "161" gives port 161 with the start flag true. "70000" parses but lies above 65535, and
        // "abc" does not parse; both pass port 0 with the flag false, so no start is asked for.
        m_agent.StartStopListener(ok && port <= 65535 ? port : 0, 0, ok && port <= 65535,
                                  MarlowinAgent::ListenerCause::Window);
    } else {
        m_agent.StartStopListener(0, 0, false, MarlowinAgent::ListenerCause::Window);
    }
}

void FormMarlowin::Command1_Click() { DoGeneralYesNo(ClosingQuestion); }

// Asks the closing question and passes the answer on through the control file; nothing is closed
// here. It serves the Close button, the title bar, the tray menu and the window's own close event.
void FormMarlowin::DoGeneralYesNo(const QString &message)
{
    // The tray menu's Close stays reachable while the question is open; the
    // open question is answered, and its answer acted on, by its own caller.
    if (FormConfirmYESNO::asking())
        return;
    // Topmost is taken off before the question opens.
    SetTopMost(false);
    ConfirmTitle = Command1->ButtonCaption() + QStringLiteral("  ");
    ConfirmMessage = message;
    // The answer is shared with the dialog, so one left from an earlier question must not be read
    // as this one's.
    ConfirmAnswer.clear();
    // Events go on while the question is open, so the agent may finish meanwhile; agentFinished
    // then dismisses the dialog, and no key may be written after that.
    if (!FormConfirmYESNO::askModal(this) || m_finished)
        return;
    if (ConfirmAnswer == ConfirmYes) {
        writeApplicationKey(m_agent.settings(), control::Application::Show, QStringLiteral("0"));
        writeApplicationKey(m_agent.settings(), control::Application::Close, QStringLiteral("1"));
    } else if (!m_agent.settings().AgentClosing) {
        // Hides the window and leaves the service running. Nothing is written once the agent has
        // begun to close.
        writeApplicationKey(m_agent.settings(), control::Application::Show, QStringLiteral("0"));
    }
}

void FormMarlowin::showLookupError(const QString &text)
{
    // The box is modal and the supervisor goes on beneath it, so further
    // lookups can fail while it is open; they are only logged.
    if (m_lookupErrorBox)
        return;
    QMessageBox box(QMessageBox::NoIcon, LookupErrorTitle, text, QMessageBox::Ok, this);
    m_lookupErrorBox = &box;
    // Runs its own event loop until the user answers or agentFinished rejects the box. The agent's
    // lookup waits for this slot to return.
    box.exec();
}

void FormMarlowin::Command9_Click()
{
    // Made at the first click and used again afterwards, over the same settings object and clock
    // as the agent.
    if (!m_testManager)
        m_testManager = new FormSNMPManager(m_agent.settings(), this, m_agent.clock());
    m_testManager->show();
    m_testManager->raise();
}

void FormMarlowin::UCtrlQVNButton1_Click()
{
    if (UCtrlQVNButton1->ButtonCaption() == DebugOpenCaption) {
        Command7->setCaption(QStringLiteral("DEBUG"));
        // The right-hand panes end at 7740 + 5820 = 13560 twips and the lowest ones at 9960, which
        // this size has to take in.
        sizeInTwips(13620, 10400);
        for (QPlainTextEdit *pane : Text3)
            pane->setVisible(true);
        UCtrlQVNButton1->setButtonCaption(DebugCloseCaption);
    } else {
        sizeInTwips(7680, 5600);
        UCtrlQVNButton1->setButtonCaption(DebugOpenCaption);
    }
}

void FormMarlowin::Text2_Click()
{
    // The desktop's browser opens the file itself; no command line is built,
    // so the path cannot turn into a command.
    if (!urlOpener(m_agent.settings().MIBPath))
        qWarning("the MIB file could not be opened in a browser");
}

bool FormMarlowin::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Text2 && event->type() == QEvent::MouseButtonRelease)
        Text2_Click();
    // The release is passed on and not consumed, so the line edit still handles it as usual.
    return QWidget::eventFilter(watched, event);
}

// Show and Hide write the key and leave the window alone; it changes when the agent reads the key
// at a tick and emits showRequested. Close asks the same question as the button.
void FormMarlowin::m_frmSysTray_MenuClick(int, const QString &sKey)
{
    if (m_agent.settings().AgentClosing)
        return;
    if (sKey == QLatin1String("Show"))
        writeApplicationKey(m_agent.settings(), control::Application::Show, QStringLiteral("1"));
    else if (sKey == QLatin1String("Hide"))
        writeApplicationKey(m_agent.settings(), control::Application::Show, QStringLiteral("0"));
    else if (sKey == QLatin1String("Close"))
        Command1_Click();
}

void FormMarlowin::m_frmSysTray_SysTrayDoubleClick(int)
{
    if (!m_agent.settings().AgentClosing)
        writeApplicationKey(m_agent.settings(), control::Application::Show, QStringLiteral("1"));
}

void FormMarlowin::m_frmSysTray_SysTrayMouseDown(int eButton)
{
    if (!m_agent.settings().AgentClosing && eButton == 2 && m_tray)
        m_tray->ShowMenu();
}

// Ends whatever may still be open when the agent is done, so that no modal loop keeps running
// after it.
void FormMarlowin::agentFinished()
{
    // Has to come before the rejects: DoGeneralYesNo looks at it when its dialog returns and then
    // leaves the control file alone.
    m_finished = true;
    if (m_lookupErrorBox)
        m_lookupErrorBox->reject();
    if (FormConfirmYESNO *open = FormConfirmYESNO::loaded())
        open->reject();
    unloadTray();
    if (m_testManager)
        m_testManager->close();
    hide();
}

void FormMarlowin::paintEvent(QPaintEvent *) { paintFixedDialogFrame(this); }

// Refuses every close event. Before the agent has finished it asks the question instead;
// afterwards it does nothing more, as agentFinished has hidden the window.
void FormMarlowin::closeEvent(QCloseEvent *event)
{
    // Closing the window is the closing question; the agent closes through
    // its control file.
    event->ignore();
    if (!m_finished)
        Command1_Click();
}

} // namespace marlowin
