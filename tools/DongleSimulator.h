#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <array>
#include <optional>

class QTcpServer;
class QTimer;
class QTcpSocket;
class QUdpSocket;

// A simulated IP dongle for tests and the run script: a real network peer on
// one loopback address, listening on the dongle's TCP command port and UDP
// configuration port. It answers the configuration query with a main
// configuration, a second block and a firmware block built from its
// settings, accepts TCP connections and records every frame it receives.
// It takes a configuration write as a dongle does: the clearing command, the
// two blocks and the reset command, each checked on its own (size, header,
// the dongle's identification and MAC address, block order, checksum); the
// reset applies a complete, valid write to its settings and takes the dongle
// offline for a while, after which queries report the new values.
// Behind it sit simulated PDUs at the levels it is given, each answering
// every command of the command table. Fault switches make the dongle and its
// PDUs misbehave the ways real ones can.

namespace corvantis {

// How a simulated PDU misbehaves when it answers a frame.
enum class PDUFault {
    None,
    Silent, // no answer at all
    Late, // the answer comes lateReplyMs after the frame
    TwoReplies, // the answer twice over, in one segment
    Split, // the answer in three segments a few milliseconds apart
    StrayBytesFirst, // a few bytes of line noise, then the answer, in one segment
    Flood, // more than 300 bytes at once in place of the answer
    WrongLength, // the answer with one data byte too many
};

// What a simulated PDU reports in its status replies (0x16, and 0x34 with the
// sensor block). Text fields go out as they stand, cut or padded with blanks
// to their width, so dashes report "no value" and any other text a damaged
// reading. Like a real PDU, it raises a circuit's alarm bit when the circuit's
// current is at or above its alarm current, and its sensor alarm flag when
// the temperature or humidity is at or above its threshold; the overrides
// send flags of the test's choosing instead.
struct SimulatedPDUReadings {
    QByteArray pduId = "PDU00001"; // 8 characters
    QByteArray circuitALoading = "050"; // tenths of an ampere, 3 characters
    QByteArray circuitBLoading = "040";
    QByteArray circuitAThreshold = "160";
    QByteArray circuitBThreshold = "160";
    QByteArray circuitAMax = "100";
    QByteArray circuitBMax = "090";
    bool circuitAConnected = true;
    bool circuitBConnected = true;
    std::optional<quint8> circuitFlags; // the whole flags byte, sent as is
    quint8 outletCount = 8;
    quint32 outletStates = 0; // bit n: outlet n+1 switched on
    std::optional<bool> sensorAlarm; // the sensor alarm flag, sent as is
    QByteArray temperature = "0250"; // tenths of a degree, 4 characters
    QByteArray humidity = "045"; // 3 characters
    QByteArray temperatureThreshold = "0350";
    QByteArray humidityThreshold = "080";
    // What the identity reads report (model 0x1A, location 0x10, name 0x15,
    // outlet names 0x11); a name, location or outlet name set on the PDU
    // replaces its text.
    QByteArray model = "VM-0820-S"; // 22 characters at most
    QByteArray name = "PDU";
    QByteArray location = "Rack";
    std::array<QByteArray, 24> outletNames{};

    // The flags byte the PDU sends: presence bits 7 and 6, alarm bits 5 and 4.
    quint8 flags() const;
    bool sensorAlarmFlag() const;

    // Sets one field by its option name (pdu-id, a-current, b-current,
    // a-threshold, b-threshold, a-max, b-max, a-connected, b-connected, flags
    // (hex, or "auto"), outlets, outlet-states (hex), sensor-alarm (0, 1 or
    // "auto"), temperature, humidity, temperature-threshold,
    // humidity-threshold); false for an unknown name or a value that does
    // not fit.
    bool set(const QString &field, const QString &value);
};

struct DongleSimSettings {
    QString password = QStringLiteral("dongle"); // the dongle's own password, in clear
    QString name = QStringLiteral("IPDongle");
    QString location = QStringLiteral("Server room");
    QString serialNumber = QStringLiteral("SN000001");
    QString firmwarePart1 = QStringLiteral("1.02");
    QString firmwarePart2 = QStringLiteral("B3");
    quint8 dhcp = 0;
    QString ipAddress; // empty: the simulator's own address
    QString subnet = QStringLiteral("255.0.0.0");
    QString gateway = QStringLiteral("127.0.0.1");
    QByteArray mac = QByteArray::fromHex("001A2B3C4D5E");
    QByteArray identification = QByteArray("IDENT-0123456789", 16);
    quint16 reportedPort = 4000;
    int mainReplySize = 1008; // 1008, 1990 or 2835
    int secondReplySize = 982; // 982 or 1827
    // What one query gets, in this order.
    int mainReplyCopies = 1;
    bool sendSecondBlock = true;
    bool sendFirmwareBlock = true;
};

class DongleSimulator : public QObject {
    Q_OBJECT
public:
    struct ReceivedFrame {
        qint64 msecsSinceEpoch;
        QByteArray bytes;
    };

    explicit DongleSimulator(const QHostAddress &address, QObject *parent = nullptr);
    ~DongleSimulator() override;

    // Ports default to the dongle's; tests never need others on their own
    // loopback addresses.
    void setPorts(quint16 tcpPort, quint16 udpPort);

    // Binds both ports; false when either could not be bound.
    bool start();
    void stop();

    QHostAddress address() const { return m_address; }
    DongleSimSettings &settings() { return m_settings; }

    // Fault switches.
    void setAnswerQueries(bool answer) { m_answerQueries = answer; }
    // Replies leave from this address instead of the dongle's (null: own).
    bool setAnswerFrom(const QHostAddress &address);
    // False refuses new TCP connections (the port is closed); true listens again.
    bool setAcceptConnections(bool accept);
    // Closes every open TCP connection now.
    void dropConnections();
    // Neither queries nor frames are answered for this long.
    void goSilentFor(int ms);

    // The next configuration datagram is answered with more than 3000 bytes
    // of noise, as a confused module may do.
    void setFloodNextConfigPacket(bool flood) { m_floodConfig = flood; }
    // How long the dongle stays away after a reset command: no connection is
    // kept or accepted and no query answered.
    void setRestartOfflineMs(int ms) { m_restartOfflineMs = ms; }
    bool offline() const;

    // Answers to TCP frames: given one received frame, the bytes to send
    // back (empty: no answer). While a handler is set the simulated PDUs
    // stay quiet.
    void setFrameHandler(std::function<QByteArray(const QByteArray &frame)> handler);

    // The levels (1 to 16) at which a PDU answers; frames to other levels go
    // unanswered, as behind a real dongle. Replaces the previous set.
    void setPDULevels(const QList<int> &levels);
    QList<int> pduLevels() const { return m_pduLevels; }
    // A refusing PDU answers every command with the 12-byte status-0F reply.
    void setPDURefuses(int level, bool refuse);
    // The PDU at `level` answers its next `times` frames (-1: all of them,
    // until the fault is set again) with the fault; PDUFault::None clears it.
    void setPDUFault(int level, PDUFault fault, int times = -1);
    void setLateReplyMs(int ms) { m_lateReplyMs = ms; }
    // What the PDU at `level` (1 to 16) reports from now on.
    SimulatedPDUReadings &pduReadings(int level) { return m_readings[qBound(0, level, 16)]; }
    void setSplitGapMs(int ms) { m_splitGapMs = ms; }

    // The reply of a PDU to a command byte: "P" "D", status 06 (0F when
    // refusing), the PDU index as two digits, the command byte, data bytes of
    // a fixed pattern and 03 CR LF; as long as the command table says for
    // status 06, 12 bytes for 0F. Empty for a command byte outside the table.
    // The status replies 0x16 and 0x34 and the identity reads (0x1A, 0x10,
    // 0x15, 0x11) carry a PDU's default readings.
    static QByteArray pduReply(int pduIndex, quint8 commandByte, bool refuse = false);
    // The status reply (0x16, 69 bytes) or sensor status reply (0x34, 87
    // bytes) of a PDU with these readings; empty for another command byte.
    static QByteArray statusReply(int pduIndex, quint8 commandByte, const SimulatedPDUReadings &readings);
    // The answer of a PDU with these readings to an identity read (0x1A,
    // 0x10, 0x15, 0x11) in `frame`; empty for another command byte. Setting
    // frames (0x03, 0x0F, 0x04) store their text in the readings first.
    static QByteArray identityReply(int pduIndex, const QByteArray &frame, SimulatedPDUReadings &readings);
    // The PDU index of a frame ("06 P D d d ..."), or -1.
    static int framePDUIndex(const QByteArray &frame);
    // The command byte of a frame, or -1.
    static int frameCommandByte(const QByteArray &frame);

    // From now on the simulated PDUs take the settings the command link sends
    // them, as real ones do: a switched outlet (0x02) shows in the outlet
    // states and an alarm current (0x05) in the circuit's threshold of later
    // status replies.
    void followPDUSettings();
    // What a PDU with these readings takes from a setting frame; false for
    // any other frame or one whose fields do not fit.
    static bool applyPDUSetting(const QByteArray &frame, SimulatedPDUReadings &readings);

    QList<ReceivedFrame> receivedFrames() const { return m_frames; }
    // Every datagram other than a query, taken or refused.
    QList<ReceivedFrame> configPackets() const { return m_configPackets; }
    // Why each refused configuration datagram was refused, in order.
    QStringList refusals() const { return m_refusals; }
    int resetCount() const { return m_resetCount; }
    // Written configurations taken by a reset.
    int appliedCount() const { return m_appliedCount; }
    int queryCount() const { return m_queryCount; }
    int connectionCount() const { return m_connectionCount; }
    int openConnectionCount() const;

    // The three replies to a query, as this simulator sends them.
    static QByteArray mainConfigReply(const DongleSimSettings &settings, const QHostAddress &ownAddress);
    static QByteArray secondBlockReply(const DongleSimSettings &settings);
    static QByteArray firmwareReply(const DongleSimSettings &settings);
    // The query a link sends: the vendor identification and one 00 byte.
    static bool isConfigQuery(const QByteArray &datagram);

    // The dongle's own checks of a configuration write, given its settings:
    // "" when the datagram is acceptable, else why not. A command packet
    // yields its command word.
    static QString checkCommandPacket(const QByteArray &packet, const DongleSimSettings &settings,
                                      QByteArray *word = nullptr);
    static QString checkConfigBlock(const QByteArray &block, int number, const DongleSimSettings &settings);
    // The checksum at the end of block 2 over both blocks' contents.
    static QString checkChecksum(const QByteArray &block1, const QByteArray &block2);
    // Takes the values a valid block 1 carries into the settings.
    static void applyConfigBlock(const QByteArray &block1, DongleSimSettings &settings);

signals:
    void queryReceived();
    void frameReceived(const QByteArray &frame);
    void configPacketReceived(const QByteArray &packet);
    // A reset command was taken; the dongle is offline from now on.
    void restarted();

private:
    void readDatagrams(QUdpSocket *socket);
    void acceptConnections();
    void readFrames(QTcpSocket *socket);
    bool silent() const;
    void answerAsPDU(QTcpSocket *socket, const QByteArray &frame);
    void writeLater(QTcpSocket *socket, const QByteArray &bytes, int ms);
    void takeConfigPacket(const QByteArray &packet, QUdpSocket *socket, const QHostAddress &from, quint16 port);
    void refuse(const QString &why);
    void clearConfigBuffer();
    void restartDongle();
    void comeBack();

    struct FaultSetting {
        PDUFault fault = PDUFault::None;
        int times = -1;
    };

    QHostAddress m_address;
    quint16 m_tcpPort;
    quint16 m_udpPort;
    DongleSimSettings m_settings;
    QTcpServer *m_server;
    QUdpSocket *m_udp;
    QUdpSocket *m_answerSocket = nullptr;
    QList<QTcpSocket *> m_connections;
    bool m_answerQueries = true;
    bool m_floodConfig = false;
    bool m_accept = true;
    bool m_started = false;
    qint64 m_silentUntil = 0;
    std::function<QByteArray(const QByteArray &)> m_frameHandler;
    QList<int> m_pduLevels;
    QList<int> m_refusingLevels;
    FaultSetting m_faults[17]; // by level; 0 unused
    SimulatedPDUReadings m_readings[17]; // by level; 0 unused
    int m_lateReplyMs = 100;
    int m_splitGapMs = 5;
    QList<ReceivedFrame> m_frames;
    // The configuration buffer: filled by a write after its clearing command,
    // spoiled by any refused datagram until the next clearing command.
    bool m_bufferCleared = false;
    bool m_bufferSpoiled = false;
    QByteArray m_block1;
    QByteArray m_block2;
    int m_restartOfflineMs = 2000;
    QTimer *m_restartTimer;
    QList<ReceivedFrame> m_configPackets;
    QStringList m_refusals;
    int m_resetCount = 0;
    int m_appliedCount = 0;
    int m_queryCount = 0;
    int m_connectionCount = 0;
};

// Loopback addresses for one test process: 127.A.B.n with A and B taken from
// the process id, so that test executables run in parallel never bind the
// same address. n is 1 to 254.
QHostAddress testLoopbackAddress(int n);

} // namespace corvantis
