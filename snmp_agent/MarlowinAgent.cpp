/*
 * Answers SNMP requests over UDP and takes its orders from the control file. Arriving datagrams
 * are filtered and stored in the ring; the supervisor tick takes one out, builds its answer and
 * sends it through a closed responder socket. The same tick reads the Show, Close and Service
 * keys, acts on them and writes the real state back. start() has to succeed first, since it starts
 * the supervisor and creates the responders. The wait for the listener's bind lets other events
 * run, so m_listenerStarting guards against a second opening inside it.
 */
#include "snmp_agent/MarlowinAgent.h"

#include "platform/Clock.h"
#include "platform/SocketControl.h"
#include "platform/YieldingWait.h"
#include "snmp_agent/AgentControlFile.h"
#include "snmp_agent/AgentLogging.h"
#include "snmp_agent/mRWINI.h"
#include "snmp_codec/mGeneralConvertion.h"
#include "snmp_codec/mSNMPFunctions.h"
#include "platform/TextFormats.h"
#include "platform/TextChecks.h"

#include <QElapsedTimer>
#include <QNetworkInterface>

namespace marlowin {

namespace {

const QString FormName = QStringLiteral("FormMarlowin");
// How long a start waits for the listener to report its bind.
constexpr int ListenerBindWaitMs = 2000;

// The address the PC is reached at: its first IPv4 address that is not
// loopback, or loopback on a machine without one.
QString pcAddress()
{
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    }
    return QStringLiteral("127.0.0.1");
}

} // namespace

MarlowinAgent::MarlowinAgent(const QString &programFolder, platform::Clock &clock, QObject *parent)
    : QObject(parent)
    , m_settings(AgentSettings::forProgramFolder(programFolder))
    , m_clock(clock)
    , m_lookup(m_settings)
    , m_listener(new platform::UdpSocketControl(this))
    , m_addressSource(&pcAddress)
    , m_localAddress(pcAddress())
{
    // The switch is tested at each failure, so a change read by a tick takes effect at once.
    m_lookup.setFailureReport([this](const QString &text) {
        if (m_settings.IODebugShow == 1)
            emit lookupFailed(text);
    });
    connect(m_listener, &platform::UdpSocketControl::datagramArrival, this, &MarlowinAgent::DatagramArrival);
    connect(m_listener, &platform::UdpSocketControl::errorOccurred, this,
            [this] { writeDebugLine(FormName, QStringLiteral("SckMarlowin_Error"), 3.1); });
    connect(&m_supervisor, &QTimer::timeout, this, &MarlowinAgent::supervisorTick);
    // One count a second, which makes AutoService a number of seconds.
    m_autoStart.setInterval(1000);
    connect(&m_autoStart, &QTimer::timeout, this, &MarlowinAgent::autoStartTick);
}

MarlowinAgent::~MarlowinAgent() = default;

void MarlowinAgent::writeDebugLine(const QString &objectName, const QString &procedure, double checkpoint)
{
    // The namespace is needed: the member of the same name hides the free function.
    marlowin::writeDebugLine(m_settings, m_clock.now(), objectName, procedure, checkpoint);
}

bool MarlowinAgent::start()
{
    // Read before the lock is tried, because writeDebugLine needs the log switch on both paths
    // below.
    readStartSettings(m_settings);

    m_instanceLock = std::make_unique<QLockFile>(m_settings.programFolder + QStringLiteral("/Marlowin.lock"));
    // With 0 the lock never goes stale by age. The agent holds it for its whole run, and under
    // Qt's default of 30 seconds a second agent could take it over.
    m_instanceLock->setStaleLockTime(0);
    if (!m_instanceLock->tryLock(0)) {
        qCInfo(lcAgent) << "another agent runs from" << m_settings.programFolder << "; this one ends";
        writeDebugLine(FormName, QStringLiteral("Unload"), 1.2);
        m_instanceLock.reset();
        return false;
    }
    writeDebugLine(FormName, QStringLiteral("Load"), 1.1);

    // 2 is neither of the states a tick stores, so the first tick reports Show whether it is 0 or
    // 1.
    m_settings.LastShowState = 2;
    LoadAgentSettings(m_settings, localAddress());
    // ResTimeout is at least 1 after readStartSettings. Reloading the settings does not read it
    // again, so the tick keeps this interval.
    m_supervisor.setInterval(m_settings.ResTimeout);
    m_supervisor.start();
    CreateResponderPool(ResponderTopIndex);
    return true;
}

void MarlowinAgent::supervisorTick()
{
    if (m_settings.AgentClosing)
        return;

    m_settings.EnableTest =
        readControlNumber(m_settings, control::Application::Section, control::Application::EnableTest);

    // Takes at most one waiting request, the oldest; the others stay queued for later ticks.
    answerNextQueued();
    if (m_droppedWhileFull > 0) {
        qCWarning(lcAgent) << m_droppedWhileFull
                           << "requests were dropped since the last tick: all datagram slots wait to be answered";
        m_droppedWhileFull = 0;
    }

    const qint16 show = readControlNumber(m_settings, control::Application::Section, control::Application::Show);
    if (show != m_settings.LastShowState) {
        // Only 1 means visible. A Show of 5 hides the window, stores 0 and writes "0" back, so the
        // next tick sees no change.
        const bool visible = show == 1;
        emit showRequested(visible);
        m_settings.LastShowState = visible ? 1 : 0;
        RequestShowHide(!visible);
    }

    m_settings.IODebugShow =
        readControlNumber(m_settings, control::Debug::Section, control::Debug::IODebugShow) == 1 ? 1 : 0;

    const qint16 close = readControlNumber(m_settings, control::Application::Section, control::Application::Close);
    if (close == 1) {
        writeApplicationKey(m_settings, control::Application::Show, QStringLiteral("0"));
        // The rest of this tick still runs after the unload, to emit ticked and queue finished.
        unload();
    } else if (close == 0) {
        // Reached only when Close is 0; with any other value than 0 or 1 the Service key is not
        // looked at.
        const qint16 service =
            readControlNumber(m_settings, control::Application::Section, control::Application::Service);
        m_serviceKey = service;
        // Compares what is asked with what is so. A Service of 2 differs from both states, takes
        // the stop branch and is written back as 0.
        if (service != m_settings.ListenerRunning && !m_listenerStarting) {
            if (service == 1) {
                // Loaded before each start, so that a changed port or community takes effect with
                // it.
                LoadAgentSettings(m_settings, localAddress());
                bool ok = false;
                const uint port = m_settings.AgentPort.trimmed().toUInt(&ok);
                // The limit matters because the port is later cast to 16 bits: 70000 would turn
                // into 4464.
                if (ok && port <= 65535) {
                    StartStopListener(port, 0, true);
                } else {
                    qCWarning(lcAgent).noquote()
                        << "the SNMP port" << platform::logQuoted(m_settings.AgentPort) << "is no port number";
                    // Goes through the stop path to set Service back to "0"; left at 1, it would
                    // bring the same failure at each tick.
                    StartStopListener(0, 0, false);
                }
            } else {
                StartStopListener(0, 0, false);
            }
        }
        m_autoServiceValue =
            readControlNumber(m_settings, control::Application::Section, control::Application::AutoService);
        // Holds again whenever the listener is stopped while AutoService is positive, so a stopped
        // listener is asked for anew after that many seconds.
        if (m_autoServiceValue > 0 && !m_settings.ListenerRunning && m_settings.autoStartCount == 0
            && !m_autoStart.isActive())
            m_autoStart.start();
    }

    // The key is compared first, so that the file is written only when the status has changed.
    const int status = m_settings.AgentClosing ? 0 : listenerState();
    if (readControlNumber(m_settings, control::Application::Section, control::Application::Status) != status)
        writeApplicationKey(m_settings, control::Application::Status, QString::number(status));

    if (!m_settings.AgentClosing) {
        // Asked again at each tick, since the machine's address can change while the agent runs.
        m_localAddress = m_addressSource();
        if (readControlKey(m_settings, control::Application::Section, control::Application::ServerIP) != m_localAddress)
            writeApplicationKey(m_settings, control::Application::ServerIP, m_localAddress);
    }

    emit ticked();
    // Queued, so that finished is delivered only after this handler has returned and its receiver
    // may end the agent.
    if (m_unloaded)
        QMetaObject::invokeMethod(this, &MarlowinAgent::finished, Qt::QueuedConnection);
}

void MarlowinAgent::answerNextQueued()
{
    if (m_ring.hasQueued())
        ProcessQueuedDatagram(m_ring.takeFirst());
}

void MarlowinAgent::autoStartTick()
{
    if (m_settings.AgentClosing)
        return;
    ++m_settings.autoStartCount;
    // A count compared only for equality would run on for ever once
    // AutoService is lowered beneath it.
    if (m_autoServiceValue <= 0 || m_settings.autoStartCount >= m_autoServiceValue) {
        // Only the key is written; the next supervisor tick opens the listener. With AutoService 5
        // that happens at the fifth count. A listener opened in the meantime, or AutoService back
        // at 0, just ends the counting.
        if (m_autoServiceValue > 0 && !m_settings.ListenerRunning)
            writeApplicationKey(m_settings, control::Application::Service, QStringLiteral("1"));
        m_settings.autoStartCount = 0;
        m_autoStart.stop();
    }
}

void MarlowinAgent::RequestShowHide(bool hide)
{
    if (m_settings.AgentClosing)
        return;
    // Writes the wish only. The supervisor tick compares the key with LastShowState and emits
    // showRequested when they differ.
    writeApplicationKey(m_settings, control::Application::Show, hide ? QStringLiteral("0") : QStringLiteral("1"));
}

QString MarlowinAgent::causeText(ListenerCause cause) const
{
    switch (cause) {
    case ListenerCause::ControlFile:
        return QStringLiteral("Service is %1 in the control file").arg(m_serviceKey);
    case ListenerCause::Window:
        return QStringLiteral("asked in the agent's window");
    }
    return {};
}

void MarlowinAgent::closeListener(const QString &cause)
{
    // The service asks for a restart (a new port or community) by writing
    // Service 0 for a moment; without this line the restart would read as
    // a second opening of the listener.
    if (m_listener->state() == platform::SocketOpen)
        qCInfo(lcAgent).noquote()
            << QStringLiteral("SNMP listener on UDP port %1 closed (%2)").arg(m_listener->localPort()).arg(cause);
    // Closes in whatever state the socket is, though only an open one is logged.
    m_listener->close();
}

// Closes the listener, opens it again if asked, and then writes Service and Status by the outcome,
// not by the request.
void MarlowinAgent::StartStopListener(quint32 localPort, quint32 remotePort, bool startFlag, ListenerCause cause)
{
    // Called again from inside the bind wait (a tick, a click), it would
    // close the listener being opened and open another.
    if (m_listenerStarting)
        return;
    closeListener(startFlag ? QStringLiteral("to open it again; %1").arg(causeText(cause)) : causeText(cause));
    bool running = false;
    if (startFlag) {
        m_listener->setRemotePort(quint16(remotePort));
        m_listenerStarting = true;
        m_listener->open(quint16(localPort));
        QElapsedTimer waited;
        waited.start();
        // Looks at the state about every 10 ms while events go on, and stops at success, at an
        // error or after 2 seconds.
        while (m_listener->state() != platform::SocketOpen && m_listener->state() != platform::SocketError
               && waited.elapsed() < ListenerBindWaitMs)
            platform::yieldingWait(10);
        m_listenerStarting = false;
        running = m_listener->state() == platform::SocketOpen;
        if (!running) {
            // The agent goes on with the listener stopped; the next Service
            // "1" tries again.
            qCWarning(lcAgent) << "the SNMP listener could not bind UDP port" << localPort
                               << "(taken, or port 161 without root or CAP_NET_BIND_SERVICE)";
            m_listener->close();
        }
    }
    if (running) {
        // Requests still waiting from before the start are given up.
        m_ring.clearQueue();
        m_settings.ListenerRunning = 1;
        // A start from the window may find Service at 0. Without this line the next tick would see
        // 0 against a running listener and close it.
        writeApplicationKey(m_settings, control::Application::Service, QStringLiteral("1"));
        writeApplicationKey(m_settings, control::Application::Status, QString::number(m_listener->state()));
        qCInfo(lcAgent).noquote() << QStringLiteral("SNMP listener open on UDP port %1 (%2)")
                                         .arg(m_listener->localPort())
                                         .arg(causeText(cause));
    } else {
        m_listener->close();
        m_settings.ListenerRunning = 0;
        // Makes the key agree with ListenerRunning, so a failed bind is not tried again at each
        // tick but waits for a new "1".
        writeApplicationKey(m_settings, control::Application::Service, QStringLiteral("0"));
        writeApplicationKey(m_settings, control::Application::Status, QStringLiteral("0"));
    }
    writeApplicationKey(m_settings, control::Application::ServerIP, localAddress());
    emit listenerStartedOrStopped(running);
}

// Builds topIndex + 1 responders, so a top index of 9 makes ten. The three lists run in parallel:
// one index names a socket, its watchdog and its tick count, and the timer's lambda carries it.
void MarlowinAgent::CreateResponderPool(qint16 topIndex)
{
    qDeleteAll(m_responders);
    qDeleteAll(m_watchdogs);
    m_responders.clear();
    m_watchdogs.clear();
    m_watchdogTicks.clear();
    for (int i = 0; i <= topIndex; ++i) {
        auto *responder = new platform::UdpSocketControl(this);
        auto *watchdog = new QTimer(this);
        watchdog->setInterval(1000);
        connect(watchdog, &QTimer::timeout, this, [this, i] { watchdogTick(i); });
        m_responders.append(responder);
        m_watchdogs.append(watchdog);
        m_watchdogTicks.append(0);
    }
}

void MarlowinAgent::DatagramArrival(const QByteArray &bytes, const QHostAddress &sender, quint16 senderPort)
{
    // A datagram that would go unanswered anyway never takes a slot, so junk
    // cannot keep a manager's request waiting; it leaves no trace in the
    // debug panes either.
    if (!isAnswerableRequest(bytes, m_settings.AgentCommunity, m_settings.RequestFlags))
        return;
    // Kept for requests that pass the filter, including those the full ring then drops.
    m_lastArrival = {sender.toString(), senderPort, bytes.size()};
    // A flood would write a line a datagram; the tick reports the count.
    if (!m_ring.store(bytes, sender, senderPort))
        ++m_droppedWhileFull;
}

void MarlowinAgent::ProcessQueuedDatagram(int slot)
{
    if (slot < 0 || slot >= DatagramRing::SlotCount)
        return;
    // A reference into the ring, not a copy. The number has already left the queue, so this relies
    // on no datagram being stored until the answer is sent.
    const DatagramRing::Slot &s = m_ring.slot(slot);
    // Dumped before the answer is built, so a request that gets none is shown too.
    if (m_settings.IODebugShow == 1) {
        emit requestDumped(platform::stampText(m_clock.now()) + QStringLiteral(":>  Request Bytes =")
                               + QString::number(s.bytes.size()) + QStringLiteral("\r\n")
                               + HexDump(BytesToByteNotation(s.bytes)),
                           DecodeSNMPMessage(s.bytes, false, m_settings.VersionFlags));
    }
    const QByteArray answer = ProcessSNMPRequest(
        s.bytes, m_settings.AgentCommunity, m_settings.RequestFlags,
        [this](const QString &oid, const QString &type) { return m_lookup.LookupOIDValue(oid, type); });
    if (answer.isEmpty())
        return;
    for (int i = 0; i < m_responders.size(); ++i) {
        // A closed socket is a free one; the first found is used.
        if (m_responders[i]->state() == platform::SocketClosed) {
            SendResponse(i, answer, s);
            return;
        }
    }
    qCDebug(lcAgent) << "every responder is busy; the answer to" << s.sender << "is dropped";
}

bool MarlowinAgent::SendResponse(int index, const QByteArray &answer, const DatagramRing::Slot &to)
{
    platform::UdpSocketControl *responder = m_responders[index];
    responder->setRemotePort(to.senderPort);
    responder->setRemoteHost(to.sender.toString());
    m_watchdogTicks[index] = 0;
    m_watchdogs[index]->setInterval(m_settings.ResTimeout);
    // Started before the send, so that a responder whose send fails still has something to close
    // it.
    m_watchdogs[index]->start();
    // The answer leaves from the responder's own port, which the system
    // picks when it opens.
    responder->open(0);
    // On failure the socket stays open with its watchdog running; watchdogTick closes it and so
    // frees it.
    if (!responder->sendData(answer))
        return false;
    // A datagram is handed to the system whole or not at all, so the send is
    // complete as soon as it returns.
    responderSendComplete(index);
    return true;
}

void MarlowinAgent::responderSendComplete(int index)
{
    m_watchdogTicks[index] = 0;
    m_watchdogs[index]->setInterval(m_settings.ResTimeout);
    m_watchdogs[index]->stop();
    // Being closed is what marks the responder as free for ProcessQueuedDatagram.
    m_responders[index]->close();
}

void MarlowinAgent::watchdogTick(int index)
{
    ++m_watchdogTicks[index];
    // True at the fifth tick, so with a ResTimeout of 1000 a stuck responder is freed after about
    // 5 seconds.
    if (m_watchdogTicks[index] > 4) {
        m_responders[index]->close();
        m_watchdogs[index]->stop();
    }
}

void MarlowinAgent::unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    // Set before the listener closes and closing is emitted, so that the tick handlers and
    // RequestShowHide return early from here on.
    m_settings.AgentClosing = true;
    m_autoStart.stop();
    m_supervisor.stop();
    closeListener(QStringLiteral("the agent closes"));
    for (QTimer *watchdog : m_watchdogs)
        watchdog->stop();
    // Written here because the stopped supervisor no longer updates the key.
    writeApplicationKey(m_settings, control::Application::Status, QStringLiteral("0"));
    emit closing();
    writeDebugLine(FormName, QStringLiteral("Unload"), 1.2);
}

int MarlowinAgent::listenerState() const { return m_listener->state(); }

quint16 MarlowinAgent::listenerPort() const { return m_listener->localPort(); }

void MarlowinAgent::setAddressSource(std::function<QString()> source)
{
    // An empty function brings back pcAddress, so m_addressSource can be called without a test.
    m_addressSource = source ? std::move(source) : std::function<QString()>(&pcAddress);
    m_localAddress = m_addressSource();
}

int MarlowinAgent::responderState(int index) const
{
    // An index outside the pool counts as closed, as any index does before start() has created it.
    return index >= 0 && index < m_responders.size() ? m_responders[index]->state() : platform::SocketClosed;
}

} // namespace marlowin
