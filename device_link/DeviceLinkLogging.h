#pragma once

#include <QLoggingCategory>

namespace corvantis {

// The device link's categories, all under "corvantis.device_link".
Q_DECLARE_LOGGING_CATEGORY(lcLinkControl)

} // namespace corvantis
