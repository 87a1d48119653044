/*
 * Defines lcMail once, under the name logging filter rules match.
 */
#include "mail/MailLogging.h"

namespace corvantis {

Q_LOGGING_CATEGORY(lcMail, "corvantis.mail")

} // namespace corvantis
