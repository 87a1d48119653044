#include "MailServerSettings.h"

#include "SettingsCache.h"

namespace corvantis {

MailServerSettings mailSettingsFromCache()
{
    const auto &smtp = SettingsCache.SMTPConfiguration;
    return {smtp.SMTPSer, smtp.SMTPPort, smtp.UserEmail, smtp.UserName};
}

} // namespace corvantis
