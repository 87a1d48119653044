/*
 * Defines the category that the agent's log messages are filtered by.
 */
#include "snmp_agent/AgentLogging.h"

Q_LOGGING_CATEGORY(lcAgent, "marlowin.agent")
