#pragma once

#include "snmp_agent/AgentSettings.h"
#include "snmp_agent/DatagramRing.h"
#include "snmp_agent/mSNMPDBConnect.h"

#include <QList>
#include <QLockFile>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace platform {
class Clock;
class UdpSocketControl;
} // namespace platform

namespace marlowin {

// The agent without its window: the control file, the supervisor tick and
// the automatic start, the listener with its datagram ring, the eleven
// responders with their watchdogs, and the OID lookup. The window, when
// there is one, shows what this reports and calls its operations; without
// one the program runs this alone.
class MarlowinAgent : public QObject {
    Q_OBJECT

public:
    static constexpr qint16 ResponderTopIndex = 10;

    MarlowinAgent(const QString &programFolder, platform::Clock &clock, QObject *parent = nullptr);
    ~MarlowinAgent() override;

    // The start steps: debug log, single instance, start settings, settings
    // load, ring and responders, supervisor timer. False when another agent
    // runs from the same folder; this one then does nothing more and the
    // process ends.
    bool start();

    // One tick of the supervisor timer (Timer1) and of the automatic-start
    // timer (Timer2); public so that tests drive them.
    void supervisorTick();
    void autoStartTick();

    // Step 4 of the tick: answers the first queued datagram, if any.
    void answerNextQueued();

    // Who asks the listener to open or close: the control file's Service key
    // (read at the supervisor tick) or the agent's window. Every opening and
    // every closing of an open listener is logged with its cause.
    enum class ListenerCause { ControlFile, Window };
    void StartStopListener(quint32 localPort, quint32 remotePort, bool startFlag,
                           ListenerCause cause = ListenerCause::ControlFile);
    void CreateResponderPool(qint16 topIndex);
    void ProcessQueuedDatagram(int slot);
    // The listener's data arrival: stores and queues, never answers.
    void DatagramArrival(const QByteArray &bytes, const QHostAddress &sender, quint16 senderPort);

    // The form's unload: closing flag, automatic start off, listener closed,
    // debug line. The tick that saw Close=1 reports Status "0" afterwards.
    void unload();

    int listenerState() const;
    quint16 listenerPort() const;
    // The PC's network address as the status page and ServerIP show it;
    // worked out again at every supervisor tick.
    QString localAddress() const { return m_localAddress; }
    // Where the address comes from (the PC's first IPv4 address that is not
    // loopback unless set); tests put another in.
    void setAddressSource(std::function<QString()> source);
    int responderState(int index) const;
    // The listener's last datagram: its sender and its size, for the debug
    // pane.
    struct LastArrival {
        QString remoteAddress;
        quint16 remotePort = 0;
        qint64 bytesReceived = 0;
    };
    const LastArrival &lastArrival() const { return m_lastArrival; }

    // The agent's time, which its window's panes show too.
    platform::Clock &clock() const { return m_clock; }
    AgentSettings &settings() { return m_settings; }
    const AgentSettings &settings() const { return m_settings; }
    const DatagramRing &ring() const { return m_ring; }
    OIDValueLookup &lookup() { return m_lookup; }

    // A line of the debug log at the agent's time, for the agent and the
    // forms it shows.
    void writeDebugLine(const QString &objectName, const QString &procedure, double checkpoint);

signals:
    // Show "1" (true) or any other value (false) took effect at a tick.
    void showRequested(bool show);
    void listenerStartedOrStopped(bool running);
    // The debug panes for the datagram being answered while IODebugShow is 1.
    void requestDumped(const QString &requestPane, const QString &decodedPane);
    // A lookup failed while IODebugShow is 1: the text of its error box. The
    // lookup goes on when the receiver returns.
    void lookupFailed(const QString &text);
    // A supervisor tick has run (while the agent is not closing); the window
    // brings its status page up to date.
    void ticked();
    // The agent is closing (its unload has begun): the window unloads its
    // tray form before the agent writes its own last debug line.
    void closing();
    // The agent closed on Close=1 (or a second start); the process ends.
    void finished();

private:
    void RequestShowHide(bool hide);
    QString causeText(ListenerCause cause) const;
    // Closes the listener, logged with the cause when it was open.
    void closeListener(const QString &cause);
    bool SendResponse(int index, const QByteArray &answer, const DatagramRing::Slot &to);
    void watchdogTick(int index);
    void responderSendComplete(int index);

    AgentSettings m_settings;
    platform::Clock &m_clock;
    OIDValueLookup m_lookup;
    std::unique_ptr<QLockFile> m_instanceLock;
    platform::UdpSocketControl *m_listener;
    DatagramRing m_ring;
    QList<platform::UdpSocketControl *> m_responders;
    QList<QTimer *> m_watchdogs;
    QList<qint16> m_watchdogTicks;
    QTimer m_supervisor; // Timer1
    QTimer m_autoStart; // Timer2
    qint16 m_autoServiceValue = 0;
    // The control file's Service key as the last tick read it.
    qint16 m_serviceKey = 0;
    bool m_unloaded = false;
    // A start of the listener waits for its bind while events go on; a tick
    // meanwhile must not start a second one.
    bool m_listenerStarting = false;
    // Requests dropped because every slot was waiting, since the last tick.
    qint64 m_droppedWhileFull = 0;
    std::function<QString()> m_addressSource;
    QString m_localAddress;
    LastArrival m_lastArrival;
};

} // namespace marlowin
