/*
 * Builds a window's title bar out of four labels, laid out in twips and converted to pixels. An
 * event filter on the top-level window keeps the bar as wide as that window, and the same filter
 * catches the mouse on the close image. Pressing elsewhere on the bar and moving drags the window.
 * Only the close image raises the mouse signals and Click; the bar closes nothing itself, so the
 * host has to act on Click.
 */
#include "snmp_agent/skin/UCTitleBar.h"

#include "snmp_agent/skin/SkinLook.h"
#include "snmp_agent/skin/SkinMouse.h"
#include "snmp_agent/skin/SkinPictures.h"

#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace marlowin {

namespace {

// At 15 twips to the pixel the border is 2 x 21 pixels and the close image 19 x 20; the title
// starts 8 pixels from the left and, rounded, 2 from the top.
constexpr int BorderWidthTwips = 30;
constexpr int BorderHeightTwips = 315;
constexpr int CloseWidthTwips = 285;
constexpr int CloseHeightTwips = 300;
constexpr int TitleLeftTwips = 120;
constexpr int TitleTopOffsetTwips = 35;
// Counts the frame twice, once for each side of the window.
constexpr int FixedDialogFrameTwips = twipsFromPixels(2 * FixedDialogFramePixels);

// Position and size are rounded separately, each to its nearest pixel.
QRect pixelsOf(const QRect &twips)
{
    return QRect(pixelsFromTwips(twips.left()), pixelsFromTwips(twips.top()), pixelsFromTwips(twips.width()),
                 pixelsFromTwips(twips.height()));
}

// The background, a 27 x 31 bitmap that the bar stretches to its size.
QPixmap builtInBackground()
{
    QImage image(27, 31, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), skinlook::titleBarShade(image.height()));
    painter.setPen(skinlook::Edge);
    painter.drawLine(0, image.height() - 1, image.width() - 1, image.height() - 1);
    return QPixmap::fromImage(image);
}

// The left border, a 2 x 21 bitmap: the window's accent edge.
QPixmap builtInLeftBorder()
{
    QImage image(2, 21, QImage::Format_RGB32);
    image.fill(skinlook::Accent);
    return QPixmap::fromImage(image);
}

} // namespace

// Works in twips throughout. A bar of 4500 gives a title 4500 - 30 - 285 = 4185 wide. Starting at
// 120, it ends at 4305, past the close image's left edge at 4215, so the close image has to lie
// above the title.
TitleBarLayout arrangeTitleBar(int barWidthTwips)
{
    TitleBarLayout layout;
    layout.leftBorder = QRect(0, 0, BorderWidthTwips, BorderHeightTwips);
    layout.background = QRect(0, 0, barWidthTwips, TitleBarHeightTwips);
    int titleWidth = layout.background.width() - layout.leftBorder.width() - CloseWidthTwips;
    // A bar of 315 twips or less leaves no room between border and close image; the title then
    // gets the whole bar width instead of a zero or negative one.
    if (titleWidth <= 0)
        titleWidth = barWidthTwips;
    layout.title = QRect(layout.background.left() + TitleLeftTwips, layout.background.top() + TitleTopOffsetTwips,
                         titleWidth, layout.background.height());
    layout.closeImage = QRect(barWidthTwips - CloseWidthTwips, 0, CloseWidthTwips, CloseHeightTwips);
    return layout;
}

int titleBarWidthFor(int windowOuterWidthTwips, bool fixedDialogFrame)
{
    return fixedDialogFrame ? windowOuterWidthTwips - FixedDialogFrameTwips : windowOuterWidthTwips;
}

// Has to be called from the form's own paint event, since Qt lets a widget be painted only there.
void paintFixedDialogFrame(QWidget *form)
{
    QPainter painter(form);
    painter.fillRect(form->rect(), skinlook::Mid);
    painter.setPen(skinlook::Edge);
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so both are
    // reduced to keep the right and bottom edges visible.
    painter.drawRect(form->rect().adjusted(0, 0, -1, -1));
}

UCTitleBar::UCTitleBar(QWidget *parent)
    : SkinControl(parent)
    , m_background(new QLabel(this))
    , m_leftBorder(new QLabel(this))
    , m_closeImage(new QLabel(this))
    , m_title(new QLabel(this))
{
    useMetricCompatibleFonts();
    m_background->setObjectName(QStringLiteral("Image1_0"));
    m_background->setPixmap(builtInBackground());
    m_background->setScaledContents(true);
    m_leftBorder->setObjectName(QStringLiteral("Image1_1"));
    m_leftBorder->setPixmap(builtInLeftBorder());
    m_closeImage->setObjectName(QStringLiteral("Image2"));
    m_closeImage->setCursor(Qt::PointingHandCursor);
    m_closeImage->installEventFilter(this);
    m_title->setObjectName(QStringLiteral("labFormTitle"));
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_title->setTextFormat(Qt::PlainText);
    // Presses on the pictures and the title reach the bar, which drags.
    for (QLabel *part : {m_background, m_leftBorder, m_title})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The stacking order matters: the title goes above the background, then the close image above
    // the title, whose rectangle reaches under it.
    m_title->raise();
    m_closeImage->raise();

    QFont font(QStringLiteral("Verdana"), 10);
    font.setBold(true);
    m_title->setFont(font);
    setForeColor(palette().color(QPalette::WindowText));
    setCaption(QStringLiteral("UC Title Caption"));
    showCloseFace(NormalFace);

    setFixedHeight(pixelsFromTwips(TitleBarHeightTwips));
    // A widget that is not shown yet receives its resize event only on showing, so the first
    // layout is made directly.
    arrange();
    connectParentForm();
}

UCTitleBar::~UCTitleBar() = default;

QString UCTitleBar::FontName() const { return m_title->font().family(); }

void UCTitleBar::setFontName(const QString &name)
{
    QFont font = m_title->font();
    font.setFamily(name);
    m_title->setFont(font);
}

bool UCTitleBar::FontBold() const { return m_title->font().bold(); }

void UCTitleBar::setFontBold(bool bold)
{
    QFont font = m_title->font();
    font.setBold(bold);
    m_title->setFont(font);
}

qint16 UCTitleBar::FontSize() const { return wholePointSize(m_title->font().pointSizeF()); }

void UCTitleBar::setFontSize(qint16 points)
{
    QFont font = m_title->font();
    font.setPointSize(points);
    m_title->setFont(font);
}

QString UCTitleBar::Caption() const { return m_title->text(); }

void UCTitleBar::setCaption(const QString &caption) { m_title->setText(caption); }

QFont UCTitleBar::Font() const { return m_title->font(); }

void UCTitleBar::setTitleFont(const QFont &font) { m_title->setFont(font); }

// Reads the active group, one of the two that setForeColor writes; the disabled grey is never
// returned.
QColor UCTitleBar::ForeColor() const { return m_title->palette().color(QPalette::Active, QPalette::WindowText); }

void UCTitleBar::setForeColor(const QColor &color)
{
    // The disabled group keeps its grey, so a disabled title is drawn greyed.
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, color);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, color);
    m_title->setPalette(palette);
}

bool UCTitleBar::EnableX() const { return m_closeEnabled; }

void UCTitleBar::setEnableX(bool enabled)
{
    m_closeEnabled = enabled;
    // Forgets a press already under way, so that a release after the switch cannot complete a
    // click.
    m_closeClicks.reset();
    showCloseFace(enabled ? NormalFace : DisabledFace);
}

// Concerns the title label alone; the close image has its own switch in EnableX.
bool UCTitleBar::Enabled() const { return m_title->isEnabled(); }

void UCTitleBar::setTitleEnabled(bool enabled) { m_title->setEnabled(enabled); }

void UCTitleBar::showCloseFace(const QString &face)
{
    m_closeFace = face;
    // The face is appended to the folder path as it stands and its file is read at each change. If
    // it cannot be read, the label shows no picture but keeps its place and still takes clicks.
    m_closeImage->setPixmap(loadSkinPicture(skinImageFolder() + face));
}

void UCTitleBar::arrange()
{
    const TitleBarLayout layout = arrangeTitleBar(twipsFromPixels(width()));
    m_leftBorder->setGeometry(pixelsOf(layout.leftBorder));
    m_background->setGeometry(pixelsOf(layout.background));
    m_title->setGeometry(pixelsOf(layout.title));
    m_closeImage->setGeometry(pixelsOf(layout.closeImage));
}

void UCTitleBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

bool UCTitleBar::event(QEvent *event)
{
    // A bar given a new parent may now belong to another window, so the filter has to move there.
    if (event->type() == QEvent::ParentChange)
        connectParentForm();
    return QWidget::event(event);
}

void UCTitleBar::connectParentForm()
{
    // A bar without a parent is its own window; it then has no form to follow or to drag.
    QWidget *form = isWindow() ? nullptr : window();
    if (form == m_parentForm)
        return;
    if (m_parentForm)
        m_parentForm->removeEventFilter(this);
    m_parentForm = form;
    if (m_parentForm) {
        // Follows at once as well, since a window that already has its size may send no further
        // resize event.
        m_parentForm->installEventFilter(this);
        followParentForm();
    }
}

void UCTitleBar::followParentForm()
{
    const bool fixedDialog = m_parentForm->property(BorderStyleProperty).toInt() == FixedDialogBorderStyle;
    // The outer width includes the window manager's frame, if there is one. Whole pixels turned
    // into twips and back stay exact, as each is a multiple of 15.
    const int outerWidth = twipsFromPixels(m_parentForm->frameGeometry().width());
    resize(pixelsFromTwips(titleBarWidthFor(outerWidth, fixedDialog)), height());
}

bool UCTitleBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_closeImage)
        return closeImageEvent(event);
    // A hidden window gets its resize event when it is shown.
    if (watched == m_parentForm && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        followParentForm();
    return QWidget::eventFilter(watched, event);
}

void UCTitleBar::mousePressEvent(QMouseEvent *event)
{
    // Both starting points are kept for the whole drag; each move is worked out from them and not
    // from the previous move, so rounding errors do not add up.
    m_pressGlobal = event->globalPosition();
    if (m_parentForm)
        m_windowAtPress = m_parentForm->pos();
}

void UCTitleBar::mouseMoveEvent(QMouseEvent *event)
{
    // The left button must be the only one held; pressing a second one pauses the drag.
    if (!m_parentForm || event->buttons() != Qt::LeftButton)
        return;
    if (m_parentForm->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
        return;
    // Measured on the screen, not in the bar, so that the window's own
    // movement never feeds back into the distance.
    const QPointF moved = event->globalPosition() - m_pressGlobal;
    // With the press at (500, 300), the window then at (100, 50) and the mouse now at (520, 290),
    // the window goes to (120, 40).
    m_parentForm->move(m_windowAtPress + moved.toPoint());
}

bool UCTitleBar::closeImageEvent(QEvent *event)
{
    // Other events, such as painting, go on to the label.
    if (!isMouseButtonOrMove(event))
        return false;
    // Swallowed even when disabled: a label ignores presses, so they would pass to the bar and
    // start a drag.
    if (!m_closeEnabled)
        return true;
    const SkinMouseEvent mouse = m_closeClicks.read(event, m_closeImage, m_closeImage);
    // A release restores the normal face wherever it happens, but Click follows only if it lies
    // over the close image.
    raiseMouseEvents(mouse, [this](bool pressed) { showCloseFace(pressed ? PressedFace : NormalFace); });
    return true;
}

} // namespace marlowin
