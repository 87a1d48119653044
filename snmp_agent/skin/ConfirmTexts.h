#pragma once

#include <QString>

// The texts through which a caller and the confirmation dialog
// (FormConfirmYESNO) exchange title, question and answer. Process-wide, on
// the window thread only.

namespace marlowin {

// Set by the caller before showing the dialog; read by it when it loads.
extern QString ConfirmTitle;
// The question; lines are separated by CR LF.
extern QString ConfirmMessage;
// Cleared to "" by the caller; "YES" from the dialog's Yes, "NO" from every
// other way of closing it. Read by the caller after the dialog has closed.
extern QString ConfirmAnswer;

inline const QString ConfirmYes = QStringLiteral("YES");
inline const QString ConfirmNo = QStringLiteral("NO");

} // namespace marlowin
