#pragma once

#include <QString>

#include <functional>

namespace corvantis {

// The SMTP settings the sender reads at the start of every send, under their
// settings names. This is where SettingsCache plugs in: the main form hands
// the mail control a source that reads them from the cache.
struct MailServerSettings
{
    QString SMTPSer;   // the mail server, a dotted IPv4 address (the ping makes no name lookup)
    QString SMTPPort;
    QString UserEmail; // the sender's address
    QString UserName;  // the sender's display name
};

using MailSettingsSource = std::function<MailServerSettings()>;

} // namespace corvantis
