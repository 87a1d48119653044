#pragma once

#include "snmp_agent/skin/SkinControl.h"
#include "snmp_agent/skin/SkinMouse.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>

class QLabel;

namespace marlowin {

// A push button drawn from face pictures: the style (0 to 7) picks a row of
// faces, the state (normal, disabled, focused, pressed) the face shown, and a
// caption lies over it. The button always has the size of its face; it
// raises Click when clicked while enabled.
class UCtrlQVNButton : public SkinControl {
    Q_OBJECT
public:
    enum State { Normal, Disabled, Focused, Pressed };
    static constexpr qint16 StyleCount = 8;

    // The faces of a style, by state, below skinImageFolder().
    static std::array<QString, 4> facesOf(qint16 style);

    explicit UCtrlQVNButton(QWidget *parent = nullptr);

    // The control's Visible: shows or hides the face and the caption
    // together; the control itself stays.
    bool FaceVisible() const;
    void setFaceVisible(bool visible);
    qint16 ButtonStyleSet() const { return m_style; }
    // Throws std::out_of_range for a style outside 0 to 7; the faces stay.
    void setButtonStyleSet(qint16 style);
    void RefreshButtonNow();
    // The enabled flag gives way to the control's own enabled state, and the
    // colour is not applied.
    void RefreshButton(qint16 ButtonStleSetID, const QString &ButtonFAceCaption, bool ButtonEnabledFlag,
                       const QColor &CaptionColor);
    // Kept for the host; the button shows nothing of it.
    QString ToolTipText() const { return m_toolTipText; }
    void setToolTipText(const QString &text) { m_toolTipText = text; }
    QColor ForeColor() const;
    void setForeColor(const QColor &color);
    // The control's Enabled is QWidget's enabled state; writing it applies
    // the style again. EnabledButton is the same.
    bool EnabledButton() const { return isEnabled(); }
    void setEnabledButton(bool enabled) { setEnabled(enabled); }
    QFont Font() const;
    void setCaptionFont(const QFont &font);
    // 0 left, 1 right, 2 centred
    qint16 CaptionTextAliagn() const { return m_alignment; }
    void setCaptionTextAliagn(qint16 alignment);
    QColor CaptionForeColor() const { return ForeColor(); }
    void setCaptionForeColor(const QColor &color) { setForeColor(color); }
    QString ButtonCaption() const;
    void setButtonCaption(const QString &caption);
    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption) { setButtonCaption(caption); }

    State state() const { return m_state; }
    // The face file the face box shows now (a name of facesOf()).
    QString currentFace() const { return m_faces[m_state]; }

protected:
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyStyle(qint16 style);
    void showFace(State state);
    void takeOwnPicture(const QColor &transparent, const QPixmap &face);

    QLabel *m_picQVNButton;
    QLabel *m_labQVNCaption;
    qint16 m_style = 0;
    State m_state = Disabled;
    bool m_enabled = true;
    QString m_caption = QStringLiteral("OK");
    QString m_toolTipText;
    qint16 m_alignment = 2;
    std::array<QString, 4> m_faces;
    // The control's own picture, drawn with one colour transparent.
    QColor m_transparentColor;
    QPixmap m_ownPicture;
    SkinClickTracker m_clicks;
};

} // namespace marlowin
