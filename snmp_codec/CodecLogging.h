#pragma once

#include <QLoggingCategory>

namespace marlowin {

// The SNMP codec's categories, under the agent's prefix "marlowin.snmp".
// The decoder's is quiet below warnings: every malformed datagram a peer
// sends would otherwise be logged.
Q_DECLARE_LOGGING_CATEGORY(lcDecoder)

} // namespace marlowin
