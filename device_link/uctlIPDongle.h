#pragma once

#include "device_link/DongleConfig.h"
#include "device_link/IPDongleConfigBlock.h"
#include "device_link/PDUReplyCheck.h"
#include "platform/SocketControl.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtGlobal>

namespace corvantis {

// The link to one IP dongle and, through it, to the PDUs of one group.
//
// All work happens in the ticks of tmr_TCP, one step of a state machine per
// tick: take a connection set-up slot (ConnectingCount), connect over TCP,
// verify the dongle's password over its UDP configuration port, and once
// established serve commands. The monitoring service runs every link in poll
// cycles: setMainController(true) releases one tick, the tick switches its
// own timer off at once and raises EventProcessCompleted when it ends.
//
// The link reports only by its five events, on the main thread. Waits inside
// a tick yield to pending events, so socket events of this link and ticks and
// events of other links can run in the middle of a tick.
class uctlIPDongle : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString ConnectionIndex READ ConnectionIndex WRITE setConnectionIndex)
    Q_PROPERTY(QString IPDongleDeviceName READ IPDongleDeviceName)
    Q_PROPERTY(QString IPDonglePassword READ IPDonglePassword)
    Q_PROPERTY(QString IPDongleLocation READ IPDongleLocation)
    Q_PROPERTY(QString IPDongleDHCP READ IPDongleDHCP)
    Q_PROPERTY(QString IPDongleIPaddress READ IPDongleIPaddress)
    Q_PROPERTY(QString IPDongleSubnet READ IPDongleSubnet)
    Q_PROPERTY(QString IPDongleGateway READ IPDongleGateway)
    Q_PROPERTY(QString IPDonglePort READ IPDonglePort)
    Q_PROPERTY(QString IPDongleMACaddress READ IPDongleMACaddress)
    Q_PROPERTY(QString IPDongleSerialNumber READ IPDongleSerialNumber)
    Q_PROPERTY(QString IPDongleFirmware READ IPDongleFirmware)
    Q_PROPERTY(QString PDUData READ PDUData)
    Q_PROPERTY(QString RequestIdx READ RequestIdx)
    Q_PROPERTY(QString DeviceIdx READ DeviceIdx)
    Q_PROPERTY(QString OutletIdx READ OutletIdx)

public:
    static constexpr int DefaultTickInterval = 200; // ms, both timers

    // The operations of toOperateIPDongle.
    static constexpr qint16 OperateWrite = 1; // write the values a request sets into the dongle and restart it
    static constexpr qint16 OperateRestart = 2; // only restart it

    explicit uctlIPDongle(QObject *parent = nullptr);
    ~uctlIPDongle() override;

    // Tests shorten the tick; the link's counts and countdowns stay in their
    // nominal milliseconds whatever the interval.
    void setTickInterval(int ms);
    int tickInterval() const;

    // Starts or restarts the link towards the dongle at vIP, TCP port vPort,
    // expecting the PasswordDigest vPassword of the dongle's own password.
    // vLost starts it given up (the dongle answered no ping): it then reports
    // status 0 every tick until toTerminateConnection(false).
    //
    // Restarted for the group it served last, the link keeps the command
    // outstanding and resends it once established again. Started for another
    // group (ConnectionIndex changed), it takes nothing of the last one
    // along: both sockets closed and the outstanding command dropped. Started
    // for another group or towards another address than its last start, it
    // forgets the last dongle's configuration replies and what it published
    // from them, so that no configuration request can be built before the
    // new dongle has been read.
    void toStartIPDongle(const QString &vIP, qint32 vPort, const QString &vPassword, bool vLost = false);
    // Stops both timers and closes both sockets.
    void toStopIPDongle();
    // The part of toStopIPDongle that never yields: both timers stopped, the
    // set-up slot given back. Shutdown halts every link so before any stop
    // lets events run. A step of the link that waits to open a socket opens
    // nothing once the link was halted (or started) during its wait.
    void toHaltIPDongle();
    // Ends everything the link holds for its group, without yielding, when
    // the group is disabled: the command outstanding (with the copies merged
    // into it) and every item of the request queue are reported dropped, the
    // polling list is emptied, the link is halted, both sockets are closed
    // and the dongle's configuration replies are forgotten. It then sends
    // nothing more and raises no status until it is started again; an answer
    // that still arrives is noise.
    void toFreeIPDongle();
    // Whether one of its timers runs.
    bool isTicking() const { return tmr_TCP.isActive() || tmr_IPDongleConfig.isActive(); }

    // Queues a DongleRequestItem (id part, the character 30, command word, PDU
    // index, outlet field, parameter) at position idx of the request queue;
    // -1, or a position outside the queue, appends it.
    //
    // An item whose frame cannot be built (text outside printable ASCII, an
    // outlet field that is no number) is refused and logged: false, nothing
    // queued. A read (a command word that changes nothing on the PDU) of a
    // request is not queued when a request's copy of the same command part
    // already waits ahead of where it would stand, with no command that
    // changes the same PDU between that copy and that place: its id part
    // rides along with the latest such copy and is handed back with its
    // answer in MergedRequestIdx. True for a queued or merged item.
    bool toAddRequest(const QString &VAL, qint16 idx = -1);
    // Appends a DongleLoopItem ("-", the character 30, PDU index) to the
    // polling list unless the same text is there already, so that a PDU never
    // has two polls pending. idx has no effect.
    void toAddLoop(const QString &VAL, qint16 idx = -1);

    // Write-only: true releases the link for one tick, false holds it.
    void setMainController(bool value);
    // Write-only: false has a given-up link connect again.
    void toTerminateConnection(bool value);
    // Write-only: OperateWrite with the values it sets, or OperateRestart.
    // The link's next tick hands over to the configuration sequence on its
    // own timer, which closes the command link, sends the packets to the
    // dongle, waits for it to restart and then starts the link again as
    // toStartIPDongle does.
    //
    // A write is judged with its values in hand, together with those of a
    // write accepted before that has not begun (it joins that one), and a
    // value it does not set keeps the dongle's own. Only an accepted write
    // changes the read properties (the password excepted, which goes to the
    // dongle alone); withdrawn, abandoned or not carried out, it takes its
    // values back out of them. The values of a write that was carried out
    // count as the dongle's own until the link reads the dongle again: a
    // write asked before that read keeps them.
    //
    // A request that cannot be carried out is refused at once, and the link
    // goes on exactly as before: a write whose values do not fit the
    // dongle's blocks or that lacks a stored reply, a restart before any
    // main reply was read, and any request while a sequence is running. Each
    // refusal is reported by configOperationEnded(value, false). A restart
    // asked while a write waits to begin leaves the write, which restarts
    // the dongle anyway. 0 withdraws a request that has not started yet.
    void toOperateIPDongle(qint16 value, const DongleConfigChange &change = {});

    QString ConnectionIndex() const;
    void setConnectionIndex(const QString &text);

    // The dongle's configuration as published by the last verification, or
    // as the accepted writes set it since (carried out or waiting).
    // IPDonglePassword reads as the PasswordDigest of the password the
    // dongle reported.
    QString IPDongleDeviceName() const { return m_props.IPDongleDeviceName; }
    QString IPDonglePassword() const { return m_props.IPDonglePassword; }
    QString IPDongleLocation() const { return m_props.IPDongleLocation; }
    QString IPDongleDHCP() const { return m_props.IPDongleDHCP; }
    QString IPDongleIPaddress() const { return m_props.IPDongleIPaddress; }
    QString IPDongleSubnet() const { return m_props.IPDongleSubnet; }
    QString IPDongleGateway() const { return m_props.IPDongleGateway; }
    QString IPDonglePort() const { return m_props.IPDonglePort; }
    QString IPDongleMACaddress() const { return m_props.IPDongleMACaddress; }
    QString IPDongleSerialNumber() const { return m_props.IPDongleSerialNumber; }
    QString IPDongleFirmware() const { return m_props.IPDongleFirmware; }
    // All of them at once.
    const IPDongleProperties &dongleProperties() const { return m_props; }

    // What EventReturnPDUData describes: the accepted reply as byte notation
    // (empty after a give-up), the id part, command word and outlet field of
    // the item served (outlet empty for a poll), and its PDU index. The
    // command word is the one sent: a refusal need not echo its command byte.
    QString PDUData() const { return m_PDUData; }
    QString RequestIdx() const { return m_RequestIdx; }
    QString CommandWord() const { return m_CommandWord; }
    QString DeviceIdx() const { return m_DeviceIdx; }
    QString OutletIdx() const { return m_OutletIdx; }
    // The id parts of the skipped copies that the item served shared (see
    // toAddRequest); empty for most items and for a poll.
    QStringList MergedRequestIdx() const { return m_MergedIdx; }

    // The request queue and the polling list, oldest first.
    QStringList requestQueue() const { return lbx_UserRequest; }
    QStringList deviceLoop() const { return lbx_DeviceLoop; }

signals:
    // The end of every tick of tmr_TCP, whatever the tick did.
    void EventProcessCompleted();
    // 2: took a set-up slot; 1: the dongle was verified; 0: every tick while
    // the link is given up.
    void EventUpdateStatus(qint32 status);
    // Right after status 1: the IPDongle read properties hold the dongle's
    // configuration.
    void EventIPDongleConnected();
    // A reply was accepted or a command given up.
    void EventReturnPDUData();
    // Request items left the link unanswered: the queue was emptied by a
    // give-up, a restart (toStartIPDongle) or toFreeIPDongle, or they were
    // skipped behind a read of a PDU that stopped answering; sent is false
    // for these. sent is true for the command outstanding when the link left
    // its group: it went out and no answer came. Each is named as it was
    // queued; a copy merged into one of them as its own id part, the
    // character 30 and the command part it rode on. The link's and the
    // service's own items ("-") are not named. This is no give-up of a PDU.
    void EventRequestsDropped(const QStringList &items, bool sent);
    // A configuration write or restart has ended: done is true when every
    // packet of it was sent (whether the dongle took it shows only at the next
    // verification), false when it was refused, could not be sent, or was
    // stopped by toStopIPDongle or toStartIPDongle before its end.
    void configOperationEnded(qint16 operation, bool done);

private:
    void tcpTick();
    void configTick();
    QString configRequestProblem(qint16 operation, const DongleConfigChange &change) const;
    void takeConfigChange(const DongleConfigChange &change);
    DongleConfigChange changeToWrite() const;
    void dropRequestedChange();
    void showChanges();
    bool BuildConfigBlocks();
    void SendClearConfigCommand();
    void SendConfigBlock1();
    void SendConfigBlock2();
    void SendResetCommand();
    void sendConfigPacket(const QByteArray &packet, const char *what);
    void endConfigSequence(bool done);
    void abandonConfigSequence(const char *why);
    void releaseConfigSlot();
    void ConnectTCP();
    void OpenUDP();
    void SendIPDongleQuery();
    void giveUp();
    void releaseSlot();
    void forgetConnection();
    void forgetDongle();
    void leaveGroup();
    QStringList takeDropped(const QString &item);
    QStringList takeOutstanding();
    void reportDropped(const QStringList &items, bool sent = false);
    void queueStartupReads();
    void DispatchCommand();
    void waitLastDelay();
    bool takeRequest();
    bool takePoll();
    void prepareFrame(const QString &commandWord, const QString &pduIndex, const QString &outletField,
                      const QString &parameter);
    void sendCurrentFrame();
    bool pduNotAnswering(const QString &pduIndex) const;
    void tcpError(int number, const QString &description);
    void udpError(int number, const QString &description);
    void udpDatagram(const QByteArray &datagram, const QHostAddress &sender, quint16 senderPort);
    void tcpDataArrival(qint64 bytesTotal);

    QTimer tmr_TCP;
    QTimer tmr_IPDongleConfig;
    QStringList lbx_UserRequest;
    QStringList lbx_DeviceLoop;
    platform::TcpSocketControl wsk_TCP;
    platform::UdpSocketControl wsk_UDP;

    qint32 m_ConnectionIndex = 0;
    // The group the link was last started for; -1 before its first start.
    qint32 ServedGroup = -1;
    QString DongleAddress;
    QString DonglePortText;
    QString ExpectedDigest;
    // Changes at every halt and start: a wait that began before it belongs
    // to a run of the link that is over.
    quint32 LinkRun = 0;
    bool Terminated = false;
    bool SettingUp = false;
    bool Established = false;
    bool Verified = false;
    bool JustVerified = false;
    bool QuerySent = false;
    qint32 Countdown = 0;
    qint32 UdpOpens = 0;
    qint32 TcpTries = 0;
    qint32 ReplyCount = 0;

    // Command fields, served by DispatchCommand.
    bool LoopTurn = false;
    bool StartupQueued = false;
    qint32 SendCount = 0;
    qint32 LastDelay = 0;
    QString CurrentFrame;
    QString ServedItem; // the request item of CurrentFrame; empty for a poll
    PDUCommandInFlight InFlight; // what a reply must name to answer CurrentFrame
    QString m_PDUData;
    QString m_RequestIdx;
    QString m_CommandWord;
    QString m_DeviceIdx;
    QString m_OutletIdx;
    QStringList m_MergedIdx;
    // Waiting request reads (the whole item text) and the id parts of the
    // copies merged into each.
    QHash<QString, QStringList> MergedReads;

    // Configuration exchange.
    QByteArray MainReply;
    QByteArray SecondReply;
    DongleConfig m_DongleConfig;
    // As the last read of the dongle published it.
    IPDongleProperties ReadProps;
    // ReadProps with WrittenChange and RequestedChange over it (showChanges).
    IPDongleProperties m_props;
    // What the writes carried out since the dongle's configuration was last
    // read have set. The stored replies still show the dongle from before
    // them, so every write asked until the next read carries these too, or
    // it would undo them.
    DongleConfigChange WrittenChange;
    // What the write requests accepted and not yet carried out have set; the
    // next write carries it out. A write that ends otherwise (withdrawn,
    // abandoned, not all sent) leaves none of it for a later one.
    DongleConfigChange RequestedChange;

    // Configuration write and restart sequence.
    qint16 ConfigOperation = 0;
    qint16 ConfigStep = 0;
    bool ConfigSlotHeld = false; // the sequence holds a set-up slot
    bool ConfigPacketsSent = true; // every packet of the running sequence went out so far
    quint32 ConfigRun = 0; // changes whenever a sequence ends or is stopped
    IPDongleConfigBlocks m_blocks;
};

} // namespace corvantis
