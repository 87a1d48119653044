#pragma once

#include <QLoggingCategory>

namespace platform {

// The platform layer's categories, all under "corvantis.platform".
Q_DECLARE_LOGGING_CATEGORY(lcFiles)
Q_DECLARE_LOGGING_CATEGORY(lcIcmp)
Q_DECLARE_LOGGING_CATEGORY(lcIni)

} // namespace platform
