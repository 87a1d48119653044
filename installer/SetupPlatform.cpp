/*
 * Finds out which components the machine already has, from service units, the output of
 * apache2ctl, versioned folders and, for the database, a trial connection. A component that is not
 * found comes back as a result with found unset, not as an error. The program run and the
 * connection attempt are started without blocking and then polled in short pauses, so other events
 * may be handled while a detection is under way.
 */
#include "installer/SetupPlatform.h"

#include "database/core/OdbcConnectionText.h"
#include "device_link/mTimeCount.h"
#include "installer/ApacheConfig.h"
#include "installer/InstallerLogging.h"
#include "installer/mCheckHD.h"
#include "installer/mCheckRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QVersionNumber>

namespace corvantis {

namespace {
// Serves both as the pause and as the amount added to the time waited; 10000 ms thus means at most
// 500 rounds, and the real time can run somewhat longer.
constexpr int kPollMs = 20;
constexpr int kApacheCtlLimitMs = 10000;

// What `apache2ctl -V` prints, or "" when it cannot be run.
QString apacheCtlVersionOutput(const QString &apacheCtl)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(apacheCtl, {QStringLiteral("-V")});
    for (int waited = 0; process.state() != QProcess::NotRunning && waited < kApacheCtlLimitMs; waited += kPollMs)
        toDelayMS(kPollMs);
    // A program that could not be started is already in the state NotRunning, so it skips the loop
    // and this branch and yields empty output.
    if (process.state() != QProcess::NotRunning) {
        qCWarning(lcInstaller) << apacheCtl << "-V did not end in time";
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    return QString::fromLocal8Bit(process.readAll());
}
} // namespace

bool isServerListening(const QString &host, const QString &port, int limitMs)
{
    bool ok = false;
    // The conversion fails for text that is no number or does not fit 16 bits, such as "65536"; 0
    // converts but is no port to connect to.
    const quint16 number = port.toUShort(&ok);
    if (!ok || number == 0)
        return false;
    QTcpSocket socket;
    socket.connectToHost(host, number);
    for (int waited = 0; waited < limitMs; waited += kPollMs) {
        // Being accepted is all that counts, so the connection is dropped at once and nothing is
        // sent.
        if (socket.state() == QAbstractSocket::ConnectedState) {
            socket.abort();
            return true;
        }
        // connectToHost() leaves this state immediately, so finding it here means the attempt has
        // failed, for example by a refusal, and waiting on is pointless.
        if (socket.state() == QAbstractSocket::UnconnectedState)
            return false;
        toDelayMS(kPollMs);
    }
    socket.abort();
    return false;
}

LinuxSetupPlatform::LinuxSetupPlatform()
    : LinuxSetupPlatform(Places{systemdUnitFolders()})
{ }

LinuxSetupPlatform::LinuxSetupPlatform(Places places)
    : m_places(std::move(places))
{ }

FoundApache LinuxSetupPlatform::findApache()
{
    FoundApache apache;
    QString unitFolder;
    // Only whether a unit exists matters here; the folder is taken from the server root that the
    // control program reports.
    if (!toFindServiceFolder(QStringLiteral("apachectl"), &unitFolder, m_places.unitFolders)
        && !toFindServiceFolder(QStringLiteral("apache2ctl"), &unitFolder, m_places.unitFolders))
        return apache;
    const auto layout = parseApacheCtlVersion(apacheCtlVersionOutput(m_places.apacheCtl));
    if (!layout) {
        qCInfo(lcInstaller) << "an Apache service is set up, but" << m_places.apacheCtl << "names no server root";
        return apache;
    }
    apache.found = true;
    apache.folder = layout->serverRoot;
    apache.configFile = layout->configFile;
    return apache;
}

FoundComponent LinuxSetupPlatform::findPHP()
{
    FoundComponent php;
    // With /etc/php/8.2/apache2/php.ini present this gives /etc/php/8.2, and the result becomes
    // /etc/php/8.2/apache2.
    const QString folder = newestVersionFolder(m_places.phpRoot, QStringLiteral("apache2/php.ini"));
    if (!folder.isEmpty()) {
        php.found = true;
        php.folder = folder + QStringLiteral("/apache2");
    }
    return php;
}

FoundComponent LinuxSetupPlatform::findPostgreSQL()
{
    FoundComponent postgreSQL;
    QString folder;
    if (toFindServiceFolder(QStringLiteral("pg_ctl"), &folder, m_places.unitFolders)) {
        postgreSQL.found = true;
        postgreSQL.folder = folder;
        return postgreSQL;
    }
    // Debian starts its clusters through pg_ctlcluster, and a server may run
    // without any unit at all (a container): what counts is a server that
    // answers where the programs will connect.
    postgreSQL.found = toFindServiceFolder(QStringLiteral("pg_ctlcluster"), &folder, m_places.unitFolders)
        || isServerListening(databaseServerHost(), databaseServerPort());
    // A server can be found while no version folder exists here; found is then true with an empty
    // folder, so callers must not take one for the other.
    if (postgreSQL.found) {
        const QString version = newestVersionFolder(m_places.postgreSQLRoot, QStringLiteral("bin"));
        postgreSQL.folder = version.isEmpty() ? QString() : version + QStringLiteral("/bin");
    }
    return postgreSQL;
}

bool LinuxSetupPlatform::driveReady(const QString &path) { return toGetDiskFreeSpace(path); }

QString LinuxSetupPlatform::newestVersionFolder(const QString &root, const QString &subPath)
{
    QString newest;
    QVersionNumber newestVersion;
    const QDir dir(root);
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QVersionNumber version = QVersionNumber::fromString(name);
        // Skips folders whose names do not start with a number and versions that lack the wanted
        // file or folder.
        if (version.isNull() || !QFileInfo::exists(dir.filePath(name) + QLatin1Char('/') + subPath))
            continue;
        // Versions compare by number, so 10 beats 9, which a comparison of the names would
        // reverse. Of two equal versions the first one listed stays.
        if (newest.isEmpty() || version > newestVersion) {
            newest = dir.filePath(name);
            newestVersion = version;
        }
    }
    return newest;
}

} // namespace corvantis
