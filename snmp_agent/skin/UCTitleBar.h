#pragma once

#include "snmp_agent/skin/SkinControl.h"
#include "snmp_agent/skin/SkinMouse.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;

namespace marlowin {

// Where the parts of a title bar lie, in twips, for a bar of a given width.
struct TitleBarLayout {
    QRect background; // Image1(0)
    QRect leftBorder; // Image1(1)
    QRect title; // labFormTitle
    QRect closeImage; // Image2
};

constexpr int TitleBarHeightTwips = 300;

TitleBarLayout arrangeTitleBar(int barWidthTwips);

// A window whose frame is a fixed dialog's: it holds this value in its
// dynamic property BorderStyleProperty, and its title bar leaves out the
// frame's width.
constexpr int FixedDialogBorderStyle = 3;
inline constexpr char BorderStyleProperty[] = "BorderStyle";

// The width a title bar takes in a window of the given outer width.
int titleBarWidthFor(int windowOuterWidthTwips, bool fixedDialogFrame);

// The caption-less windows draw the fixed dialog frame themselves, as the
// window system would have: this many pixels on each side, the title bar and
// the rest of the window inside it.
constexpr int FixedDialogFramePixels = 3;
// Paints that frame over the whole of the form, from its paint event.
void paintFixedDialogFrame(QWidget *form);

// The drawn title bar of the agent's caption-less windows: background, left
// border, title and a close image. Dragging the bar with the left button
// moves the window that holds it (ParentForm); a click on the enabled close
// image raises Click, on which the host acts. Follows its window's width.
class UCTitleBar : public SkinControl {
    Q_OBJECT
public:
    // The close faces, below skinImageFolder().
    static inline const QString NormalFace = QStringLiteral("/TitleBar/BuClose20x21n.wmf");
    static inline const QString DisabledFace = QStringLiteral("/TitleBar/BuClose20x21d.wmf");
    static inline const QString PressedFace = QStringLiteral("/TitleBar/BuClose20x21mds.wmf");

    explicit UCTitleBar(QWidget *parent = nullptr);
    ~UCTitleBar() override;

    QString FontName() const;
    void setFontName(const QString &name);
    bool FontBold() const;
    void setFontBold(bool bold);
    // The title font's size as a whole number (9.75 reads 10).
    qint16 FontSize() const;
    void setFontSize(qint16 points);
    QString Caption() const;
    void setCaption(const QString &caption);
    QFont Font() const;
    void setTitleFont(const QFont &font);
    QColor ForeColor() const;
    void setForeColor(const QColor &color);
    bool EnableX() const;
    // Enables or disables the close image and shows its normal or disabled face.
    void setEnableX(bool enabled);
    // The control's Enabled: whether the title text is enabled; it leaves
    // dragging and the close image alone, so it is not QWidget's.
    bool Enabled() const;
    void setTitleEnabled(bool enabled);

    // The face the close image shows now: one of the three face names.
    QString closeFace() const { return m_closeFace; }
    // The window the bar drags and follows.
    QWidget *ParentForm() const { return m_parentForm; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void arrange();
    void followParentForm();
    void connectParentForm();
    void showCloseFace(const QString &face);
    bool closeImageEvent(QEvent *event);

    QLabel *m_background;
    QLabel *m_leftBorder;
    QLabel *m_closeImage;
    QLabel *m_title;
    QPointer<QWidget> m_parentForm;
    QPointF m_pressGlobal;
    QPoint m_windowAtPress;
    QString m_closeFace;
    bool m_closeEnabled = true;
    SkinClickTracker m_closeClicks;
};

} // namespace marlowin
