#pragma once

#include <QLoggingCategory>

// The monitoring service's categories, all under "corvantis.service".
Q_DECLARE_LOGGING_CATEGORY(lcService)
