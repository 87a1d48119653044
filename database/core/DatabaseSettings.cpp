#include "database/core/DatabaseSettings.h"

#include "platform/IniFile.h"

namespace corvantis {

QString readRolePassword(const QString &configIniPath)
{
    // Read with an empty default, so that a password "0" stays a password.
    const QString password =
        platform::readIniString(configIniPath, QStringLiteral("PostgreSQL"), QStringLiteral("RolePassword"), {});
    return password.isEmpty() ? DatabaseSettings().loginPassword : password;
}

} // namespace corvantis
