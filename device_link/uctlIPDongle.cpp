#include "device_link/uctlIPDongle.h"
#include "device_link/DeviceLinkLogging.h"

#include "device_link/DongleItems.h"
#include "device_link/StartupReads.h"
#include "device_link/mConvertion.h"
#include "device_link/mPDUCmd.h"
#include "device_link/mGlobalVariablePDU.h"
#include "device_link/mTimeCount.h"
#include "platform/TextChecks.h"

namespace corvantis {

namespace {

// Nominal milliseconds of the connect and query waits. Each tick counts
// CountdownStep off, whatever the timer's real interval, so a wait lasts
// eight ticks.
constexpr qint32 CountdownStart = 3000;
constexpr qint32 CountdownStep = 400;
constexpr qint32 MaxTcpTries = 3;
constexpr qint32 MaxUdpOpens = 3; // one more opening gives up
constexpr qint32 RepliesExpected = 3;
// Settling time around opening a socket; yields to pending events.
constexpr int SocketSettleMs = 10;
// A command is sent this often before it is given up.
constexpr qint32 MaxSends = 3;

bool isInternal(const DongleRequestItem &item) { return item.idPart == QLatin1String(InternalRequestId); }

// Whether the command may change what the PDU reports. A word outside the
// table counts as a change.
bool changesPDU(const QString &commandWord)
{
    const PDUCommand *command = toFindPDUCommand(commandWord);
    return !command || !command->readOnly;
}

// The configuration sequence, in ticks of its own timer: close the command
// link, take a slot and open the UDP socket, the packets one a tick, close
// both sockets, then leave the dongle this long to restart before the link
// connects again.
constexpr qint16 ConfigFirstPacketStep = 2;
constexpr qint16 ConfigWriteCloseStep = 6; // after clrCfgBuf, block 1, block 2, reset
constexpr qint16 ConfigRestartCloseStep = 3; // after reset
constexpr qint16 DongleRestartTicks = 24;

} // namespace

uctlIPDongle::uctlIPDongle(QObject *parent)
    : QObject(parent)
{
    tmr_TCP.setInterval(DefaultTickInterval);
    tmr_IPDongleConfig.setInterval(DefaultTickInterval);
    connect(&tmr_TCP, &QTimer::timeout, this, &uctlIPDongle::tcpTick);
    connect(&tmr_IPDongleConfig, &QTimer::timeout, this, &uctlIPDongle::configTick);

    connect(&wsk_TCP, &platform::TcpSocketControl::errorOccurred, this, &uctlIPDongle::tcpError);
    connect(&wsk_TCP, &platform::TcpSocketControl::dataArrival, this, &uctlIPDongle::tcpDataArrival);
    connect(&wsk_UDP, &platform::UdpSocketControl::errorOccurred, this, &uctlIPDongle::udpError);
    connect(&wsk_UDP, &platform::UdpSocketControl::datagramArrival, this, &uctlIPDongle::udpDatagram);
}

uctlIPDongle::~uctlIPDongle()
{
    // A link destroyed in set-up or in a configuration sequence must not keep
    // its slot from the others.
    releaseSlot();
    releaseConfigSlot();
}

void uctlIPDongle::setTickInterval(int ms)
{
    tmr_TCP.setInterval(ms);
    tmr_IPDongleConfig.setInterval(ms);
}

int uctlIPDongle::tickInterval() const { return tmr_TCP.interval(); }

QString uctlIPDongle::ConnectionIndex() const { return QString::number(m_ConnectionIndex); }

void uctlIPDongle::setConnectionIndex(const QString &text) { m_ConnectionIndex = text.trimmed().toInt(); }

void uctlIPDongle::setMainController(bool value)
{
    if (!value)
        tmr_TCP.stop();
    else if (!tmr_TCP.isActive())
        tmr_TCP.start();
}

void uctlIPDongle::toTerminateConnection(bool value) { Terminated = value; }

void uctlIPDongle::releaseSlot()
{
    if (SettingUp) {
        --ConnectingCount;
        SettingUp = false;
    }
}

// Back to a link that has never connected: no counts, no slot, nothing
// verified, empty queues. A restart follows a change of address, password
// or configuration, so every PDU of the group is read again on the next
// connection.
void uctlIPDongle::forgetConnection()
{
    QStringList dropped;
    for (const QString &item : std::as_const(lbx_UserRequest))
        dropped << takeDropped(item);
    Countdown = 0;
    UdpOpens = 0;
    TcpTries = 0;
    ReplyCount = 0;
    releaseSlot();
    Established = false;
    Verified = false;
    JustVerified = false;
    StartupQueued = false;
    lbx_DeviceLoop.clear();
    lbx_UserRequest.clear();
    MergedReads.clear();
    reportDropped(dropped);
}

namespace {

// The request items that end with the item: the item itself unless it is an
// internal one, and each copy merged into it.
QStringList endingItems(const QString &item, const QStringList &mergedIdParts)
{
    const DongleRequestItem fields = DongleRequestItem::fromText(item);
    QStringList items;
    if (!isInternal(fields))
        items << item;
    for (const QString &idPart : mergedIdParts)
        items << idPart + DongleItemSeparator + fields.commandPart();
    return items;
}

} // namespace

// The request items that end with the item leaving the queue unsent.
QStringList uctlIPDongle::takeDropped(const QString &item) { return endingItems(item, MergedReads.take(item)); }

// The command outstanding, taken off the link so that it is neither resent
// nor given up; the request items that end with it.
QStringList uctlIPDongle::takeOutstanding()
{
    QStringList dropped;
    if (SendCount != 0 && !ServedItem.isEmpty())
        dropped = endingItems(ServedItem, m_MergedIdx);
    SendCount = 0;
    LastDelay = 0;
    CurrentFrame.clear();
    InFlight = PDUCommandInFlight{};
    ServedItem.clear();
    m_MergedIdx.clear();
    return dropped;
}

// The service ends them as it ends a given-up command; without the report
// their process rows would show them in progress until the service restarts.
void uctlIPDongle::reportDropped(const QStringList &items, bool sent)
{
    if (!items.isEmpty())
        emit EventRequestsDropped(items, sent);
}

// Nothing that leads to the group's dongle stays open, and the command sent
// to it is over: neither a resend nor an answer can reach another group.
void uctlIPDongle::leaveGroup()
{
    wsk_TCP.close();
    wsk_UDP.close();
    reportDropped(takeOutstanding(), true);
}

// A configuration write, restart or factory reset is built from the stored
// replies: sent to another dongle, it would carry the last one's
// identification, MAC address and network settings. Until the dongle the
// link now leads to has been read, such a request finds no reply.
void uctlIPDongle::forgetDongle()
{
    MainReply.clear();
    SecondReply.clear();
    m_DongleConfig = DongleConfig{};
    ReadProps = IPDongleProperties{};
    m_props = IPDongleProperties{};
    WrittenChange = DongleConfigChange{};
    RequestedChange = DongleConfigChange{};
}

void uctlIPDongle::toFreeIPDongle()
{
    // Nothing here yields: the group's items are ended while ConnectionIndex
    // still names the group, and no tick of the link runs in between.
    toHaltIPDongle();
    leaveGroup();
    forgetConnection();
    // Enabled again, the group may lead to another dongle.
    forgetDongle();
}

void uctlIPDongle::toStartIPDongle(const QString &vIP, qint32 vPort, const QString &vPassword, bool vLost)
{
    ++LinkRun;
    abandonConfigSequence("the link was started again");
    if (m_ConnectionIndex != ServedGroup) {
        // A control that served another group takes nothing of it along: a
        // socket still connected to that group's dongle, or a command to
        // resend there.
        leaveGroup();
        ServedGroup = m_ConnectionIndex;
        forgetDongle();
    } else if (vIP != DongleAddress) {
        // The group's own command is resent at the new address; the last
        // dongle's replies serve no other dongle.
        forgetDongle();
    }
    DongleAddress = vIP;
    DonglePortText = QString::number(vPort);
    ExpectedDigest = vPassword;

    Terminated = vLost;
    // ConfigOperation and ConfigStep were cleared when the sequence was
    // dropped above; a request made while that was reported stands.
    forgetConnection();

    if (!tmr_TCP.isActive())
        tmr_TCP.start();
}

void uctlIPDongle::toStopIPDongle()
{
    toHaltIPDongle();
    while (wsk_TCP.state() != platform::SocketClosed || wsk_UDP.state() != platform::SocketClosed) {
        wsk_TCP.close();
        wsk_UDP.close();
        toDelayMS(0);
    }
}

void uctlIPDongle::toHaltIPDongle()
{
    ++LinkRun;
    tmr_TCP.stop();
    tmr_IPDongleConfig.stop();
    // A stopped link no longer sets up, so its slot goes back to the others;
    // and when it is started again its PDUs are read again. A configuration
    // sequence is over too: resumed later without its clearing command or
    // its socket, it could only send part of a write.
    releaseSlot();
    abandonConfigSequence("the link was stopped");
    StartupQueued = false;
}

// The wait before a socket opens yields, and the link may be halted (its
// group disabled, the link stopped) or started inside it. A socket opened
// after a halt would stay open towards the last dongle until the link is next
// started, and after a start the new run opens its own: either way the
// waiting step opens nothing.
void uctlIPDongle::ConnectTCP()
{
    const quint32 run = LinkRun;
    wsk_TCP.close();
    toDelayMS(SocketSettleMs);
    if (run != LinkRun)
        return;
    wsk_TCP.setRemoteHost(DongleAddress);
    wsk_TCP.setRemotePort(quint16(DonglePortText.toUInt()));
    wsk_TCP.connectToRemote();
    toDelayMS(SocketSettleMs);
}

void uctlIPDongle::OpenUDP()
{
    const quint32 run = LinkRun;
    wsk_UDP.close();
    toDelayMS(SocketSettleMs);
    if (run != LinkRun)
        return;
    wsk_UDP.setRemoteHost(DongleAddress);
    wsk_UDP.setRemotePort(IPDongleConfigPort);
    wsk_UDP.open();
    toDelayMS(SocketSettleMs);
}

void uctlIPDongle::giveUp()
{
    releaseSlot();
    Terminated = true;
}

void uctlIPDongle::tcpTick()
{
    tmr_TCP.stop();

    if (Terminated) {
        forgetConnection();
        emit EventUpdateStatus(0);
    } else if (ConfigOperation != 0) {
        if (!tmr_IPDongleConfig.isActive())
            tmr_IPDongleConfig.start();
    } else if (!SettingUp && !Established) {
        if (ConnectingCount < MaxConnectingCount) {
            SettingUp = true;
            Established = false;
            ++ConnectingCount;
            emit EventUpdateStatus(2);
        }
    } else if (wsk_TCP.state() != platform::SocketConnected) {
        Verified = false;
        JustVerified = false;
        if (Countdown > 0) {
            Countdown -= CountdownStep;
        } else if (TcpTries < MaxTcpTries) {
            ++TcpTries;
            Countdown = CountdownStart;
            ConnectTCP();
        } else {
            giveUp();
        }
    } else if (Verified) {
        TcpTries = 0;
        UdpOpens = 0;
        if (JustVerified) {
            JustVerified = false;
            Established = true;
            releaseSlot();
        }
        if (ServiceStarted) {
            if (!StartupQueued) {
                StartupQueued = true;
                queueStartupReads();
            }
            DispatchCommand();
        }
    } else if (wsk_UDP.state() != platform::SocketOpen) {
        if (UdpOpens > MaxUdpOpens) {
            giveUp();
        } else {
            ++UdpOpens;
            OpenUDP();
        }
    } else if (!QuerySent) {
        QuerySent = true;
        Countdown = CountdownStart;
        SendIPDongleQuery();
    } else if (Countdown > 0) {
        Countdown -= CountdownStep;
        if (ReplyCount == RepliesExpected) {
            // The replies just read show what the writes carried out have
            // left in the dongle, and the next write is made of them.
            ReadProps = PublishDongleConfig(m_DongleConfig);
            WrittenChange = DongleConfigChange{};
            showChanges();
            if (m_props.IPDonglePassword == ExpectedDigest) {
                wsk_UDP.close();
                Verified = true;
                JustVerified = true;
                emit EventUpdateStatus(1);
                emit EventIPDongleConnected();
            }
        }
    } else {
        QuerySent = false;
        wsk_UDP.close();
    }

    emit EventProcessCompleted();
}

void uctlIPDongle::queueStartupReads()
{
    if (m_ConnectionIndex < 0 || m_ConnectionIndex >= GroupCount) {
        qCWarning(lcLinkControl) << "link serves no group: index" << m_ConnectionIndex;
        return;
    }
    lbx_UserRequest << toStartupReads(IPDongleTable[m_ConnectionIndex]);
}

bool uctlIPDongle::toAddRequest(const QString &VAL, qint16 idx)
{
    const DongleRequestItem item = DongleRequestItem::fromText(VAL);
    if (toBuildPDUCmd(item.commandWord, item.pduIndex, item.outletField, item.parameter, 0).isEmpty()) {
        qCWarning(lcLinkControl).noquote()
            << "link" << m_ConnectionIndex << "refused the command" << platform::logQuoted(item.commandPart()) << "of"
            << platform::logQuoted(item.idPart) << "as its frame cannot be built";
        return false;
    }

    const qsizetype at = idx >= 0 && idx <= lbx_UserRequest.size() ? idx : lbx_UserRequest.size();

    // A read queued again and again (a request that repeats a group's status
    // read hundreds of times) would hold the group's commands behind it for
    // as many answers; one answer serves all the copies. But an answer read
    // before a change of the PDU cannot serve a read asked after it (a front
    // end that refreshes after a switch would show the old state), so the
    // search looks back from where the read would stand no further than the
    // last change of its PDU. Only requests' copies merge: the service's own
    // reads may be dropped unsent.
    if (!changesPDU(item.commandWord) && !isInternal(item)) {
        const QString commandPart = item.commandPart();
        for (qsizetype i = at - 1; i >= 0; --i) {
            const QString &waiting = lbx_UserRequest.at(i);
            const DongleRequestItem other = DongleRequestItem::fromText(waiting);
            if (other.pduIndex == item.pduIndex && changesPDU(other.commandWord))
                break;
            if (other.commandPart() == commandPart && !isInternal(other)) {
                MergedReads[waiting] << item.idPart;
                return true;
            }
        }
    }

    lbx_UserRequest.insert(at, VAL);
    return true;
}

void uctlIPDongle::toAddLoop(const QString &VAL, qint16 idx)
{
    Q_UNUSED(idx)
    if (!lbx_DeviceLoop.contains(VAL))
        lbx_DeviceLoop.append(VAL);
}

bool uctlIPDongle::pduNotAnswering(const QString &pduIndex) const
{
    bool ok = false;
    const int p = pduIndex.toInt(&ok);
    if (!ok || p < 0 || p >= PDUCount || m_ConnectionIndex < 0 || m_ConnectionIndex >= GroupCount)
        return false;
    return IPDongleTable[m_ConnectionIndex].PDUs[p].NotAnswering == QLatin1String("1");
}

// One command per tick: the unanswered command again, or the next item. When
// both lists hold items, requests and polls take turns, so that a long run of
// web requests or start-up reads never holds up the status polls.
void uctlIPDongle::DispatchCommand()
{
    if (SendCount != 0) {
        if (SendCount < MaxSends) {
            // A resend does not wait: the delay belongs to the next command.
            ++SendCount;
            sendCurrentFrame();
        } else {
            SendCount = 0;
            LastDelay = 0;
            m_PDUData.clear();
            emit EventReturnPDUData();
        }
        return;
    }

    const bool served = (!LoopTurn && !lbx_UserRequest.isEmpty()) ? takeRequest() : takePoll();
    if (!served)
        return;

    LastDelay = CurrentFrame.left(4).toInt();
    ++SendCount;
    sendCurrentFrame();
}

void uctlIPDongle::waitLastDelay()
{
    // A frame without a delay lets the next one go at once. Yielding for no
    // wait would run a pass of the event loop inside every tick; whatever is
    // pending runs as soon as the tick returns, a few microseconds later.
    if (LastDelay > 0)
        toDelayMS(LastDelay);
}

bool uctlIPDongle::takeRequest()
{
    // The previous command's delay runs from here; the wait yields, so items
    // may come and go meanwhile and the lists are read only after it.
    waitLastDelay();
    if (!lbx_DeviceLoop.isEmpty())
        LoopTurn = true;
    if (lbx_UserRequest.isEmpty())
        return false;

    QString taken = lbx_UserRequest.takeFirst();
    DongleRequestItem item = DongleRequestItem::fromText(taken);
    if (isInternal(item)) {
        // A PDU that has stopped answering is spared the service's own reads;
        // what follows a dropped read in the queue is judged by its own PDU.
        QStringList dropped;
        while (pduNotAnswering(item.pduIndex)) {
            dropped << takeDropped(taken);
            if (lbx_UserRequest.isEmpty()) {
                LoopTurn = false;
                reportDropped(dropped);
                return false;
            }
            taken = lbx_UserRequest.takeFirst();
            item = DongleRequestItem::fromText(taken);
        }
        reportDropped(dropped);
    }
    m_MergedIdx = MergedReads.take(taken);
    ServedItem = taken;

    prepareFrame(item.commandWord, item.pduIndex, item.outletField, item.parameter);
    m_RequestIdx = item.idPart;
    m_CommandWord = item.commandWord;
    m_DeviceIdx = item.pduIndex;
    m_OutletIdx = item.outletField;
    return true;
}

bool uctlIPDongle::takePoll()
{
    LoopTurn = false;
    if (lbx_DeviceLoop.isEmpty())
        return false;
    waitLastDelay();
    if (lbx_DeviceLoop.isEmpty())
        return false;

    const DongleLoopItem item = DongleLoopItem::fromText(lbx_DeviceLoop.takeFirst());
    const QString &pduIndex = item.pduIndex;
    bool ok = false;
    const int p = pduIndex.toInt(&ok);
    const QString word = ok ? statusReadWord(m_ConnectionIndex, p) : QString(PDUWord("0x22P"));
    prepareFrame(word, pduIndex, QString(), QString());
    m_MergedIdx.clear();
    ServedItem.clear();
    m_RequestIdx = item.idPart;
    m_CommandWord = word;
    m_DeviceIdx = pduIndex;
    m_OutletIdx.clear();
    return true;
}

void uctlIPDongle::prepareFrame(const QString &commandWord, const QString &pduIndex, const QString &outletField,
                                const QString &parameter)
{
    // toAddRequest lets no item in whose frame cannot be built.
    CurrentFrame = toBuildPDUCmd(commandWord, pduIndex, outletField, parameter, 0);
    const PDUCommand *command = CurrentFrame.isEmpty() ? nullptr : toFindPDUCommand(commandWord);
    InFlight.pduIndex = pduIndex.toLatin1();
    InFlight.commandByte = command ? command->commandByte : -1;
}

void uctlIPDongle::sendCurrentFrame()
{
    if (wsk_TCP.state() != platform::SocketConnected || CurrentFrame.size() <= 4)
        return;
    wsk_TCP.sendData(toNotationToText(CurrentFrame.mid(4)).toLatin1());
}

void uctlIPDongle::tcpDataArrival(qint64)
{
    // Everything waiting is judged as one. The loop looks again after each
    // take, since bytes that came in while EventReturnPDUData was handled
    // raise no event of their own.
    for (;;) {
        const qint64 n = wsk_TCP.bytesAvailable();
        if (n <= 0)
            return;
        const QByteArray waiting = wsk_TCP.peekData(n);
        const PDUReplyVerdict verdict = checkPDUReply(waiting, SendCount > 0 ? InFlight : PDUCommandInFlight{});
        switch (verdict) {
        case PDUReplyVerdict::WaitForMore:
            return;
        case PDUReplyVerdict::Overflow:
            qCInfo(lcLinkControl) << "link" << m_ConnectionIndex << "dropped" << n
                                  << "bytes from the dongle and connects again";
            wsk_TCP.getData();
            releaseSlot();
            Established = false;
            wsk_TCP.close();
            return;
        case PDUReplyVerdict::Discard:
            qCDebug(lcLinkControl) << "link" << m_ConnectionIndex << "discarded" << n << "bytes:" << waiting.toHex(' ');
            wsk_TCP.getData(n);
            break;
        case PDUReplyVerdict::Accept:
            wsk_TCP.getData(n);
            SendCount = 0;
            m_PDUData = toBytesToNotation(waiting, int(n) - 1);
            m_DeviceIdx = QString::fromLatin1(waiting.mid(3, 2));
            emit EventReturnPDUData();
            break;
        }
    }
}

void uctlIPDongle::toOperateIPDongle(qint16 value, const DongleConfigChange &change)
{
    if (ConfigStep > 0) {
        // Switched or withdrawn half-way, a write would leave the dongle a
        // part of a configuration and the sequence its slot.
        qCWarning(lcLinkControl) << "link" << m_ConnectionIndex << "is configuring its dongle; request" << value
                                 << "refused";
        if (value == OperateWrite || value == OperateRestart)
            emit configOperationEnded(value, false);
        return;
    }
    if (value == OperateWrite || value == OperateRestart) {
        // Judged before anything changes, with every value the write would
        // carry: a refused request must leave nothing for a later write to
        // send.
        DongleConfigChange joined = changeToWrite();
        joined.takeFrom(change);
        const QString problem = configRequestProblem(value, joined);
        if (!problem.isEmpty()) {
            qCWarning(lcLinkControl) << "link" << m_ConnectionIndex
                                     << (value == OperateWrite ? "writes nothing into its dongle:"
                                                               : "does not restart its dongle:")
                                     << problem;
            emit configOperationEnded(value, false);
            return;
        }
        if (value == OperateWrite) {
            takeConfigChange(change);
        } else if (ConfigOperation == OperateWrite) {
            qCInfo(lcLinkControl) << "link" << m_ConnectionIndex << "restarts its dongle with the write that waits";
            return;
        }
    } else if (ConfigOperation == OperateWrite) {
        dropRequestedChange();
    }
    ConfigOperation = value;
}

QString uctlIPDongle::configRequestProblem(qint16 operation, const DongleConfigChange &change) const
{
    if (toIPDongleCommandNotation(m_DongleConfig, ResetCommandWord).isEmpty())
        return QStringLiteral("no main configuration reply has been read");
    if (operation != OperateWrite)
        return QString();
    IPDongleConfigBlocks unused;
    QString problem;
    corvantis::BuildConfigBlocks(MainReply, SecondReply, change, unused, &problem);
    return problem;
}

void uctlIPDongle::takeConfigChange(const DongleConfigChange &change)
{
    RequestedChange.takeFrom(change);
    showChanges();
}

// Everything the next write carries besides the stored replies.
DongleConfigChange uctlIPDongle::changeToWrite() const
{
    DongleConfigChange change = WrittenChange;
    change.takeFrom(RequestedChange);
    return change;
}

void uctlIPDongle::dropRequestedChange()
{
    RequestedChange = DongleConfigChange{};
    showChanges();
}

// The read properties show what the dongle is to hold, so that a later
// request is compared with that. The password never shows: the property
// stays the digest of the one the dongle reported.
void uctlIPDongle::showChanges()
{
    const auto take = [](QString &property, const std::optional<QString> &value) {
        if (value)
            property = *value;
    };
    m_props = ReadProps;
    for (const DongleConfigChange *change : {&WrittenChange, &RequestedChange}) {
        take(m_props.IPDongleDeviceName, change->IPDongleDeviceName);
        take(m_props.IPDongleLocation, change->IPDongleLocation);
        take(m_props.IPDongleDHCP, change->IPDongleDHCP);
        take(m_props.IPDongleIPaddress, change->IPDongleIPaddress);
        take(m_props.IPDongleSubnet, change->IPDongleSubnet);
        take(m_props.IPDongleGateway, change->IPDongleGateway);
        take(m_props.IPDonglePort, change->IPDonglePort);
    }
}

// The sequence runs on its own timer, independent of the poll cycle, one step
// a tick; the link's tmr_TCP ticks meanwhile only report their end. Waits in
// a step yield, and the link may be stopped or started again inside them:
// the step then ends without touching the sequence.
void uctlIPDongle::configTick()
{
    const bool write = ConfigOperation == OperateWrite;
    if (!write && ConfigOperation != OperateRestart) {
        tmr_IPDongleConfig.stop();
        ConfigOperation = 0;
        ConfigStep = 0;
        return;
    }
    const qint16 closeStep = write ? ConfigWriteCloseStep : ConfigRestartCloseStep;
    const qint16 lastStep = closeStep + DongleRestartTicks + 1;
    const quint32 run = ConfigRun;

    if (ConfigStep == 0) {
        ConfigPacketsSent = true;
        wsk_TCP.close();
        // The sequence takes a slot of its own; a link caught in set-up
        // gives its back, so that it never holds two.
        releaseSlot();
    } else if (ConfigStep == 1) {
        if (ConnectingCount >= MaxConnectingCount)
            return;
        ++ConnectingCount;
        ConfigSlotHeld = true;
        OpenUDP();
        if (run != ConfigRun)
            return;
    } else if (ConfigStep < closeStep) {
        if (!write) {
            SendResetCommand();
        } else {
            switch (ConfigStep - ConfigFirstPacketStep) {
            case 0:
                if (!BuildConfigBlocks()) {
                    endConfigSequence(false);
                    return;
                }
                SendClearConfigCommand();
                break;
            case 1:
                SendConfigBlock1();
                break;
            case 2:
                SendConfigBlock2();
                break;
            default:
                SendResetCommand();
                break;
            }
        }
    } else if (ConfigStep == closeStep) {
        while (wsk_TCP.state() != platform::SocketClosed || wsk_UDP.state() != platform::SocketClosed) {
            wsk_TCP.close();
            wsk_UDP.close();
            toDelayMS(0);
            if (run != ConfigRun)
                return;
        }
    } else if (ConfigStep >= lastStep) {
        endConfigSequence(ConfigPacketsSent);
        return;
    }
    ++ConfigStep;
}

bool uctlIPDongle::BuildConfigBlocks()
{
    // The values were checked when the write was asked for; they are checked
    // again since the stored replies may have been read again since.
    QString problem;
    if (corvantis::BuildConfigBlocks(MainReply, SecondReply, changeToWrite(), m_blocks, &problem))
        return true;
    qCWarning(lcLinkControl) << "link" << m_ConnectionIndex << "writes nothing into its dongle:" << problem;
    ConfigPacketsSent = false;
    return false;
}

void uctlIPDongle::SendClearConfigCommand()
{
    sendConfigPacket(toNotationToBytes(toIPDongleCommandNotation(m_DongleConfig, ClearConfigCommandWord)),
                     ClearConfigCommandWord);
}

void uctlIPDongle::SendConfigBlock1() { sendConfigPacket(m_blocks.ConfigBlock1, "configuration block 1"); }

void uctlIPDongle::SendConfigBlock2() { sendConfigPacket(m_blocks.ConfigBlock2, "configuration block 2"); }

void uctlIPDongle::SendResetCommand()
{
    sendConfigPacket(toNotationToBytes(toIPDongleCommandNotation(m_DongleConfig, ResetCommandWord)), ResetCommandWord);
}

void uctlIPDongle::sendConfigPacket(const QByteArray &packet, const char *what)
{
    // Once a packet of a write is missing, the rest stays back too: a reset
    // after a lost block could have the dongle take half a configuration.
    if (!ConfigPacketsSent)
        return;
    if (wsk_UDP.state() == platform::SocketOpen && wsk_UDP.sendData(packet))
        return;
    ConfigPacketsSent = false;
    qCWarning(lcLinkControl) << "link" << m_ConnectionIndex << "could not send" << what << "to its dongle";
}

void uctlIPDongle::releaseConfigSlot()
{
    if (ConfigSlotHeld) {
        --ConnectingCount;
        ConfigSlotHeld = false;
    }
}

void uctlIPDongle::endConfigSequence(bool done)
{
    tmr_IPDongleConfig.stop();
    const qint16 operation = ConfigOperation;
    ConfigOperation = 0;
    ConfigStep = 0;
    ++ConfigRun;
    releaseConfigSlot();
    // Carried out, the write's values count as the dongle's own until it is
    // read again; otherwise they go with no later write.
    if (operation == OperateWrite) {
        if (done) {
            WrittenChange.takeFrom(RequestedChange);
            RequestedChange = DongleConfigChange{};
        } else {
            dropRequestedChange();
        }
    }
    if (done)
        qCInfo(lcLinkControl) << "link" << m_ConnectionIndex
                              << (operation == OperateWrite ? "wrote its dongle's configuration"
                                                            : "restarted its dongle");
    else
        qCWarning(lcLinkControl) << "link" << m_ConnectionIndex
                                 << (operation == OperateWrite ? "did not write its dongle's configuration"
                                                               : "did not restart its dongle");
    // The link keeps its place in the poll cycle: one that has reported and
    // waits for the others ticks again only when the cycle releases it, or
    // its report would come from outside the cycle and stop it.
    const bool released = tmr_TCP.isActive();
    toStartIPDongle(DongleAddress, qint32(DonglePortText.toInt()), ExpectedDigest, false);
    if (!released)
        tmr_TCP.stop();
    emit configOperationEnded(operation, done);
}

void uctlIPDongle::abandonConfigSequence(const char *why)
{
    const qint16 operation = ConfigOperation;
    tmr_IPDongleConfig.stop();
    ConfigOperation = 0;
    ConfigStep = 0;
    ++ConfigRun;
    releaseConfigSlot();
    if (operation == OperateWrite)
        dropRequestedChange();
    if (operation == OperateWrite || operation == OperateRestart) {
        qCWarning(lcLinkControl) << "link" << m_ConnectionIndex << "dropped its dongle"
                                 << (operation == OperateWrite ? "write:" : "restart:") << why;
        emit configOperationEnded(operation, false);
    }
}

void uctlIPDongle::SendIPDongleQuery()
{
    if (wsk_UDP.state() == platform::SocketOpen)
        wsk_UDP.sendData(toNotationToBytes(toIPDongleQueryNotation()));
}

void uctlIPDongle::udpDatagram(const QByteArray &datagram, const QHostAddress &sender, quint16)
{
    // Only the dongle itself may answer: anything from another address is
    // neither counted nor read.
    const QHostAddress dongle(DongleAddress);
    if (dongle.isNull() || !sender.isEqual(dongle, QHostAddress::ConvertV4MappedToIPv4)) {
        qCInfo(lcLinkControl) << "link" << m_ConnectionIndex << "ignored a datagram from" << sender.toString();
        return;
    }

    if (datagram.size() > IPDongleMaxDatagram || ReplyCount > RepliesExpected) {
        wsk_UDP.close();
        return;
    }

    switch (toIPDongleReplyKind(datagram.size())) {
    case IPDongleReplyKind::MainConfig:
        MainReply = datagram;
        ParseMainConfig(toBytesToNotation(datagram, int(datagram.size()) - 1), m_DongleConfig);
        ++ReplyCount;
        break;
    case IPDongleReplyKind::SecondBlock:
        SecondReply = datagram;
        ++ReplyCount;
        break;
    case IPDongleReplyKind::FirmwareBlock:
        ParseFirmwareBlock(toBytesToNotation(datagram, int(datagram.size()) - 1), m_DongleConfig);
        ++ReplyCount;
        break;
    case IPDongleReplyKind::Other:
        break;
    }
}

void uctlIPDongle::tcpError(int number, const QString &description)
{
    qCInfo(lcLinkControl) << "link" << m_ConnectionIndex << "TCP error" << number << description;
    Established = false;
    wsk_TCP.close();
}

void uctlIPDongle::udpError(int number, const QString &description)
{
    qCInfo(lcLinkControl) << "link" << m_ConnectionIndex << "UDP error" << number << description;
    wsk_UDP.close();
}

} // namespace corvantis
