#include "service/frm_Corvantis.h"

#include "database/core/DatabaseSettings.h"
#include "database/core/OdbcConnectionText.h"
#include "database/uctlADO.h"
#include "device_link/ConnectionTable.h"
#include "device_link/IPDongleTable.h"
#include "device_link/mGlobalVariablePDU.h"
#include "device_link/uctlIPDongle.h"
#include "mail/uctlMailEngine.h"
#include "platform/Clock.h"
#include "platform/SNMPSettingFile.h"
#include "service/Contained.h"
#include "service/LinkEvents.h"
#include "service/PeriodicJobs.h"
#include "service/RequestHandlers_GroupLink.h"
#include "service/ReplyDispatch.h"
#include "service/RequestDispatcher.h"
#include "service/ServiceContext.h"
#include "service/ServiceEnvironment.h"
#include "service/ServiceLogging.h"
#include "platform/TextFormats.h"
#include "platform/TextChecks.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace corvantis {

namespace {

struct TimerSetting {
    const char *name;
    int intervalMs;
};
// In the order of m_timers.
constexpr std::array<TimerSetting, 6> kTimers = {{
    {"tmr_RequestHandle", 1000},
    {"tmr_RequestTimeout", 60000},
    {"tmr_TimeLog", 60000},
    {"tmr_Backup", 60000},
    {"tmr_SNMPSer", 1000},
    {"tmr_SMTPSer", 60000},
}};
// The order in which start-up enables them and shutdown disables them.
constexpr std::array<int, 6> kSwitchOrder = {2, 5, 4, 3, 0, 1};

bool notConfigured(const QString &value) { return value.isEmpty() || value == QLatin1String("0"); }

QString groupKey(int group) { return platform::twoDigits(group + 1); }

} // namespace

frm_Corvantis::frm_Corvantis(ServiceEnvironment &environment, const ProgramPaths &paths, const ConfigValues &config,
                             QObject *parent)
    : QObject(parent)
    , m_env(environment)
    , m_paths(paths)
    , m_config(config)
{
    for (std::size_t i = 0; i < m_timers.size(); ++i) {
        m_timers[i].setObjectName(QLatin1String(kTimers[i].name));
        m_timers[i].setInterval(kTimers[i].intervalMs);
    }
    m_context = std::make_unique<ServiceContext>(
        ServiceContext{m_env.uc_Database(), &m_env.uc_MailEngine(), m_env.clock(), m_cycle,
                       [this](int c) { return uc_IPDongle(c); }, m_paths.SNMPSettingFile});
    m_context->pingDongle = [this](int group) { return PingDongle(group); };
    m_context->DongleFactoryPassword = m_config.DongleFactoryPassword;
    m_linkEvents = std::make_unique<LinkEvents>(*m_context);
    m_dispatcher = std::make_unique<RequestDispatcher>(*m_context);
    m_replyDispatch = std::make_unique<ReplyDispatch>(*m_context, m_paths.ModelMapperFile);
    // Stores first, as the tick's report can stop links and yield.
    connect(this, &frm_Corvantis::EventProcessCompleted, m_linkEvents.get(), &LinkEvents::storeWaitingStates);
    connect(this, &frm_Corvantis::EventProcessCompleted, m_linkEvents.get(), &LinkEvents::EventProcessCompleted);
    connect(this, &frm_Corvantis::EventUpdateStatus, m_linkEvents.get(), &LinkEvents::EventUpdateStatus);
    connect(this, &frm_Corvantis::EventIPDongleConnected, m_linkEvents.get(), &LinkEvents::EventIPDongleConnected);
    connect(this, &frm_Corvantis::EventRequestsDropped, m_linkEvents.get(), &LinkEvents::EventRequestsDropped);
    connect(this, &frm_Corvantis::EventReturnPDUData, this,
            [this](int index) { m_replyDispatch->EventReturnPDUData(index); });
    connect(&tmr_RequestHandle(), &QTimer::timeout, this, [this] { storeWaitingWrites(); });
    connect(&tmr_RequestHandle(), &QTimer::timeout, this, [this] { m_dispatcher->tick(); });
    connect(&tmr_RequestTimeout(), &QTimer::timeout, this, [this] { m_dispatcher->sweepTick(); });
    // Control 0 is there from the start, the others are made by start-up.
    createLink(0);
    m_jobs = std::make_unique<PeriodicJobs>(m_env, m_paths, m_config);
    connect(&tmr_TimeLog(), &QTimer::timeout, m_jobs.get(), &PeriodicJobs::tmr_TimeLog_Timer);
    connect(&tmr_Backup(), &QTimer::timeout, m_jobs.get(), &PeriodicJobs::tmr_Backup_Timer);
    connect(&tmr_SNMPSer(), &QTimer::timeout, m_jobs.get(), &PeriodicJobs::tmr_SNMPSer_Timer);
    connect(&tmr_SMTPSer(), &QTimer::timeout, m_jobs.get(), &PeriodicJobs::tmr_SMTPSer_Timer);
}

frm_Corvantis::~frm_Corvantis()
{
    for (QTimer &timer : m_timers)
        timer.stop();
    for (uctlIPDongle *link : m_links) {
        if (link)
            QObject::disconnect(link, nullptr, this, nullptr);
    }
    if (m_tray)
        m_tray->unload();
}

frm_Corvantis::StartupResult frm_Corvantis::Form_Load()
{
    // 1. the web pages
    copyWebPages();

    // 2.
    m_env.yieldOnce();
    if (m_closeRequested)
        return StartupResult::Abandoned;

    // 3.
    createTray();

    // 4.
    ConnectingCount = 0;
    ServiceStarted = false;

    // 5. A service without its database would show the front end a state
    // that nobody keeps, so it does not start at all.
    const DatabaseSettings db;
    if (!m_env.openDatabase(m_config.RolePassword, db.loginRole, db.databaseName)) {
        m_startupFailure = QStringLiteral("Cannot connect to the database \"%1\" as \"%2\" on %3 port %4. "
                                          "Is the database server running, and is the role's password in "
                                          "Config.ini right?")
                               .arg(db.databaseName, db.loginRole, databaseServerHost(), databaseServerPort());
        qCCritical(lcService).noquote() << m_startupFailure;
        return StartupResult::DatabaseUnreachable;
    }
    m_databaseOpen = true;
    // Without its connection the mail control only queues nothing for now;
    // its next statement opens the connection again.
    contained(lcService, "opening the mail control's connection",
              [&] { m_env.openMailConnection(m_config.RolePassword, db.loginRole, db.databaseName); });

    // 6. to 8.
    contained(lcService, "setting the service status 2", [&] { m_env.toStartedService(QStringLiteral("2")); });
    contained(lcService, "the start-up reset", [&] { m_env.toStartupDatabase(true); });
    contained(lcService, "storing the SNMP server address", [&] { m_env.toChangeSNMPServer(m_env.localAddress()); });

    // 9.
    for (const StartupLoader &loader : StartupLoaders)
        contained(lcService, loader.name, [&] { m_env.runLoader(loader); });

    // 10.
    m_jobs->loadBackupDate();

    // 11.
    startWebBrowser();

    // 12.
    m_cycle = PollCycle();
    for (int c = 0; c < LinkCount; ++c) {
        if (!m_links[c])
            createLink(c);
    }

    // 13.
    for (int g = 0; g < GroupCount; ++g) {
        if (ConnectionTable[g].PDUGroup.isEmpty())
            continue;
        contained(lcService, "loading the PDUs", [&] { m_env.toGETPDU(qint16(g)); });
        for (int p = 0; p < PDUCount; ++p) {
            if (!IPDongleTable[g].PDUs[p].DeviceLevel.isEmpty())
                contained(lcService, "loading the outlets", [&] { m_env.toGETOutlet(qint16(g), qint16(p)); });
        }
    }

    // 14.
    startLinks();
    if (m_closeRequested)
        return StartupResult::Abandoned;

    // 15. to 18.
    ServiceStarted = true;
    contained(lcService, "setting the service status 1", [&] { m_env.toStartedService(QStringLiteral("1")); });
    StartAgentProgram();
    switchTimers(true);
    qCInfo(lcService) << "service started";
    return StartupResult::Started;
}

void frm_Corvantis::copyWebPages()
{
    const QString root = m_config.WWWPath;
    if (notConfigured(root) || !QFileInfo(root).isDir()) {
        qCInfo(lcService).noquote() << "no web server document root configured (" + root + "); web pages not copied";
        return;
    }
    m_env.uc_Database().setWWWPath(root);
    if (!QFileInfo(m_paths.WebPagesFolder).isDir()) {
        qCInfo(lcService).noquote() << "no web pages at" << m_paths.WebPagesFolder << "to copy";
        return;
    }
    m_env.copyFolder(m_paths.WebPagesFolder, root);
}

void frm_Corvantis::createTray()
{
    m_tray = m_env.createTray();
    if (!m_tray) {
        qCInfo(lcService) << "no notification area; running without an icon";
        return;
    }
    m_tray->AddMenuItem(QStringLiteral("Open"), QStringLiteral("Open"), false);
    m_tray->AddMenuItem(QStringLiteral("-"), QString(), false);
    m_tray->AddMenuItem(QStringLiteral("Exit"), QStringLiteral("Exit"), false);
    m_tray->setToolTip(TrayToolTip);
    m_tray->setIconHandle(ProgramIcon);
}

void frm_Corvantis::createLink(int index)
{
    auto *link = new uctlIPDongle(this);
    link->setObjectName(QStringLiteral("uc_IPDongle(%1)").arg(index));
    connect(link, &uctlIPDongle::EventProcessCompleted, this, [this, index] { emit EventProcessCompleted(index); });
    connect(link, &uctlIPDongle::EventUpdateStatus, this,
            [this, index](qint32 status) { emit EventUpdateStatus(index, status); });
    connect(link, &uctlIPDongle::EventIPDongleConnected, this, [this, index] { emit EventIPDongleConnected(index); });
    connect(link, &uctlIPDongle::EventReturnPDUData, this, [this, index] { emit EventReturnPDUData(index); });
    connect(link, &uctlIPDongle::EventRequestsDropped, this,
            [this, index](const QStringList &items, bool sent) { emit EventRequestsDropped(index, items, sent); });
    m_links[index] = link;
}

uctlIPDongle *frm_Corvantis::uc_IPDongle(int index) const
{
    return index >= 0 && index < LinkCount ? m_links[index] : nullptr;
}

void frm_Corvantis::startLinks()
{
    for (int g = 0; g < GroupCount; ++g) {
        ConnectionRecord &group = ConnectionTable[g];
        if (group.Mode != QLatin1String("1"))
            continue;
        const bool answered = PingDongle(g);
        // The pings let events run; a close asked for meanwhile ends start-up.
        if (m_closeRequested)
            return;
        // From here to the link's start nothing yields, so the lists and the
        // group's record never disagree while a link event runs.
        const int c = m_cycle.takeFreeControl();
        if (c < 0) {
            qCWarning(lcService) << "no free link control for group" << groupKey(g);
            continue;
        }
        group.LinkControl = qint16(c);
        m_links[c]->setConnectionIndex(QString::number(g));
        m_env.startLink(*m_links[c], group.Par, DongleCommandPort, group.IPDonglePw, !answered);
        qCInfo(lcService).noquote() << "group" << groupKey(g) << "served by link control" << c << "at"
                                    << platform::logQuoted(group.Par)
                                    << (answered ? "(answered a ping)" : "(answered no ping; started as lost)");
    }
}

bool frm_Corvantis::PingDongle(int group)
{
    const QString address = ConnectionTable[group].Par;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (m_env.ping(address) == QLatin1String("0"))
            return true;
        m_env.delayMs(10);
    }
    return false;
}

void frm_Corvantis::startWebBrowser()
{
    const QString browser = m_config.WebBrowserPath;
    if (notConfigured(browser)) {
        qCInfo(lcService) << "no web browser configured; not started";
        return;
    }
    const QString program = browser.contains(QLatin1Char('/')) ? browser : QStandardPaths::findExecutable(browser);
    const QFileInfo info(program);
    if (program.isEmpty() || !info.isFile() || !info.isExecutable()) {
        qCInfo(lcService).noquote() << "web browser" << browser << "not found; not started";
        return;
    }
    const QString address = frontEndAddress(m_config.ApachePort);
    if (!m_env.startProgram(program, {address}, m_paths.ProgramFolder))
        qCWarning(lcService).noquote() << "web browser" << program << "could not be started";
}

void frm_Corvantis::StartAgentProgram()
{
    const QFileInfo agent(m_paths.AgentProgram);
    if (!agent.isFile() || !agent.isExecutable()) {
        qCInfo(lcService).noquote() << "SNMP agent" << m_paths.AgentProgram << "is not installed; not started";
        return;
    }
    clearLeftoverAgentClose();
    if (!m_env.startProgram(m_paths.AgentProgram, {}, agent.absolutePath()))
        qCWarning(lcService).noquote() << "SNMP agent" << m_paths.AgentProgram << "could not be started";
}

// The last shutdown left Close=1 for the agent. An agent slow to close (a
// stalled lookup) reads it only after this start, while the agent started now
// ends because that one still runs: the system would be left without an
// agent, silently. Cleared, it lets the old agent go on serving.
void frm_Corvantis::clearLeftoverAgentClose()
{
    namespace application = platform::snmpsetting::Application;
    const QString close = m_env.getIni(application::Section, application::Close, m_paths.SNMPSettingFile);
    if (close == QLatin1String("0"))
        return;
    qCInfo(lcService).noquote() << QStringLiteral("the SNMP agent's control file still holds Close=%1 from an earlier "
                                                  "shutdown; cleared before the agent starts")
                                       .arg(close);
    m_env.setIni(application::Section, application::Close, QStringLiteral("0"), m_paths.SNMPSettingFile);
}

void frm_Corvantis::RequestAgentClose()
{
    m_env.setIni(platform::snmpsetting::Application::Section, platform::snmpsetting::Application::Close,
                 QStringLiteral("1"), m_paths.SNMPSettingFile);
}

void frm_Corvantis::switchTimers(bool enabled)
{
    for (int i : kSwitchOrder)
        m_env.switchTimer(m_timers[i], enabled);
}

// A timer that runs whatever the links do: a group's link may never report
// again (it is disabled, or its dongle is gone).
void frm_Corvantis::storeWaitingWrites()
{
    storeWaitingDisables(*m_context);
    m_linkEvents->writeWaitingEvents();
}

void frm_Corvantis::requestClose()
{
    if (m_closeRequested)
        return;
    m_closeRequested = true;
    // The close may come from inside a past-log reload's yield: it ends at
    // its next day rather than reading the rest of its period first.
    m_env.uc_Database().toStopPastLogs();
    // A mail whose server is slow to answer stays queued for the next start.
    m_env.uc_MailEngine().toStopSending();
    emit closeAsked();
}

void frm_Corvantis::Form_QueryUnload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    qCInfo(lcService) << "service stopping";

    // Every link silenced and halted first, none of it yielding: no link
    // event writes after the reset below, nor re-arms the tick of a link
    // that is stopped already.
    for (uctlIPDongle *link : m_links) {
        if (!link)
            continue;
        QObject::disconnect(link, nullptr, nullptr, nullptr);
        link->toHaltIPDongle();
    }

    // A start-up abandoned before the database was open has nothing there
    // to undo.
    if (m_databaseOpen) {
        storeWaitingDisablesAtShutdown(*m_context);
        contained(lcService, "setting the service status 0", [&] { m_env.toStartedService(QStringLiteral("0")); });
        contained(lcService, "the shutdown reset", [&] { m_env.toStartupDatabase(false); });
    }
    RequestAgentClose();
    switchTimers(false);

    // The links go before the connections do; they were silenced at the
    // start, so their stops may let events run.
    for (uctlIPDongle *link : m_links) {
        if (link)
            m_env.stopLink(*link);
    }

    m_env.closeDatabase();
    m_env.closeMailConnection();
    m_databaseOpen = false;

    if (m_tray) {
        m_tray->unload();
        m_tray.reset();
    }
    qCInfo(lcService) << "service stopped";
}

void frm_Corvantis::GL_frm_SystemTray_SysTrayMouseDown(int eButton)
{
    if (eButton == 2 && m_tray)
        m_tray->ShowMenu();
}

void frm_Corvantis::GL_frm_SystemTray_MenuClick(int M_Index, const QString &sKEY)
{
    Q_UNUSED(M_Index);
    if (sKEY == QLatin1String("Open"))
        startWebBrowser();
    else if (sKEY == QLatin1String("Exit"))
        requestClose();
}

} // namespace corvantis
