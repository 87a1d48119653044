#pragma once

#include <QString>

namespace corvantis {

// PasswordDigest: the form in which web-user and dongle passwords are stored
// and compared. The upper-case MD5 hex text of the reversed upper-case MD5 hex
// text of the password's Latin-1 bytes; 32 characters, also for "".
QString toEncryptPassword(const QString &text);

} // namespace corvantis
