#pragma once

#include <QColor>
#include <QLinearGradient>

// The colours of the skin: the pictures built into the controls and the face
// files under Img/ (drawn by tools/draw_skin_faces) share them, so that all
// the agent's windows have one look.

namespace marlowin::skinlook {

inline const QColor Light(0xf4, 0xf7, 0xfb);
inline const QColor Mid(0xd6, 0xe0, 0xec);
inline const QColor Deep(0xb4, 0xc6, 0xdb);
inline const QColor Edge(0x5e, 0x74, 0x8f);
inline const QColor Accent(0x2f, 0x6d, 0xb5);
inline const QColor Ink(0x23, 0x33, 0x47);
inline const QColor GreyFill(0xe4, 0xe6, 0xe9);
inline const QColor GreyEdge(0xa9, 0xae, 0xb5);
inline const QColor GreyInk(0x9a, 0x9f, 0xa6);
inline const QColor Warning(0xf2, 0xb1, 0x1b);
inline const QColor Good(0x2e, 0x9b, 0x4f);
inline const QColor Bad(0xc8, 0x3a, 0x32);

// The control's own transparent colour for button faces (their corners).
inline const QColor FaceMask(255, 255, 0);

// The title bar's shade from top to bottom, which the close faces share.
inline QLinearGradient titleBarShade(qreal height)
{
    QLinearGradient shade(0, 0, 0, height);
    shade.setColorAt(0, Light);
    shade.setColorAt(0.55, Mid);
    shade.setColorAt(1, Deep);
    return shade;
}

} // namespace marlowin::skinlook
