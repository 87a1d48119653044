/*
 * Simulates a network dongle and the PDUs behind it, so that a client can be exercised over real
 * sockets. UDP carries discovery queries and configuration packets, which readDatagrams tells
 * apart; TCP carries command frames, which readFrames cuts out of the stream and hands to a custom
 * handler or to answerAsPDU. A configuration write must go clear, block 1, block 2, reset, and
 * takes effect only at the reset. The reset starts a timer whose running state is what "offline"
 * means everywhere, until comeBack listens again. Replies are built from the shared settings and
 * from readings kept per PDU level, so a change shows in the next answer.
 */
#include "tools/DongleSimulator.h"

#include "device_link/DongleConfig.h"
#include "device_link/mPDUCmd.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkDatagram>
#include <QPointer>
#include <QTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

namespace corvantis {

namespace {

// Every frame ends with "G" CR LF.
const QByteArray FrameEnd("G\r\n", 3);

// Overwrites exactly length bytes: a longer value is cut, a shorter one is filled with zeros. As
// the replacement is as long as the range, later offsets in the packet do not move.
void put(QByteArray &bytes, int offset, const QByteArray &value, int length)
{
    QByteArray field = value.left(length);
    field.append(QByteArray(length - field.size(), '\0'));
    bytes.replace(offset, length, field);
}

// A text that fills the whole field gets no terminating zero; textAt reads such a field back in
// full.
void putText(QByteArray &bytes, int offset, const QString &text, int length)
{
    put(bytes, offset, text.toLatin1(), length);
}

void putAddress(QByteArray &bytes, int offset, const QString &dotted)
{
    const quint32 value = QHostAddress(dotted).toIPv4Address();
    const char parts[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    put(bytes, offset, QByteArray(parts, 4), 4);
}

// The configuration write as this dongle knows it. A block carries the
// reply from its offset 8 on, 23 bytes further along.
constexpr int CommandPacketSize = 59;
// Block 1 holds 1000 payload bytes, at 31 to 1030. Block 2 holds 974, at 31 to 1004, then the
// checksum at 1005 and a closing zero at 1006.
constexpr int Block1Size = 1031;
constexpr int Block2Size = 1007;
constexpr int BlockShift = 23;
constexpr int BlockPayload = 31;
constexpr int Block2ChecksumAt = 1005;

QByteArray vendorId() { return QByteArray(IPDongleVendorId, IPDongleVendorIdLength); }

// Stops at the first zero byte, or takes the full length when there is none, which reverses what
// putText writes.
QString textAt(const QByteArray &bytes, int offset, int length)
{
    QByteArray field = bytes.mid(offset, length);
    const qsizetype nul = field.indexOf('\0');
    if (nul >= 0)
        field.truncate(nul);
    return QString::fromLatin1(field);
}

// The casts make each byte an unsigned number: C0 has to print as 192, while a plain char would be
// inserted as a character.
QString addressAt(const QByteArray &bytes, int offset)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(quint8(bytes.at(offset)))
        .arg(quint8(bytes.at(offset + 1)))
        .arg(quint8(bytes.at(offset + 2)))
        .arg(quint8(bytes.at(offset + 3)));
}

QByteArray header(int size, char kind)
{
    // Bytes the link does not read carry a recognisable filler, and byte 8
    // tells the kinds apart for anyone reading a capture.
    QByteArray bytes(size, '\x5A');
    put(bytes, 0, QByteArray(IPDongleVendorId, 8), 8);
    bytes[8] = kind;
    return bytes;
}

} // namespace

// Only creates and wires the sockets; no port is taken until start(), so setPorts can still be
// called first.
DongleSimulator::DongleSimulator(const QHostAddress &address, QObject *parent)
    : QObject(parent)
    , m_address(address)
    , m_tcpPort(IPDongleCommandPort)
    , m_udpPort(IPDongleConfigPort)
    , m_server(new QTcpServer(this))
    , m_udp(new QUdpSocket(this))
    , m_restartTimer(new QTimer(this))
{
    // Being single-shot, the timer is no longer active when comeBack runs, so offline() already
    // says false there.
    m_restartTimer->setSingleShot(true);
    connect(m_restartTimer, &QTimer::timeout, this, &DongleSimulator::comeBack);
    connect(m_server, &QTcpServer::newConnection, this, &DongleSimulator::acceptConnections);
    connect(m_udp, &QUdpSocket::readyRead, this, [this] { readDatagrams(m_udp); });
}

DongleSimulator::~DongleSimulator() { stop(); }

// Rebinds nothing. The UDP port counts from the next start(), the TCP port from the next time the
// server listens, which is also after a simulated restart.
void DongleSimulator::setPorts(quint16 tcpPort, quint16 udpPort)
{
    m_tcpPort = tcpPort;
    m_udpPort = udpPort;
}

// Stops first, so it can be called again on a running simulator. With connections switched off the
// UDP port alone is enough for success; if the TCP port cannot be had, the UDP port is released
// again.
bool DongleSimulator::start()
{
    stop();
    m_started = m_udp->bind(m_address, m_udpPort) && (!m_accept || m_server->listen(m_address, m_tcpPort));
    if (!m_started)
        stop();
    return m_started;
}

// Settings, counters, recorded packets and PDU readings are kept, so a later start() continues
// with them.
void DongleSimulator::stop()
{
    // Switched off: a restart in progress and a half-written buffer are gone.
    m_restartTimer->stop();
    // This leaves m_bufferCleared alone, which is why the flag is reset separately: after power-on
    // a client has to send the clear command again.
    clearConfigBuffer();
    m_bufferCleared = false;
    dropConnections();
    m_server->close();
    m_udp->close();
    m_started = false;
}

// Makes discovery answers leave from another address than the one queried. A null address goes
// back to answering from the main socket; otherwise the system picks the port.
bool DongleSimulator::setAnswerFrom(const QHostAddress &address)
{
    delete m_answerSocket;
    m_answerSocket = nullptr;
    if (address.isNull())
        return true;
    m_answerSocket = new QUdpSocket(this);
    // Queries may come back to this socket too: they are answered like any.
    connect(m_answerSocket, &QUdpSocket::readyRead, this, [this] { readDatagrams(m_answerSocket); });
    return m_answerSocket->bind(address, 0);
}

// Before start() the choice is only remembered, and start() honours it. Returns false only when
// listening was needed and failed.
bool DongleSimulator::setAcceptConnections(bool accept)
{
    m_accept = accept;
    if (!m_started)
        return true;
    if (!accept) {
        // Ends listening only; connections already open stay until dropConnections().
        m_server->close();
        return true;
    }
    if (offline())
        return true; // listens again when it is back
    return m_server->isListening() || m_server->listen(m_address, m_tcpPort);
}

// Works on a copy with the member list already empty, so nothing reached from here sees
// half-closed entries.
void DongleSimulator::dropConnections()
{
    const QList<QTcpSocket *> connections = m_connections;
    m_connections.clear();
    for (QTcpSocket *socket : connections) {
        // Without this, close() could trigger the disconnected handler, which edits m_connections
        // and schedules the deletion itself. It also ends reading from the socket.
        socket->disconnect(this);
        socket->close();
        // Deleted later because a frame handler called from readFrames may lead here while that
        // socket is still in use.
        socket->deleteLater();
    }
}

// A new call replaces the earlier deadline, so 0 ends the silence at once.
void DongleSimulator::goSilentFor(int ms) { m_silentUntil = QDateTime::currentMSecsSinceEpoch() + ms; }

bool DongleSimulator::silent() const { return offline() || QDateTime::currentMSecsSinceEpoch() < m_silentUntil; }

// There is no separate flag: stopping or finishing the timer is all it takes to be online again.
bool DongleSimulator::offline() const { return m_restartTimer->isActive(); }

void DongleSimulator::setFrameHandler(std::function<QByteArray(const QByteArray &)> handler)
{
    m_frameHandler = std::move(handler);
}

// Counts the connected state only, so a socket that is still closing is left out although it is in
// the list.
int DongleSimulator::openConnectionCount() const
{
    int open = 0;
    for (const QTcpSocket *socket : m_connections)
        open += socket->state() == QAbstractSocket::ConnectedState;
    return open;
}

// The size is compared first, which keeps the read of the last byte in range. Whatever fails this
// test is treated as a configuration packet.
bool DongleSimulator::isConfigQuery(const QByteArray &datagram)
{
    return datagram.size() == IPDongleVendorIdLength + 1
        && datagram.startsWith(QByteArray(IPDongleVendorId, IPDongleVendorIdLength))
        && datagram.at(IPDongleVendorIdLength) == '\0';
}

// The fields overwrite the filler from header(), so mainReplySize has to reach past the last of
// them. An empty ipAddress reports the address the simulator is bound to.
QByteArray DongleSimulator::mainConfigReply(const DongleSimSettings &s, const QHostAddress &ownAddress)
{
    namespace O = MainConfigOffset;
    QByteArray bytes = header(s.mainReplySize, '\x01');
    bytes[O::DHCP] = char(s.dhcp);
    putText(bytes, O::DeviceName, s.name, 16);
    put(bytes, O::Identification, s.identification, 16);
    putText(bytes, O::Password, s.password, 16);
    putAddress(bytes, O::IPAddress, s.ipAddress.isEmpty() ? ownAddress.toString() : s.ipAddress);
    putAddress(bytes, O::Subnet, s.subnet);
    putAddress(bytes, O::Gateway, s.gateway);
    put(bytes, O::MACAddress, s.mac, 6);
    putText(bytes, O::Location, s.location, 48);
    putText(bytes, O::SerialNumber, s.serialNumber, 16);
    // Low byte first: port 5000 is 0x1388 and goes out as 88 13. applyConfigBlock reads it in the
    // same order.
    bytes[O::Port] = char(s.reportedPort & 0xFF);
    bytes[O::Port + 1] = char(s.reportedPort >> 8);
    return bytes;
}

QByteArray DongleSimulator::secondBlockReply(const DongleSimSettings &s) { return header(s.secondReplySize, '\x02'); }

QByteArray DongleSimulator::firmwareReply(const DongleSimSettings &s)
{
    QByteArray bytes = header(845, '\x03');
    putText(bytes, FirmwareOffset::Part1, s.firmwarePart1, 8);
    putText(bytes, FirmwareOffset::Part2, s.firmwarePart2, 16);
    return bytes;
}

// One readyRead can stand for several datagrams, so the queue is emptied each time. Answers go out
// in a fixed order: the copies of the main reply, the second block, the firmware block.
void DongleSimulator::readDatagrams(QUdpSocket *socket)
{
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram query = socket->receiveDatagram();
        if (!query.isValid())
            break;
        if (!isConfigQuery(query.data())) {
            // The receiving socket is passed on because a reply to a configuration packet has to
            // leave from it.
            takeConfigPacket(query.data(), socket, query.senderAddress(), quint16(query.senderPort()));
            continue;
        }
        // Counted and signalled before the silence check, so a test can see that a query arrived
        // even when it gets no answer.
        ++m_queryCount;
        emit queryReceived();
        if (!m_answerQueries || silent())
            continue;
        QUdpSocket *from = m_answerSocket ? m_answerSocket : m_udp;
        const QHostAddress to = query.senderAddress();
        const quint16 port = quint16(query.senderPort());
        for (int i = 0; i < m_settings.mainReplyCopies; ++i)
            from->writeDatagram(mainConfigReply(m_settings, m_address), to, port);
        if (m_settings.sendSecondBlock)
            from->writeDatagram(secondBlockReply(m_settings), to, port);
        if (m_settings.sendFirmwareBlock)
            from->writeDatagram(firmwareReply(m_settings), to, port);
    }
}

void DongleSimulator::acceptConnections()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // A connection that still arrives while they are refused or during a restart is cut at
        // once and not counted.
        if (!m_accept || offline()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connectionCount;
        m_connections << socket;
        // A PDU answers at once; the segments of a split reply must leave
        // as written, not wait for the link's acknowledgement.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The unfinished frame is kept on the socket itself, so connections cannot mix their bytes
        // and the rest vanishes with the socket.
        socket->setProperty("pending", QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrames(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.removeAll(socket);
            socket->deleteLater();
        });
    }
}

// TCP keeps no frame borders: a read may bring half a frame or several. New bytes are joined to
// the rest from before, so an end marker split over two reads is still found; with two and a half
// frames, two are handled and the half is kept.
void DongleSimulator::readFrames(QTcpSocket *socket)
{
    QByteArray pending = socket->property("pending").toByteArray() + socket->readAll();
    qsizetype end;
    while ((end = pending.indexOf(FrameEnd)) >= 0) {
        const QByteArray frame = pending.left(end + FrameEnd.size());
        pending.remove(0, frame.size());
        m_frames.append({QDateTime::currentMSecsSinceEpoch(), frame});
        // Emitted before any answer is built; followPDUSettings relies on this to change the
        // readings first. Frames are recorded and signalled during silence too.
        emit frameReceived(frame);
        if (silent())
            continue;
        if (m_frameHandler) {
            const QByteArray answer = m_frameHandler(frame);
            // The handler may have dropped the connection meanwhile, hence the state check. An
            // empty answer means no reply.
            if (!answer.isEmpty() && socket->state() == QAbstractSocket::ConnectedState)
                socket->write(answer);
        } else {
            answerAsPDU(socket, frame);
        }
    }
    socket->setProperty("pending", pending);
}

// Levels count from 1 while the index in a frame counts from 0. Values outside 1 to 16 and repeats
// are ignored: 3, 3, 17 leaves only 3.
void DongleSimulator::setPDULevels(const QList<int> &levels)
{
    m_pduLevels.clear();
    for (int level : levels)
        if (level >= 1 && level <= 16 && !m_pduLevels.contains(level))
            m_pduLevels << level;
}

// Removing first keeps a level in the list at most once, however often refusal is switched on.
void DongleSimulator::setPDURefuses(int level, bool refuse)
{
    m_refusingLevels.removeAll(level);
    if (refuse)
        m_refusingLevels << level;
}

// A positive count wears off after that many answers; zero or less keeps the fault until it is set
// anew.
void DongleSimulator::setPDUFault(int level, PDUFault fault, int times)
{
    if (level >= 1 && level <= 16)
        m_faults[level] = {fault, fault == PDUFault::None ? -1 : times};
}

namespace {

constexpr quint8 StatusCommandByte = 0x16;
constexpr quint8 SensorStatusCommandByte = 0x34;

// Empty text or anything but a whole number, such as "1.5", gives no value rather than 0.
std::optional<int> readingValue(const QByteArray &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Reaching the threshold exactly counts. If either text is not a number the result is false, so an
// unreadable reading raises no alarm.
bool atOrAbove(const QByteArray &value, const QByteArray &threshold)
{
    const auto v = readingValue(value);
    const auto t = readingValue(threshold);
    return v && t && *v >= *t;
}

// "P" "D", the status, the PDU index as two digits, the command byte, data
// of a fixed pattern and 03 CR LF.
QByteArray patternReply(int pduIndex, quint8 commandByte, quint8 status, int length)
{
    QByteArray reply("PD", 2);
    reply.append(char(status));
    reply.append(QByteArray::number(pduIndex).rightJustified(2, '0'));
    reply.append(char(commandByte));
    // Digits, so the data never holds the reply's end marker.
    static const QByteArray pattern("0123456789");
    // The six header bytes come first, so data starts at offset 6 and each position holds its last
    // digit: 6, 7, 8, 9, 0 and so on. A 69-byte reply is filled up to 66, leaving room for the
    // three end bytes.
    while (reply.size() < length - 3)
        reply.append(pattern.at(reply.size() % pattern.size()));
    reply.append("\x03\r\n", 3);
    return reply;
}

// Pads with blanks, unlike put, which pads with zeros: "12" in a field of 3 becomes "12" and one
// blank. Longer text is cut, so the reply keeps its length.
void putField(QByteArray &reply, int offset, const QByteArray &text, int width)
{
    reply.replace(offset, width, text.left(width).leftJustified(width, ' '));
}

} // namespace

// A value set by hand wins over the computed one. Otherwise, with both circuits connected, A at 12
// of 10 and B at 5 of 10, the result is 80 + 40 + 20 = E0 in hex.
quint8 SimulatedPDUReadings::flags() const
{
    if (circuitFlags)
        return *circuitFlags;
    quint8 flags = 0;
    if (circuitAConnected)
        flags |= 0x80;
    if (circuitBConnected)
        flags |= 0x40;
    if (atOrAbove(circuitALoading, circuitAThreshold))
        flags |= 0x20;
    if (atOrAbove(circuitBLoading, circuitBThreshold))
        flags |= 0x10;
    return flags;
}

bool SimulatedPDUReadings::sensorAlarmFlag() const
{
    if (sensorAlarm)
        return *sensorAlarm;
    return atOrAbove(temperature, temperatureThreshold) || atOrAbove(humidity, humidityThreshold);
}

// Changes one reading by its name. An unknown name or a value that does not parse returns false
// and leaves the readings as they were.
bool SimulatedPDUReadings::set(const QString &field, const QString &value)
{
    const QByteArray text = value.toLatin1();
    const std::pair<const char *, QByteArray SimulatedPDUReadings::*> texts[] = {
        {"pdu-id", &SimulatedPDUReadings::pduId},
        {"a-current", &SimulatedPDUReadings::circuitALoading},
        {"b-current", &SimulatedPDUReadings::circuitBLoading},
        {"a-threshold", &SimulatedPDUReadings::circuitAThreshold},
        {"b-threshold", &SimulatedPDUReadings::circuitBThreshold},
        {"a-max", &SimulatedPDUReadings::circuitAMax},
        {"b-max", &SimulatedPDUReadings::circuitBMax},
        {"temperature", &SimulatedPDUReadings::temperature},
        {"humidity", &SimulatedPDUReadings::humidity},
        {"temperature-threshold", &SimulatedPDUReadings::temperatureThreshold},
        {"humidity-threshold", &SimulatedPDUReadings::humidityThreshold},
    };
    // These texts are stored unchecked; their width is enforced only when a reply is written, so
    // odd values can be sent on purpose.
    for (const auto &[name, member] : texts) {
        if (field == QLatin1String(name)) {
            this->*member = text;
            return true;
        }
    }
    bool ok = false;
    if (field == u"a-connected" || field == u"b-connected") {
        const int on = value.toInt(&ok);
        if (!ok || (on != 0 && on != 1))
            return false;
        (field == u"a-connected" ? circuitAConnected : circuitBConnected) = on == 1;
        return true;
    }
    if (field == u"flags" || field == u"sensor-alarm") {
        const bool flagsField = field == u"flags";
        // "auto" removes the override, and flags() or sensorAlarmFlag() computes from the readings
        // again.
        if (value == u"auto") {
            if (flagsField)
                circuitFlags.reset();
            else
                sensorAlarm.reset();
            return true;
        }
        // The flags are read as hex and the alarm as decimal, so "20" sets bit 0x20 for the flags
        // but is out of range for the alarm.
        const uint v = value.toUInt(&ok, flagsField ? 16 : 10);
        if (!ok || v > (flagsField ? 0xFFu : 1u))
            return false;
        if (flagsField)
            circuitFlags = quint8(v);
        else
            sensorAlarm = v == 1;
        return true;
    }
    if (field == u"outlets") {
        const uint v = value.toUInt(&ok);
        // The count takes a single byte in the status reply.
        if (!ok || v > 255)
            return false;
        outletCount = quint8(v);
        return true;
    }
    // A hex mask of up to 32 bits, in which bit 0 is the outlet with index 0.
    if (field == u"outlet-states") {
        const uint v = value.toUInt(&ok, 16);
        if (!ok)
            return false;
        outletStates = v;
        return true;
    }
    return false;
}

// Builds the answer to the two status commands from the readings; any other command gives an empty
// array. Positions no field covers keep their pattern digit, such as offset 74 in the longer
// reply.
QByteArray DongleSimulator::statusReply(int pduIndex, quint8 commandByte, const SimulatedPDUReadings &readings)
{
    if (commandByte != StatusCommandByte && commandByte != SensorStatusCommandByte)
        return QByteArray();
    // The fixed pattern of every reply, then the fields the PDU fills in.
    QByteArray reply =
        patternReply(pduIndex, commandByte, PDUReplyAcknowledged, commandByte == StatusCommandByte ? 69 : 87);

    putField(reply, 31, readings.pduId, 8);
    putField(reply, 39, readings.circuitALoading, 3);
    putField(reply, 42, readings.circuitBLoading, 3);
    putField(reply, 45, readings.circuitAThreshold, 3);
    putField(reply, 48, readings.circuitBThreshold, 3);
    putField(reply, 51, readings.circuitAMax, 3);
    putField(reply, 54, readings.circuitBMax, 3);
    reply[57] = char(readings.flags());
    reply[58] = char(readings.outletCount);
    // The highest byte goes first: with outlets 0 and 1 on, offsets 59 to 62 hold 00 00 00 03.
    for (int i = 0; i < 4; ++i)
        reply[59 + i] = char(readings.outletStates >> (8 * (3 - i)));
    // Only the 87-byte reply has room for these: in the 69-byte one, offsets 66 to 68 are the end
    // marker.
    if (commandByte == SensorStatusCommandByte) {
        reply[66] = readings.sensorAlarmFlag() ? '1' : '0';
        putField(reply, 67, readings.temperature, 4);
        putField(reply, 71, readings.humidity, 3);
        putField(reply, 75, readings.temperatureThreshold, 4);
        putField(reply, 79, readings.humidityThreshold, 3);
    }
    return reply;
}

// Set commands store their text and return an empty array, which makes answerAsPDU fall back to
// the plain acknowledgement from pduReply. Only the reads return a reply of their own.
QByteArray DongleSimulator::identityReply(int pduIndex, const QByteArray &frame, SimulatedPDUReadings &readings)
{
    const int commandByte = frameCommandByte(frame);
    // A frame's text parameter is 16 characters after the fields before it.
    const auto parameter = [&frame](int offset) { return frame.mid(offset, 16).trimmed(); };
    // Gives -1 for text that is no number or lies outside 0 to 23, so the result can index the
    // outlet names once it is known not to be negative.
    const auto outletOf = [&frame](int offset) {
        bool ok = false;
        const int outlet = frame.mid(offset, 2).toInt(&ok);
        return ok && outlet >= 0 && outlet < 24 ? outlet : -1;
    };
    // Starts from the general reply so that length and end marker fit the command, then lays the
    // text over the data from offset 7.
    const auto text = [&](quint8 replyByte, const QByteArray &value, int width) {
        QByteArray reply = pduReply(pduIndex, replyByte);
        putField(reply, 7, value, width);
        return reply;
    };
    switch (commandByte) {
    case 0x03: // set location
        readings.location = parameter(6);
        return QByteArray();
    case 0x0F: // set name: outlet field "0", then the name
        readings.name = parameter(7);
        return QByteArray();
    case 0x04: // set outlet name
        // A bad outlet number changes nothing, yet the command is still acknowledged.
        if (const int outlet = outletOf(6); outlet >= 0)
            readings.outletNames[std::size_t(outlet)] = parameter(8);
        return QByteArray();
    case 0x1A:
        return text(0x1A, readings.model, 22);
    case 0x10:
        return text(0x10, readings.location, 16);
    case 0x15:
        return text(0x15, readings.name, 16);
    case 0x11: {
        const int outlet = outletOf(6);
        // Reading the name of a bad outlet yields a blank field instead of no reply.
        return text(0x11, outlet < 0 ? QByteArray() : readings.outletNames[std::size_t(outlet)], 16);
    }
    default:
        return QByteArray();
    }
}

// A refusal has the same length for every command, even one missing from the command table.
// Without refusal, an unknown command gives an empty array, that is, no answer.
QByteArray DongleSimulator::pduReply(int pduIndex, quint8 commandByte, bool refuse)
{
    if (!refuse && (commandByte == StatusCommandByte || commandByte == SensorStatusCommandByte))
        return statusReply(pduIndex, commandByte, SimulatedPDUReadings{});
    int length = PDUReplyOtherKindLength;
    if (!refuse) {
        const PDUCommand *command = nullptr;
        for (const PDUCommand &c : PDUCommandTable)
            if (c.commandByte == commandByte)
                command = &c;
        if (!command)
            return QByteArray();
        length = command->replyLength;
    }
    QByteArray reply = patternReply(pduIndex, commandByte, refuse ? PDUReplyOtherKind : PDUReplyAcknowledged, length);
    if (refuse)
        return reply;
    // Identity reads carry the texts of a PDU with the default readings.
    const SimulatedPDUReadings defaults;
    switch (commandByte) {
    case 0x1A:
        putField(reply, 7, defaults.model, 22);
        break;
    case 0x10:
        putField(reply, 7, defaults.location, 16);
        break;
    case 0x15:
        putField(reply, 7, defaults.name, 16);
        break;
    case 0x11:
        putField(reply, 7, QByteArray(), 16);
        break;
    default:
        break;
    }
    return reply;
}

// Expects 06, "P", "D" and a two-digit index, and returns -1 for anything else. The minimum of six
// bytes lets callers read the command byte at offset 5 after a good result.
int DongleSimulator::framePDUIndex(const QByteArray &frame)
{
    if (frame.size() < 6 || !frame.startsWith(QByteArrayView("\x06PD", 3)))
        return -1;
    bool ok = false;
    const int index = frame.mid(3, 2).toInt(&ok);
    return ok ? index : -1;
}

int DongleSimulator::frameCommandByte(const QByteArray &frame)
{
    return framePDUIndex(frame) < 0 ? -1 : quint8(frame.at(5));
}

// With the socket as context, the timer's call is dropped if the socket is deleted first. The
// bytes are captured by value, so they outlive the caller.
void DongleSimulator::writeLater(QTcpSocket *socket, const QByteArray &bytes, int ms)
{
    QTimer::singleShot(ms, socket, [socket, bytes] {
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->write(bytes);
    });
}

// Chooses the answer first and bends it by the level's fault afterwards. A set command therefore
// takes effect even when the fault then swallows its reply.
void DongleSimulator::answerAsPDU(QTcpSocket *socket, const QByteArray &frame)
{
    const int index = framePDUIndex(frame);
    const int level = index + 1;
    if (index < 0 || !m_pduLevels.contains(level))
        return;
    const auto commandByte = quint8(frame.at(5));
    const bool refusing = m_refusingLevels.contains(level);
    QByteArray answer;
    // A refusing PDU skips both calls, so its readings stay untouched and pduReply builds the
    // refusal.
    if (!refusing && (commandByte == StatusCommandByte || commandByte == SensorStatusCommandByte))
        answer = statusReply(index, commandByte, m_readings[level]);
    else if (!refusing)
        answer = identityReply(index, frame, m_readings[level]);
    if (answer.isEmpty())
        answer = pduReply(index, commandByte, refusing);
    // A command without an answer returns before the fault is looked at and so does not use up one
    // of its times.
    if (answer.isEmpty())
        return;

    FaultSetting &setting = m_faults[level];
    // Copied out because setting is a reference: on the last use the next lines reset it, and this
    // answer must still get the fault.
    PDUFault fault = setting.fault;
    if (fault != PDUFault::None && setting.times > 0 && --setting.times == 0)
        setting = {};

    switch (fault) {
    case PDUFault::None:
        socket->write(answer);
        break;
    case PDUFault::Silent:
        break;
    case PDUFault::Late:
        writeLater(socket, answer, m_lateReplyMs);
        break;
    case PDUFault::TwoReplies:
        socket->write(answer + answer);
        break;
    case PDUFault::Split: {
        // Short enough first that nothing can be judged, then most of it
        // without its end, then the end.
        const int first = 5, second = int(answer.size()) - 4;
        // For a 69-byte reply the pieces are 5, 60 and 4 bytes. The flush pushes the first piece
        // out on its own, and the two timers use one and two gaps to keep the order.
        socket->write(answer.left(first));
        socket->flush();
        writeLater(socket, answer.mid(first, second - first), m_splitGapMs);
        writeLater(socket, answer.mid(second), 2 * m_splitGapMs);
        break;
    }
    case PDUFault::StrayBytesFirst:
        // The length is given because the bytes include a zero, at which a plain C string would
        // end.
        socket->write(QByteArray("\x15\x00\xFF", 3) + answer);
        break;
    case PDUFault::Flood: {
        QByteArray flood;
        // Whole replies are added until the total passes 300 bytes: five copies of a 69-byte reply
        // make 345.
        while (flood.size() <= 300)
            flood += answer;
        socket->write(flood);
        break;
    }
    case PDUFault::WrongLength: {
        QByteArray longer = answer;
        // The extra byte goes right behind the six-byte header, so header and end marker stay
        // valid and only the length is wrong.
        longer.insert(6, '9');
        socket->write(longer);
        break;
    }
    }
}

// Returns an empty string for a good packet, else the reason. Bytes 22 and 23 are zero, 24 to 39
// the identification, 40 to 45 the MAC address and 46 to 58 the command word. The word is written
// only on success.
QString DongleSimulator::checkCommandPacket(const QByteArray &packet, const DongleSimSettings &s, QByteArray *word)
{
    if (packet.size() != CommandPacketSize)
        return QStringLiteral("command packet of %1 bytes").arg(packet.size());
    if (!packet.startsWith(vendorId()) || packet.mid(22, 2) != QByteArray(2, '\0'))
        return QStringLiteral("command packet with a wrong header");
    if (packet.mid(24, 16) != s.identification.leftJustified(16, '\0', true))
        return QStringLiteral("command packet for another identification");
    if (packet.mid(40, 6) != s.mac)
        return QStringLiteral("command packet for another MAC address");
    const QByteArray field = packet.mid(46, 13);
    for (const char *known : {"clrCfgBuf", "reset"}) {
        // The whole field is compared, padding included, so bytes left over after the word make it
        // unknown.
        if (field == QByteArray(known).leftJustified(13, '\0')) {
            if (word)
                *word = known;
            return QString();
        }
    }
    return QStringLiteral("unknown command word");
}

// Checks the block by itself; order and checksum are left to takeConfigPacket. The size comes
// first, since the reads by offset depend on it.
QString DongleSimulator::checkConfigBlock(const QByteArray &block, int number, const DongleSimSettings &s)
{
    const int size = number == 1 ? Block1Size : Block2Size;
    if (block.size() != size)
        return QStringLiteral("block %1 of %2 bytes").arg(number).arg(block.size());
    if (!block.startsWith(vendorId()) || quint8(block.at(22)) != 0x7F || block.at(23) != '\0')
        return QStringLiteral("block %1 with a wrong header").arg(number);
    if (block.mid(24, 6) != s.mac)
        return QStringLiteral("block %1 for another MAC address").arg(number);
    if (block.at(30) != char(number))
        return QStringLiteral("block %1 numbered %2").arg(number).arg(int(block.at(30)));
    if (number == 2 && block.at(Block2Size - 1) != '\0')
        return QStringLiteral("block 2 without its closing 00");
    return QString();
}

// Adds up both payloads and compares the lowest byte only: a sum of 1000 must be stored as 232.
// Both blocks must have passed the size check, as the loops run to fixed ends.
QString DongleSimulator::checkChecksum(const QByteArray &block1, const QByteArray &block2)
{
    unsigned sum = 0;
    for (int i = BlockPayload; i < Block1Size; ++i)
        sum += quint8(block1.at(i));
    for (int i = BlockPayload; i < Block2ChecksumAt; ++i)
        sum += quint8(block2.at(i));
    if (quint8(sum) != quint8(block2.at(Block2ChecksumAt)))
        return QStringLiteral("checksum %1 where the blocks sum to %2")
            .arg(quint8(block2.at(Block2ChecksumAt)))
            .arg(quint8(sum));
    return QString();
}

// Takes everything from block 1, adding the shift to the reply's own offsets. Identification, MAC
// address and serial number are not written, so later packets are still matched against the same
// device.
void DongleSimulator::applyConfigBlock(const QByteArray &block, DongleSimSettings &s)
{
    namespace O = MainConfigOffset;
    s.dhcp = quint8(block.at(O::DHCP + BlockShift));
    s.name = textAt(block, O::DeviceName + BlockShift, 16);
    s.password = textAt(block, O::Password + BlockShift, 16);
    s.ipAddress = addressAt(block, O::IPAddress + BlockShift);
    s.subnet = addressAt(block, O::Subnet + BlockShift);
    s.gateway = addressAt(block, O::Gateway + BlockShift);
    s.location = textAt(block, O::Location + BlockShift, 48);
    s.reportedPort = quint16(quint8(block.at(O::Port + BlockShift)) | quint8(block.at(O::Port + 1 + BlockShift)) << 8);
}

// One refused packet spoils the whole write: until the buffer is cleared, a reset restarts the
// dongle but applies nothing.
void DongleSimulator::refuse(const QString &why)
{
    m_refusals << why;
    m_bufferSpoiled = true;
}

// Does not touch m_bufferCleared, because callers differ: the clear command sets it, while a
// restart or a stop takes it back.
void DongleSimulator::clearConfigBuffer()
{
    m_block1.clear();
    m_block2.clear();
    m_bufferSpoiled = false;
}

void DongleSimulator::takeConfigPacket(const QByteArray &packet, QUdpSocket *socket, const QHostAddress &from,
                                       quint16 port)
{
    m_configPackets.append({QDateTime::currentMSecsSinceEpoch(), packet});
    emit configPacketReceived(packet);
    // Works once and comes before the offline check, so the oversized datagram is sent even during
    // a restart.
    if (m_floodConfig) {
        m_floodConfig = false;
        socket->writeDatagram(QByteArray(IPDongleMaxDatagram + 1, '\x5A'), from, port);
    }
    // The packet has been recorded by now, but it neither changes the buffer nor counts as a
    // refusal.
    if (offline())
        return; // restarting: nobody listens

    if (packet.size() == CommandPacketSize) {
        QByteArray word;
        const QString problem = checkCommandPacket(packet, m_settings, &word);
        if (!problem.isEmpty())
            refuse(problem);
        else if (word == "clrCfgBuf") {
            clearConfigBuffer();
            m_bufferCleared = true;
        } else
            restartDongle();
        return;
    }

    // The size alone tells the kinds apart, as the three lengths differ; every other length is
    // refused.
    const int number = packet.size() == Block1Size ? 1 : packet.size() == Block2Size ? 2 : 0;
    if (number == 0) {
        refuse(QStringLiteral("configuration datagram of %1 bytes").arg(packet.size()));
        return;
    }
    QString problem = checkConfigBlock(packet, number, m_settings);
    if (problem.isEmpty() && !m_bufferCleared)
        problem = QStringLiteral("block %1 without clearing the buffer first").arg(number);
    // Each check runs only while no problem was found, so the first reason is the one reported.
    // The checksum needs block 1, hence this test before it.
    if (problem.isEmpty() && number == 2 && m_block1.isEmpty())
        problem = QStringLiteral("block 2 before block 1");
    if (problem.isEmpty() && number == 2)
        problem = checkChecksum(m_block1, packet);
    if (!problem.isEmpty()) {
        refuse(problem);
        return;
    }
    (number == 1 ? m_block1 : m_block2) = packet;
}

// Every accepted reset restarts the dongle, but the settings change only if the buffer was
// cleared, both blocks arrived and nothing was refused since.
void DongleSimulator::restartDongle()
{
    ++m_resetCount;
    if (m_bufferCleared && !m_bufferSpoiled && !m_block1.isEmpty() && !m_block2.isEmpty()) {
        applyConfigBlock(m_block1, m_settings);
        ++m_appliedCount;
    }
    clearConfigBuffer();
    m_bufferCleared = false;
    // Away: connections drop, the command port closes, queries go unanswered.
    m_restartTimer->start(m_restartOfflineMs);
    // The timer is already running here, so whatever reacts to the lost connections finds the
    // dongle offline. The UDP socket stays bound and goes on counting queries.
    dropConnections();
    m_server->close();
    emit restarted();
}

// Listens again only if the simulator is still started and connections are wanted. UDP needs
// nothing, as answers resume once the timer has ended.
void DongleSimulator::comeBack()
{
    if (m_started && m_accept && !m_server->isListening())
        m_server->listen(m_address, m_tcpPort);
}

void DongleSimulator::followPDUSettings()
{
    // Taken before the answer is written, so the next status read reports it.
    connect(this, &DongleSimulator::frameReceived, this, [this](const QByteArray &frame) {
        // An unreadable frame gives index -1 and so level 0, which setPDULevels never admits. The
        // other conditions mirror those for answering, so a command that is ignored or refused
        // changes nothing.
        const int level = framePDUIndex(frame) + 1;
        if (!m_frameHandler && !silent() && m_pduLevels.contains(level) && !m_refusingLevels.contains(level))
            applyPDUSetting(frame, m_readings[level]);
    });
}

bool DongleSimulator::applyPDUSetting(const QByteArray &frame, SimulatedPDUReadings &readings)
{
    // The fields between the command byte and the frame's end (47 0D 0A).
    if (frame.size() < 9 || !frame.endsWith(FrameEnd))
        return false;
    // Six bytes of header and three of end marker are cut off: a 12-byte frame leaves 3 bytes of
    // fields. The minimum of 9 checked above keeps this length from going negative.
    const QByteArray fields = frame.mid(6, frame.size() - 6 - FrameEnd.size());
    bool ok = false;
    switch (frameCommandByte(frame)) {
    case 0x02: { // switch an outlet: two digits of outlet index, then "1" or "0"
        // The index is a bit number in a 32-bit mask, hence the limit of 31. Fields "031" set bit
        // 3, value 8, and "030" clear it.
        const int outlet = fields.left(2).toInt(&ok);
        if (!ok || outlet < 0 || outlet > 31 || fields.size() != 3 || (fields[2] != '0' && fields[2] != '1'))
            return false;
        if (fields[2] == '1')
            readings.outletStates |= 1u << outlet;
        else
            readings.outletStates &= ~(1u << outlet);
        return true;
    }
    case 0x05: { // alarm current: the circuit (0 A, 1 B), then the current
        const QByteArray current = fields.mid(1);
        if (fields.isEmpty() || (fields[0] != '0' && fields[0] != '1') || current.isEmpty() || current.size() > 3)
            return false;
        // Called only to learn whether the text is a number. The text itself is stored, filled up
        // to three digits: "18" sets circuit B to "008".
        current.toInt(&ok);
        if (!ok)
            return false;
        (fields[0] == '0' ? readings.circuitAThreshold : readings.circuitBThreshold) = current.rightJustified(3, '0');
        return true;
    }
    default:
        return false;
    }
}

// Gives each test process its own block of loopback addresses, so that tests running side by side
// can use the same ports. Process 51300 leaves 100 and gets 127.20.100.n; n should lie between 1
// and 254.
QHostAddress testLoopbackAddress(int n)
{
    // 200 * 256 blocks of 254 addresses; 127.0.x.x stays free for others.
    const qint64 block = QCoreApplication::applicationPid() % (200 * 256);
    const quint32 a = 20 + quint32(block / 256);
    const quint32 b = quint32(block % 256);
    return QHostAddress((127u << 24) | (a << 16) | (b << 8) | quint32(n));
}

} // namespace corvantis
