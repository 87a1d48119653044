/*
 * Defines the logging category through which failed picture loads are reported.
 */
#include "snmp_agent/skin/SkinLogging.h"

Q_LOGGING_CATEGORY(lcSkin, "marlowin.skin")
