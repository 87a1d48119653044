#pragma once

#include <QString>

#include <functional>

namespace corvantis {

// The SMTP settings the sender reads at the start of every send, under their
// settings names. By default they come from SettingsCache; tests hand the
// mail control a source of their own.
struct MailServerSettings {
    QString SMTPSer; // the mail server, a dotted IPv4 address (the ping makes no name lookup)
    QString SMTPPort;
    QString UserEmail; // the sender's address
    QString UserName; // the sender's display name
};

using MailSettingsSource = std::function<MailServerSettings()>;

// The SMTP row of SettingsCache as it stands now.
MailServerSettings mailSettingsFromCache();

} // namespace corvantis
