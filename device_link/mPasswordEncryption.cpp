#include "device_link/mPasswordEncryption.h"

#include "device_link/clsMD5.h"

#include <algorithm>

namespace corvantis {

QString toEncryptPassword(const QString &text)
{
    clsMD5 md5; // a fresh instance: nothing carries over between digests
    QString digest = md5.DigestStrToHexStr(text);
    std::reverse(digest.begin(), digest.end());
    return md5.DigestStrToHexStr(digest);
}

} // namespace corvantis
