#pragma once

#include "service/PollCycle.h"
#include "service/ProgramSettings.h"
#include "service/TrayForm.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <memory>

namespace corvantis {

class LinkEvents;
class PeriodicJobs;
class ReplyDispatch;
class RequestDispatcher;
class ServiceEnvironment;
struct ServiceContext;
class uctlIPDongle;

// The monitoring service's main form, without a window: it owns the link
// controls, the six timers and the tray form, runs the start-up and the
// shutdown, and hands everything else on. The request dispatcher, the poll
// cycle and the periodic jobs attach to its timers and link events; the
// database, the mail control and the outside world are reached through its
// ServiceEnvironment.
class frm_Corvantis : public QObject {
    Q_OBJECT

public:
    static inline const QString Caption = QStringLiteral("Voltmere Manager   (Ver. Q411)");
    static inline const QString TrayToolTip = QStringLiteral("Voltmere Manager (KVR-01-Q112V1)");
    // The name of the program's icon, as the tray form takes it.
    static inline const QString ProgramIcon = QStringLiteral("Corvantis");
    static constexpr int LinkCount = 15;
    static constexpr qint32 DongleCommandPort = 4000;

    enum class StartupResult {
        Started,
        // The data access control's connection did not open: nothing was
        // changed and the program ends with an error.
        DatabaseUnreachable,
        // A close was asked for in the middle of start-up; the shutdown runs
        // once the event loop has returned.
        Abandoned,
    };

    frm_Corvantis(ServiceEnvironment &environment, const ProgramPaths &paths, const ConfigValues &config,
                  QObject *parent = nullptr);
    ~frm_Corvantis() override;

    // The start-up sequence.
    StartupResult Form_Load();
    // The shutdown sequence; runs once, later calls do nothing.
    void Form_QueryUnload();

    // Asks the program to close: the shutdown runs after the event loop has
    // returned, also when the request comes from inside a nested wait.
    void requestClose();
    bool closeRequested() const { return m_closeRequested; }
    // Why start-up failed, for the message the program shows.
    QString startupFailure() const { return m_startupFailure; }

    // Whether the group's dongle answered one of at most three pings.
    bool PingDongle(int group);
    void StartAgentProgram();
    void clearLeftoverAgentClose();
    void RequestAgentClose();
    // Starts the configured web browser at the local front end (start-up and
    // the tray menu's "Open"); a browser that is not configured or missing is
    // logged and passed over.
    void startWebBrowser();

    // The tray form's two events that the main form handles.
    void GL_frm_SystemTray_SysTrayMouseDown(int eButton);
    void GL_frm_SystemTray_MenuClick(int M_Index, const QString &sKEY);
    TrayForm *GL_frm_SystemTray() const { return m_tray.get(); }

    // The link control at that index, or nullptr before start-up created it.
    uctlIPDongle *uc_IPDongle(int index) const;

    // The poll cycle's lists of link controls (free ones, those of the
    // current cycle, those done with it). Start-up fills the first two.
    PollCycle &cycle() { return m_cycle; }
    // What the request handlers and the link events work with.
    ServiceContext &context() { return *m_context; }
    RequestDispatcher &dispatcher() { return *m_dispatcher; }
    PeriodicJobs &jobs() { return *m_jobs; }

    const ProgramPaths &paths() const { return m_paths; }
    const ConfigValues &config() const { return m_config; }
    ServiceEnvironment &environment() const { return m_env; }

    // The six timers, all off until the last step of start-up. Their handlers
    // connect to timeout().
    QTimer &tmr_RequestHandle() { return m_timers[0]; }
    QTimer &tmr_RequestTimeout() { return m_timers[1]; }
    QTimer &tmr_TimeLog() { return m_timers[2]; }
    QTimer &tmr_Backup() { return m_timers[3]; }
    QTimer &tmr_SNMPSer() { return m_timers[4]; }
    QTimer &tmr_SMTPSer() { return m_timers[5]; }

signals:
    // The events of link control `index`, as the links raise them.
    void EventProcessCompleted(int index);
    void EventUpdateStatus(int index, qint32 status);
    void EventIPDongleConnected(int index);
    void EventReturnPDUData(int index);
    void EventRequestsDropped(int index, const QStringList &items, bool sent);
    // The program is to leave its event loop and shut down.
    void closeAsked();

private:
    void copyWebPages();
    void createTray();
    void createLink(int index);
    void startLinks();
    void switchTimers(bool enabled);
    // Each second, whatever the links do: stores again what a failed store
    // left waiting for the database (a disable's tb_Connection columns, a
    // link's loss or return rows and mails).
    void storeWaitingWrites();

    ServiceEnvironment &m_env;
    ProgramPaths m_paths;
    ConfigValues m_config;
    std::unique_ptr<TrayForm> m_tray;
    std::array<uctlIPDongle *, LinkCount> m_links{};
    std::array<QTimer, 6> m_timers;
    PollCycle m_cycle;
    std::unique_ptr<ServiceContext> m_context;
    std::unique_ptr<LinkEvents> m_linkEvents;
    std::unique_ptr<RequestDispatcher> m_dispatcher;
    std::unique_ptr<ReplyDispatch> m_replyDispatch;
    std::unique_ptr<PeriodicJobs> m_jobs;
    bool m_closeRequested = false;
    bool m_databaseOpen = false;
    bool m_unloaded = false;
    QString m_startupFailure;
};

} // namespace corvantis
