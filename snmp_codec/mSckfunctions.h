#pragma once

#include <QString>

namespace marlowin {

// The word the agent window shows for a `ListenerState` written as decimal
// text ("0" to "9"); the empty text for anything else.
QString GetServiceStatusText(const QString &state);

// The display name of an SNMP error-status byte, such as "noSuchName (2)".
QString GetErrorStatusName(quint8 status);

} // namespace marlowin
