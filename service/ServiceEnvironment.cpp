/*
 * Connects the main form to the real database, mail, links, network, files and processes. The
 * database and mail controls are created with the object and live as long as it does, while their
 * connections are opened and closed by separate calls. Most methods pass their arguments straight
 * on; the ones with logic of their own are the connection probe, the report of the start-up reset
 * and the search for the local address.
 */
#include "service/ServiceEnvironment.h"

#include "database/core/DatabaseError.h"
#include "database/RequestListItem.h"
#include "database/uctlADO.h"
#include "device_link/mFileControl.h"
#include "device_link/mGSini.h"
#include "device_link/mPingIP.h"
#include "device_link/mTimeCount.h"
#include "device_link/uctlIPDongle.h"
#include "mail/uctlMailEngine.h"
#include "platform/TextChecks.h"
#include "service/RequestCommand.h"
#include "service/ServiceLogging.h"

#include <QCoreApplication>
#include <QNetworkInterface>
#include <QProcess>
#include <QTimer>

namespace corvantis {

// The count is part of the type and is repeated in the header, so adding a loader means changing
// both. Removing one without lowering the count still compiles but leaves a last entry with null
// pointers, which runLoader would then call.
const std::array<StartupLoader, 12> StartupLoaders = {{
    {"toGETBackupSetting", &uctlADO::toGETBackupSetting},
    {"toGETAutoRefresh", &uctlADO::toGETAutoRefresh},
    {"toGETAutoScan", &uctlADO::toGETAutoScan},
    {"toGETTempUnit", &uctlADO::toGETTempUnit},
    {"toGETSNMP", &uctlADO::toGETSNMP},
    {"toGETSMTP", &uctlADO::toGETSMTP},
    {"toGETSMTPRecipient", &uctlADO::toGETSMTPRecipient},
    {"toGETPastLog", &uctlADO::toGETPastLog},
    {"toGETSystemUser", &uctlADO::toGETSystemUser},
    {"toGETLogPastLog", &uctlADO::toGETLogPastLog},
    {"toGETConnection", &uctlADO::toGETConnection},
    {"toGETIPDongle", &uctlADO::toGETIPDongle},
}};

ServiceEnvironment::ServiceEnvironment(const ProgramPaths &paths, platform::Clock &clock)
    : m_clock(clock)
    , m_database(std::make_unique<uctlADO>())
    , m_mailEngine(std::make_unique<uctlMailEngine>(paths.MailCacheFolder))
{ }

// Defined here rather than in the header because the unique_ptr members need the complete control
// classes to delete them, and the header only declares those names.
ServiceEnvironment::~ServiceEnvironment() = default;

bool ServiceEnvironment::openDatabase(const QString &password, const QString &user, const QString &database)
{
    m_database->toOpenConn(password, user, QString(), database);
    // Only a DatabaseError counts as a connection that did not open; an exception of another type
    // passes on to the caller.
    try {
        m_database->runStatement(QStringLiteral("SELECT 1"));
        return true;
    } catch (const DatabaseError &) {
        return false;
    }
}

void ServiceEnvironment::openMailConnection(const QString &password, const QString &user, const QString &database)
{
    m_mailEngine->toOpenConn(password, user, QString(), database);
}

void ServiceEnvironment::closeDatabase() { m_database->toCloseConn(); }

void ServiceEnvironment::closeMailConnection() { m_mailEngine->toCloseConn(); }

void ServiceEnvironment::toStartedService(const QString &status) { m_database->toStartedService(status); }

namespace {

QString clearedStateText(ClearedRequestState state)
{
    // Without a default branch a compiler can warn when a new state is added. Taken leaves the
    // switch for the final return, which also gives a value outside the enumeration a text.
    switch (state) {
    case ClearedRequestState::New:
        return QStringLiteral("it was new");
    case ClearedRequestState::InProgress:
        return QStringLiteral("it was in progress (process rows open)");
    case ClearedRequestState::Taken:
        break;
    }
    return QStringLiteral("it was taken (finished, or waiting in the request queue)");
}

} // namespace

void ServiceEnvironment::toStartupDatabase(bool logClearedRequests)
{
    // Without logging, the overload without a report runs, and the cleared requests leave no line
    // from here.
    if (!logClearedRequests) {
        m_database->toStartupDatabase();
        return;
    }
    // A request that a killed service had taken and not finished is dropped
    // here; its line is the only trace the loss leaves. The commands are
    // named by their codes alone, as their fields may hold passwords.
    StartupResetReport report;
    // Neither callback captures anything, so the report depends on no local variable of this
    // method.
    report.cleared =
        [](const ClearedRequest &c) {
            // With noquote the stream writes the composed line as it is; otherwise it would put
            // quotes around the whole text and escape the quotes inside it.
            qCWarning(lcService).noquote()
                << QStringLiteral("the start-up reset clears request %1 of user %2 with commands %3; %4")
                       .arg(platform::logQuoted(c.request.RequestID), platform::logQuoted(c.request.UserID),
                            platform::logQuoted(requestInputCodes(c.request.Input).join(QLatin1Char(' '))),
                            clearedStateText(c.state));
        };
    report.unnamedCleared = [] {
        qCWarning(lcService) << "the start-up reset lost the answer of the statement that clears the requests; "
                                "the requests it cleared then, if any, cannot be named";
    };
    m_database->toStartupDatabase(report);
}

void ServiceEnvironment::toChangeSNMPServer(const QString &address) { m_database->toChangeSNMPServer(address); }

// The parentheses around the member access are needed, because a call binds tighter than the
// pointer-to-member operator.
void ServiceEnvironment::runLoader(const StartupLoader &loader) { ((*m_database).*loader.load)(); }

void ServiceEnvironment::toGETPDU(qint16 group) { m_database->toGETPDU(group); }

void ServiceEnvironment::toGETOutlet(qint16 group, qint16 pdu) { m_database->toGETOutlet(group, pdu); }

void ServiceEnvironment::startLink(uctlIPDongle &link, const QString &address, qint32 port, const QString &password,
                                   bool lost)
{
    link.toStartIPDongle(address, port, password, lost);
}

void ServiceEnvironment::stopLink(uctlIPDongle &link) { link.toStopIPDongle(); }

QString ServiceEnvironment::ping(const QString &address) { return toPingIP(1, address, 500, QString()); }

void ServiceEnvironment::delayMs(int ms) { toDelayMS(ms); }

// Slots and timers can run inside this call, so a caller must expect state it shares with them to
// have changed on return.
void ServiceEnvironment::yieldOnce() { QCoreApplication::processEvents(); }

void ServiceEnvironment::copyFolder(const QString &source, const QString &destination)
{
    toCopyFolder(source, destination);
}

QString ServiceEnvironment::getIni(const QString &section, const QString &key, const QString &file)
{
    return toGetINI(section, key, file);
}

void ServiceEnvironment::setIni(const QString &section, const QString &key, const QString &value, const QString &file)
{
    toSetINI(section, key, value, file);
}

bool ServiceEnvironment::startProgram(const QString &program, const QStringList &arguments, const QString &folder)
{
    // The started process lives on when this program ends, and its exit code does not come back
    // here.
    return QProcess::startDetached(program, arguments, folder);
}

QString ServiceEnvironment::localAddress()
{
    for (const QNetworkInterface &nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        // An interface can be switched up without being operational, for instance with no cable
        // attached, so both flags are required.
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : nic.addressEntries()) {
            // The first match ends both loops, so with several suitable interfaces the order the
            // system lists them in decides. An interface that carries only IPv6 addresses is
            // passed over and the search goes on with the next.
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return entry.ip().toString();
        }
    }
    return QStringLiteral("127.0.0.1");
}

void ServiceEnvironment::switchTimer(QTimer &timer, bool enabled)
{
    // Starting a timer that already runs restarts it, so enabling it again puts its next timeout a
    // full interval away.
    if (enabled)
        timer.start();
    else
        timer.stop();
}

std::unique_ptr<TrayForm> ServiceEnvironment::createTray() { return nullptr; }

} // namespace corvantis
