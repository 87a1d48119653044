/*
 * Copies the cached SMTP values by position, so their order must match the struct's members.
 */
#include "mail/MailServerSettings.h"

#include "database/SettingsCache.h"

namespace corvantis {

MailServerSettings mailSettingsFromCache()
{
    const auto &smtp = SettingsCache.SMTPConfiguration;
    return {smtp.SMTPSer, smtp.SMTPPort, smtp.UserEmail, smtp.UserName};
}

} // namespace corvantis
