/*
 * Draws a push button as a face label with a caption label over it and a picture of its own behind
 * both. Changes of style, caption and enabled state all go through applyStyle, which picks the
 * face names, settles the state, shows the face and sizes the button from it. Focus events, and
 * mouse events filtered from the two labels, set m_state and call showFace alone, so they swap the
 * face without laying the button out again. Those handlers test m_enabled, a copy that applyStyle
 * refreshes.
 */
#include "snmp_agent/skin/UCtrlQVNButton.h"

#include "snmp_agent/skin/SkinLook.h"
#include "snmp_agent/skin/SkinMouse.h"
#include "snmp_agent/skin/SkinPictures.h"

#include <QBitmap>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <stdexcept>

namespace marlowin {

namespace {

// Normal, disabled, focused and pressed face of each style.
constexpr const char *FaceTable[UCtrlQVNButton::StyleCount][4] = {
    {"/S0/Button73x21n.wmf", "/S0/Button73x21d.wmf", "/S0/Button73x21mc.wmf", "/S0/Button73x21mds.wmf"},
    {"/S1/Button97x21n.wmf", "/S1/Button97x21d.wmf", "/S1/Button97x21mc.wmf", "/S1/Button97x21mds.wmf"},
    {"/S2/Button20x20n.wmf", "/S2/Button20x20d.wmf", "/S2/Button20x20mc.wmf", "/S2/Button20x20mds.wmf"},
    {"/S3/BuClose20x21n.wmf", "/S3/BuClose20x21d.wmf", "/S3/BuClose20x21mc.wmf", "/S3/BuClose20x21mds.wmf"},
    {"/S4/BuMini20x21n.wmf", "/S4/BuMini20x21d.wmf", "/S4/BuMini20x21mc.wmf", "/S4/BuMini20x21mds.wmf"},
    {"/S5/BuRefresh20x21n.wmf", "/S5/BuRefresh20x21d.wmf", "/S5/BuRefresh20x21mc.wmf", "/S5/BuRefresh20x21mds.wmf"},
    {"/S6/Button60x21n.wmf", "/S6/Button60x21d.wmf", "/S6/Button60x21mc.wmf", "/S6/Button60x21mds.wmf"},
    {"/S7/ButtonWarning.gif", "/S7/ButtonWarning.gif", "/S7/ButtonWarning.gif", "/S7/ButtonWarning.gif"},
};
// Must stay the index of the row in FaceTable whose four states share one picture; applyStyle
// treats this style apart.
constexpr qint16 WarningStyle = 7;
constexpr int CaptionTopTwips = 45;

// For the hand cursor; the names from facesOf() already carry /ButtonFace.
QString faceFolder() { return skinImageFolder() + QStringLiteral("/ButtonFace"); }

// Until a first face is read, the box has the plain button's size, so that a
// button without its pictures still shows its caption.
constexpr QSize FallbackFaceSize(73, 21);

} // namespace

std::array<QString, 4> UCtrlQVNButton::facesOf(qint16 style)
{
    // The check comes before the table is indexed, and applyStyle relies on the throw happening
    // before it assigns a member.
    if (style < 0 || style >= StyleCount)
        throw std::out_of_range("button style " + std::to_string(style) + " is not 0 to 7");
    std::array<QString, 4> faces;
    // The columns of FaceTable must keep the order of the State enum. Style 2 in state Focused (2)
    // gives /ButtonFace/S2/Button20x20mc.wmf.
    for (int state = 0; state < 4; ++state)
        faces[state] = QStringLiteral("/ButtonFace") + QLatin1String(FaceTable[style][state]);
    return faces;
}

// The face label is created before the caption label, so the caption is stacked above it.
UCtrlQVNButton::UCtrlQVNButton(QWidget *parent)
    : SkinControl(parent)
    , m_picQVNButton(new QLabel(this))
    , m_labQVNCaption(new QLabel(this))
{
    useMetricCompatibleFonts();
    setFocusPolicy(Qt::StrongFocus);
    m_picQVNButton->setObjectName(QStringLiteral("picQVNButton"));
    m_picQVNButton->resize(FallbackFaceSize);
    m_labQVNCaption->setObjectName(QStringLiteral("labQVNCaption"));
    m_labQVNCaption->setTextFormat(Qt::PlainText);
    m_labQVNCaption->setText(m_caption);
    setCaptionTextAliagn(m_alignment);
    setForeColor(palette().color(QPalette::WindowText));
    // The labels lie over the button and get the mouse events first, so the button watches them
    // through eventFilter.
    for (QLabel *part : {m_picQVNButton, m_labQVNCaption})
        part->installEventFilter(this);
    // Runs last, as it needs both labels. m_state starts as Disabled, so for an enabled button
    // this first call takes the branch that sets Normal and the hand cursor.
    applyStyle(m_style);
}

// isHidden() tells whether the label itself was hidden; isVisible() would also be false while the
// window is not yet shown.
bool UCtrlQVNButton::FaceVisible() const { return !m_picQVNButton->isHidden(); }

void UCtrlQVNButton::setFaceVisible(bool visible)
{
    m_picQVNButton->setVisible(visible);
    m_labQVNCaption->setVisible(visible);
}

void UCtrlQVNButton::setButtonStyleSet(qint16 style) { applyStyle(style); }

void UCtrlQVNButton::RefreshButtonNow() { applyStyle(m_style); }

void UCtrlQVNButton::RefreshButton(qint16 ButtonStleSetID, const QString &ButtonFAceCaption, bool ButtonEnabledFlag,
                                   const QColor &CaptionColor)
{
    Q_UNUSED(ButtonEnabledFlag);
    Q_UNUSED(CaptionColor);
    facesOf(ButtonStleSetID); // an unknown style fails before anything changes
    m_caption = ButtonFAceCaption;
    m_labQVNCaption->setText(ButtonFAceCaption);
    applyStyle(ButtonStleSetID);
}

QColor UCtrlQVNButton::ForeColor() const
{
    // Reads the Active group, which setForeColor writes, so the colour set is returned for a
    // disabled button too.
    return m_labQVNCaption->palette().color(QPalette::Active, QPalette::WindowText);
}

void UCtrlQVNButton::setForeColor(const QColor &color)
{
    // The disabled group keeps its grey, so a disabled caption is drawn greyed.
    QPalette palette = m_labQVNCaption->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, color);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, color);
    m_labQVNCaption->setPalette(palette);
}

QFont UCtrlQVNButton::Font() const { return m_labQVNCaption->font(); }

void UCtrlQVNButton::setCaptionFont(const QFont &font) { m_labQVNCaption->setFont(font); }

void UCtrlQVNButton::setCaptionTextAliagn(qint16 alignment)
{
    // The number is kept as given, and a value other than 0 or 1 centres the caption: 5 reads back
    // as 5 and is drawn like 2.
    m_alignment = alignment;
    const Qt::Alignment horizontal = alignment == 0 ? Qt::AlignLeft
        : alignment == 1                            ? Qt::AlignRight
                                                    : Qt::AlignHCenter;
    m_labQVNCaption->setAlignment(horizontal | Qt::AlignTop);
}

QString UCtrlQVNButton::ButtonCaption() const { return m_labQVNCaption->text(); }

void UCtrlQVNButton::setButtonCaption(const QString &caption)
{
    m_caption = caption;
    m_labQVNCaption->setText(caption);
    applyStyle(m_style);
}

// Brings the whole button in line with a style and the current enabled state. It is also called
// with the unchanged style when the caption or the enabled state changes.
void UCtrlQVNButton::applyStyle(qint16 style)
{
    m_faces = facesOf(style);
    m_style = style;
    m_enabled = isEnabled();
    // Only a button coming back from Disabled is reset to Normal. A focused button keeps its state
    // through a style change: going from style 0 to 1 it shows /S1/Button97x21mc.wmf.
    if (m_enabled && m_state == Disabled) {
        m_state = Normal;
        m_labQVNCaption->setCursor(loadSkinHandCursor(faceFolder() + QStringLiteral("/HandPoint.cur")));
        m_labQVNCaption->setEnabled(true);
    } else if (!m_enabled) {
        m_state = Disabled;
        m_labQVNCaption->setCursor(Qt::ArrowCursor);
        m_labQVNCaption->setEnabled(false);
    }
    // Must precede the size lookup below, because showFace resizes the face label to the new
    // picture.
    showFace(m_state);
    // A button always has the size of its face, whatever its host asks.
    const QSize size = m_picQVNButton->size();
    setFixedSize(size);
    m_labQVNCaption->setGeometry(0, pixelsFromTwips(CaptionTopTwips), size.width(), size.height());
    m_picQVNButton->move(0, 0);

    const QPixmap face = m_picQVNButton->pixmap();
    // The warning style hides both labels and is seen through paintEvent alone, with white keyed
    // out. m_transparentColor records the colour keyed out last; a plain style takes its picture
    // again only when that is not FaceMask.
    if (style == WarningStyle) {
        m_picQVNButton->hide();
        m_labQVNCaption->hide();
        takeOwnPicture(QColor(Qt::white), face);
    } else if (m_transparentColor != skinlook::FaceMask) {
        // The first plain face gives the button its outline; later faces share it.
        takeOwnPicture(skinlook::FaceMask, face);
    }
}

void UCtrlQVNButton::takeOwnPicture(const QColor &transparent, const QPixmap &face)
{
    m_transparentColor = transparent;
    m_ownPicture = face;
    if (face.isNull()) {
        clearMask();
    } else {
        // Pixels of the transparent colour drop out of the picture, and the same mask then cuts
        // the widget to that outline. Without a picture the mask is cleared, leaving the full
        // rectangle.
        m_ownPicture.setMask(face.createMaskFromColor(transparent, Qt::MaskInColor));
        setMask(m_ownPicture.mask());
    }
    update();
}

void UCtrlQVNButton::showFace(State state)
{
    const QPixmap face = loadSkinPicture(skinImageFolder() + m_faces[state]);
    m_picQVNButton->setPixmap(face);
    // A picture that could not be loaded leaves the label at its last size, at first
    // FallbackFaceSize, so the button does not shrink to nothing.
    if (!face.isNull())
        m_picQVNButton->resize(face.size());
}

void UCtrlQVNButton::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Qt sends this event as well when a parent is enabled or disabled, so m_enabled follows the
    // effective state.
    if (event->type() == QEvent::EnabledChange)
        applyStyle(m_style);
}

void UCtrlQVNButton::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (!m_enabled)
        return;
    m_state = Focused;
    showFace(m_state);
}

void UCtrlQVNButton::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    if (!m_enabled)
        return;
    // Leaving the button also ends a Pressed state, not just Focused.
    m_state = Normal;
    showFace(m_state);
}

void UCtrlQVNButton::paintEvent(QPaintEvent *)
{
    if (m_ownPicture.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_ownPicture);
}

bool UCtrlQVNButton::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched != m_picQVNButton && watched != m_labQVNCaption) || !isMouseButtonOrMove(event))
        return QWidget::eventFilter(watched, event);
    // Returning true swallows the mouse event, so a disabled button neither changes its face nor
    // raises anything.
    if (!m_enabled)
        return true;
    const SkinMouseEvent mouse = m_clicks.read(event, static_cast<QWidget *>(watched), this);
    // A press has given the button the focus already, so the pressed face
    // replaces the focused one.
    raiseMouseEvents(mouse, [this](bool pressed) {
        m_state = pressed ? Pressed : Normal;
        showFace(m_state);
    });
    return true;
}

} // namespace marlowin
