/*
 * Debug messages in this category stay silent until a logging rule enables them.
 */
#include "snmp_codec/CodecLogging.h"

namespace marlowin {

Q_LOGGING_CATEGORY(lcDecoder, "marlowin.snmp.decoder", QtWarningMsg)

} // namespace marlowin
