#pragma once

#include <QLoggingCategory>

// The monitoring service's categories, all under "corvantis.service".
Q_DECLARE_LOGGING_CATEGORY(lcService)
// The request dispatcher and the request handlers.
Q_DECLARE_LOGGING_CATEGORY(lcServiceRequests)
// The link events and the poll cycle.
Q_DECLARE_LOGGING_CATEGORY(lcServiceLinks)
