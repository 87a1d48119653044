#pragma once

#include "service/ProgramSettings.h"
#include "service/TrayForm.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class QTimer;

namespace platform {
class Clock;
}

namespace corvantis {

class uctlADO;
class uctlIPDongle;
class uctlMailEngine;

// One loader of the in-memory settings and tables, run once at start-up.
struct StartupLoader {
    const char *name;
    void (uctlADO::*load)();
};
// The settings loaders and the two device-table loaders, in start-up order.
extern const std::array<StartupLoader, 12> StartupLoaders;

// Everything the main form reaches outside itself: the data access control,
// the mail control, the links' start and stop, pings and waits, files, other
// programs, the own network address, timers, the tray and the clock. The
// program uses this class as it stands; tests derive from it to record the
// calls in their order and to answer in place of the database, the network
// and other programs.
class ServiceEnvironment {
public:
    ServiceEnvironment(const ProgramPaths &paths, platform::Clock &clock);
    virtual ~ServiceEnvironment();
    ServiceEnvironment(const ServiceEnvironment &) = delete;
    ServiceEnvironment &operator=(const ServiceEnvironment &) = delete;

    uctlADO &uc_Database() { return *m_database; }
    uctlMailEngine &uc_MailEngine() { return *m_mailEngine; }
    platform::Clock &clock() { return m_clock; }

    // The data access control's connection; false when it did not open (the
    // control itself swallows that failure, so a first statement tells).
    virtual bool openDatabase(const QString &password, const QString &user, const QString &database);
    // The mail control's own connection; throws DatabaseError when it fails.
    virtual void openMailConnection(const QString &password, const QString &user, const QString &database);
    virtual void closeDatabase();
    virtual void closeMailConnection();

    virtual void toStartedService(const QString &status);
    // The reset of start-up and shutdown; start-up logs each request it
    // clears with what it was (new, in progress or taken), and a clearing
    // whose answer was lost.
    virtual void toStartupDatabase(bool logClearedRequests);
    virtual void toChangeSNMPServer(const QString &address);
    virtual void runLoader(const StartupLoader &loader);
    virtual void toGETPDU(qint16 group);
    virtual void toGETOutlet(qint16 group, qint16 pdu);

    virtual void startLink(uctlIPDongle &link, const QString &address, qint32 port, const QString &password, bool lost);
    virtual void stopLink(uctlIPDongle &link);

    // One ICMP echo of 500 ms to a dotted IPv4 address: "0" when answered.
    virtual QString ping(const QString &address);
    // A wait that lets events run.
    virtual void delayMs(int ms);
    // Lets pending events run once.
    virtual void yieldOnce();

    virtual void copyFolder(const QString &source, const QString &destination);
    virtual QString getIni(const QString &section, const QString &key, const QString &file);
    virtual void setIni(const QString &section, const QString &key, const QString &value, const QString &file);

    // Starts a program with an argument list (no shell) in the folder, and
    // does not wait for it; false when it could not be started.
    virtual bool startProgram(const QString &program, const QStringList &arguments, const QString &folder);

    // The PC's own IPv4 address: the first one of an interface that is up
    // and not the loopback, else 127.0.0.1.
    virtual QString localAddress();

    virtual void switchTimer(QTimer &timer, bool enabled);

    // The notification-area form, or nothing where there is no notification
    // area. The program overrides it; the service alone has none.
    virtual std::unique_ptr<TrayForm> createTray();

private:
    platform::Clock &m_clock;
    std::unique_ptr<uctlADO> m_database;
    std::unique_ptr<uctlMailEngine> m_mailEngine;
};

} // namespace corvantis
