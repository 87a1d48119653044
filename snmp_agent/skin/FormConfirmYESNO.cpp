/*
 * Asks a yes/no question in a frameless modal dialog that takes its texts from process-wide
 * strings and leaves its answer in another. The constructor does the loading: it builds the child
 * widgets, reads title and question and sizes the window to them. askModal creates the dialog on
 * its own stack and runs it. The Yes button ends in accept, the other ways of closing in reject,
 * and both paths write the answer before the dialog finishes. One registered pointer tells which
 * dialog is loaded and whether it is being asked.
 */
#include "snmp_agent/skin/FormConfirmYESNO.h"

#include "snmp_agent/skin/ConfirmTexts.h"
#include "snmp_agent/skin/SkinLook.h"
#include "snmp_agent/skin/SkinPictures.h"
#include "snmp_agent/skin/UCTitleBar.h"
#include "snmp_agent/skin/UCtrlQVNButton.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace marlowin {

namespace {

// Client-area positions in pixels.
constexpr QPoint WarningAt(16, 32);
constexpr QSize WarningSize(34, 31);
constexpr QPoint QuestionAt(64, 40);
constexpr int ButtonBottomMargin = 14;
constexpr int QuestionBottomMargin = 14;
constexpr int SpareLineHeight = 17; // the hidden spare text line under the question
constexpr int ButtonHalfGap = 8; // half the gap between the buttons, which is centred

// The guarded pointer turns null by itself when the dialog is destroyed, for instance along with
// its owner, so callers never see a dangling one.
QPointer<FormConfirmYESNO> &loadedInstance()
{
    static QPointer<FormConfirmYESNO> instance;
    return instance;
}

// The warning symbol, a 34 x 31 picture of the dialog's own.
QPixmap builtInWarning()
{
    QImage image(WarningSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(17, 1.5);
    triangle.lineTo(32.5, 29.5);
    triangle.lineTo(1.5, 29.5);
    triangle.closeSubpath();
    painter.setPen(QPen(skinlook::Ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(skinlook::Warning);
    painter.drawPath(triangle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(skinlook::Ink);
    painter.drawRoundedRect(QRectF(15.5, 9, 3, 12), 1.5, 1.5);
    painter.drawEllipse(QRectF(15.25, 23, 3.5, 3.5));
    painter.end();
    return QPixmap::fromImage(image);
}

} // namespace

FormConfirmYESNO::FormConfirmYESNO(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    // A dialog that is being asked must survive this, because it lives on the stack of askModal;
    // only an idle one, which has to be on the heap, is deleted. While another is being asked, the
    // new dialog stays unregistered.
    FormConfirmYESNO *leftover = loadedInstance();
    if (leftover && leftover != this && !leftover->m_asking) {
        delete leftover;
        leftover = nullptr;
    }
    if (!leftover)
        loadedInstance() = this;
    useMetricCompatibleFonts();
    setObjectName(QStringLiteral("FormConfirmYESNO"));
    // Set before the title bar exists, because the bar's constructor already reads this property
    // when it takes its width from the window.
    setProperty(BorderStyleProperty, FixedDialogBorderStyle);
    setFont(QFont(QStringLiteral("Arial"), 9));

    m_client = new QWidget(this);
    m_labFormTitle = new UCTitleBar(m_client);
    m_labFormTitle->setObjectName(QStringLiteral("labFormTitle"));
    QFont titleFont(QStringLiteral("Verdana"));
    titleFont.setPointSizeF(9.75);
    titleFont.setBold(true);
    m_labFormTitle->setTitleFont(titleFont);
    m_labFormTitle->setForeColor(palette().color(QPalette::ButtonText));
    m_image1 = new QLabel(m_client);
    m_image1->setObjectName(QStringLiteral("Image1"));
    m_image1->setPixmap(builtInWarning());
    m_image1->setGeometry(QRect(WarningAt, WarningSize));
    m_label1 = new QLabel(m_client);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setTextFormat(Qt::PlainText);
    m_label1->setWordWrap(false);
    m_command1 = new UCtrlQVNButton(m_client);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command2 = new UCtrlQVNButton(m_client);
    m_command2->setObjectName(QStringLiteral("Command2"));
    connect(m_command1, &UCtrlQVNButton::Click, this, &FormConfirmYESNO::Command1_Click);
    connect(m_command2, &UCtrlQVNButton::Click, this, &FormConfirmYESNO::Command2_Click);
    connect(m_labFormTitle, &UCTitleBar::Click, this, &FormConfirmYESNO::labFormTitle_Click);

    // Form_Load: size the window to the question.
    m_labFormTitle->setCaption(ConfirmTitle);
    // Lines break only at CR LF, and the label is as large as its lines.
    const QStringList lines = ConfirmMessage.split(QStringLiteral("\r\n"));
    m_label1->setText(lines.join(QLatin1Char('\n')));
    // The label is as wide as the longest line. An empty question still counts as one line, since
    // split then returns one empty text.
    const QFontMetrics metrics(m_label1->font());
    int textWidth = 0;
    for (const QString &line : lines)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    m_label1->setGeometry(QRect(QuestionAt, QSize(textWidth, metrics.height() * int(lines.size()))));

    // The question's left offset is repeated on its right: a text 200 pixels wide gives 64 + 200 +
    // 64 = 328. Below the text follow 14 pixels, the spare line of 17, the buttons and 14 more.
    const int outerWidth = m_label1->x() + m_label1->width() + m_label1->x();
    const int outerHeight = m_label1->y() + m_label1->height() + QuestionBottomMargin + SpareLineHeight
        + m_command1->height() + ButtonBottomMargin;
    setFixedSize(outerWidth, outerHeight);
    // The client widget is inset on all four sides, so the border that paintEvent draws stays
    // uncovered.
    m_client->setGeometry(FixedDialogFramePixels, FixedDialogFramePixels, outerWidth - 2 * FixedDialogFramePixels,
                          outerHeight - 2 * FixedDialogFramePixels);

    m_command1->RefreshButton(0, QStringLiteral("Yes"), true, QColor());
    // At an outer width of 328 the middle is 164: Yes ends at x 156 and No starts at 172. No takes
    // its place from Yes, so Yes has to be moved first.
    m_command1->move(outerWidth / 2 - m_command1->width() - ButtonHalfGap,
                     outerHeight - m_command1->height() - ButtonBottomMargin);
    m_command2->RefreshButton(0, QStringLiteral("No"), true, QColor());
    m_command2->move(m_command1->x() + m_command1->width() + 2 * ButtonHalfGap, m_command1->y());
}

FormConfirmYESNO::~FormConfirmYESNO()
{
    // A dialog that was never registered must not clear the entry of the one being asked.
    if (loadedInstance() == this)
        loadedInstance() = nullptr;
}

FormConfirmYESNO *FormConfirmYESNO::loaded() { return loadedInstance(); }

bool FormConfirmYESNO::asking() { return loadedInstance() && loadedInstance()->m_asking; }

bool FormConfirmYESNO::askModal(QWidget *owner)
{
    // Tested before the delete below, which would otherwise hit a dialog on the stack of an outer
    // call.
    if (asking())
        return false;
    delete loadedInstance().data();
    FormConfirmYESNO dialog(owner);
    // Set before exec, whose nested event loop may run a timer that calls askModal again.
    dialog.m_asking = true;
    dialog.exec();
    return true;
}

void FormConfirmYESNO::reject()
{
    // Written before the base call, which ends the dialog. QDialog itself calls reject for Escape
    // and for a window close.
    ConfirmAnswer = ConfirmNo;
    QDialog::reject();
}

void FormConfirmYESNO::Command1_Click()
{
    // accept does not pass through reject, so the YES is not overwritten.
    ConfirmAnswer = ConfirmYes;
    accept();
}

void FormConfirmYESNO::Command2_Click() { reject(); }

// The title bar raises Click only for its close image, not for a press on the bar itself.
void FormConfirmYESNO::labFormTitle_Click() { reject(); }

void FormConfirmYESNO::paintEvent(QPaintEvent *) { paintFixedDialogFrame(this); }

} // namespace marlowin
