#pragma once

#include <QString>
#include <QStringList>

namespace corvantis {

// What the wizard's detection found of one component. Folders come without a
// trailing "/".
struct FoundComponent {
    bool found = false;
    QString folder;
};

struct FoundApache : FoundComponent {
    // The main configuration file, where the document root and the port are
    // read from.
    QString configFile;
};

// The folders that the boxes of a new installation propose: the
// distribution's own, each ending with "/".
struct ComponentFolders {
    QString apacheFolder;
    QString webRoot;
    QString phpFolder;
    QString postgreSQLFolder;
};

// What the wizard asks of the machine. Tests put their own answers in place.
class SetupPlatform {
public:
    virtual ~SetupPlatform() = default;

    virtual FoundApache findApache() = 0;
    virtual FoundComponent findPHP() = 0;
    virtual FoundComponent findPostgreSQL() = 0;
    virtual ComponentFolders newComponentFolders() = 0;
    // Whether a folder's storage can be used (toGetDiskFreeSpace).
    virtual bool driveReady(const QString &path) = 0;
};

// The machine itself, laid out as on Debian:
// - Apache: a service unit running apachectl or apache2ctl, and its server
//   root and configuration file as `apache2ctl -V` reports them;
// - PHP: the newest php.ini of PHP's Apache folders (/etc/php/<version>/apache2/);
// - PostgreSQL: a service unit running pg_ctl (its folder) or Debian's
//   pg_ctlcluster, or else a server answering at the address the programs
//   connect to (CORVANTIS_DB_HOST and CORVANTIS_DB_PORT, 127.0.0.1:5432
//   unless they are set); the folder is then that of the newest
//   /usr/lib/postgresql/<version>/bin.
class LinuxSetupPlatform : public SetupPlatform {
public:
    // Where the machine keeps things; tests point them at folders of their own.
    struct Places {
        QStringList unitFolders;
        QString apacheCtl = QStringLiteral("apache2ctl");
        QString phpRoot = QStringLiteral("/etc/php");
        QString postgreSQLRoot = QStringLiteral("/usr/lib/postgresql");
        // Debian 12's locations for a new installation.
        ComponentFolders newFolders{QStringLiteral("/etc/apache2/"), QStringLiteral("/var/www/html/"),
                                    QStringLiteral("/etc/php/8.2/apache2/"), QStringLiteral("/usr/lib/postgresql/15/")};
    };

    LinuxSetupPlatform();
    explicit LinuxSetupPlatform(Places places);

    FoundApache findApache() override;
    FoundComponent findPHP() override;
    FoundComponent findPostgreSQL() override;
    ComponentFolders newComponentFolders() override { return m_places.newFolders; }
    bool driveReady(const QString &path) override;

private:
    // The folder of the highest version below root holding the sub-path, or "".
    static QString newestVersionFolder(const QString &root, const QString &subPath);

    Places m_places;
};

// Whether a TCP server accepts a connection at host and port within the
// time limit; the wait yields to other events.
bool isServerListening(const QString &host, const QString &port, int limitMs = 3000);

} // namespace corvantis
