/*
 * Declares the lcMail category that the mail sources log to.
 */
#pragma once

#include <QLoggingCategory>

namespace corvantis {

Q_DECLARE_LOGGING_CATEGORY(lcMail)

} // namespace corvantis
