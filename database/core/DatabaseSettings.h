#pragma once

#include <QString>

namespace corvantis {

// The names of the service's database and login role, and the passwords that
// an installation sets up with them. The defaults are the installed values;
// they are settings rather than constants so that no password is built in
// beyond its default, and so that tests can make schemas side by side on one
// server (role and database names are cluster-wide).
struct DatabaseSettings {
    QString loginRole = QStringLiteral("elw-40");
    // Used by the installer for the role and by the service's connections.
    QString loginPassword = QStringLiteral("tqz-47");
    QString databaseName = QStringLiteral("db_KVR-01");
    // PasswordDigest of the default administrator password; stored in the
    // administrator row and as every group's command password.
    QString administratorPasswordDigest = QStringLiteral("1B8E4D0C7A2F6E93D5B1C8E04A7F3D26");
};

// The installation's settings file in the program folder (the service's
// folder; the agent's is SNMP/ below it).
inline const QString ConfigIniFileName = QStringLiteral("Config.ini");

// The login role's password of an installation: [PostgreSQL] RolePassword
// of the Config.ini at configIniPath, or DatabaseSettings' default when the
// file or key is missing or the value empty. The service and the agent both
// log in with it, so an installation keeps it in this one place.
QString readRolePassword(const QString &configIniPath);

} // namespace corvantis
