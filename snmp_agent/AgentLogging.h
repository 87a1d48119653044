#pragma once

#include <QLoggingCategory>

// The SNMP agent's categories, all under "marlowin.agent".
Q_DECLARE_LOGGING_CATEGORY(lcAgent)
