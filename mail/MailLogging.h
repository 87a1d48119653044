#pragma once

#include <QLoggingCategory>

namespace corvantis {

// The mail control's categories, all under "corvantis.mail".
Q_DECLARE_LOGGING_CATEGORY(lcMail)

} // namespace corvantis
