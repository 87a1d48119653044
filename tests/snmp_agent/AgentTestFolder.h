#pragma once

#include "snmp_codec/MessageDecoder.h"
#include "snmp_codec/mGeneralConvertion.h"
#include "tests/support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <optional>

// What the agent's tests share: a program folder with the shipped mapping
// file and a control file of the test's own, a wait that lets events run,
// and a small manager that sends one request and waits for its answer.
namespace agenttest {

using corvantis::testsupport::waitFor;

// The shipped files lie in the source tree; the test copies the mapping file
// and writes its own control file.
inline bool copyShippedFile(const QString &name, const QString &folder)
{
    const QString from = QStringLiteral(MARLOWIN_SHIPPED_DIR "/") + name;
    QFile::remove(folder + QLatin1Char('/') + name);
    return QFile::copy(from, folder + QLatin1Char('/') + name);
}

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(content) == content.size();
}

// A control file for a test: the shipped defaults with the test's values.
inline QByteArray controlFile(quint16 port, const QByteArray &extraApplication, const QByteArray &database,
                              const QByteArray &request = "011000", const QByteArray &resTimeout = "20")
{
    return "[Application]\r\n" + extraApplication + "ResTimeout=" + resTimeout
        + "\r\n[Settings]\r\nCommunity=public\r\nPort=" + QByteArray::number(port)
        + "\r\nVersion=101000\r\nRequest=" + request + "\r\nSWVersion=101000\r\nSWRequest=" + request
        + "\r\n[Mode]\r\nMode=Voltmere\r\n[DEBUG]\r\nLogDebugFlag=0\r\n[Voltmere_DBConnect]\r\n" + database;
}

// A UDP port of every address that the kernel has just handed out and
// that is free again; 0 when none could be had.
inline quint16 freeUdpPort()
{
    QUdpSocket probe;
    if (!probe.bind(QHostAddress::AnyIPv4, 0))
        return 0;
    return probe.localPort();
}

// One request from a socket of its own; the answer's value text, or nothing
// when no answer came within timeoutMs.
struct Answer {
    QByteArray bytes;
    QString value;
    quint8 errorStatus = 0;
};

inline std::optional<Answer> ask(quint16 port, const QString &oid, const QString &community = QStringLiteral("public"),
                                 int timeoutMs = 3000, const QString &pdu = QStringLiteral("0xA0 - GET"))
{
    const std::optional<QString> notation =
        marlowin::BuildSNMPRequest(QStringLiteral("1 - SNMPv2c"), community, pdu, QStringLiteral("77"), oid, QString());
    if (!notation)
        return std::nullopt;
    const std::optional<QByteArray> request = marlowin::ByteNotationToBytes(*notation);
    if (!request)
        return std::nullopt;
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    socket.writeDatagram(*request, QHostAddress::LocalHost, port);
    if (!waitFor([&] { return socket.hasPendingDatagrams(); }, timeoutMs))
        return std::nullopt;
    Answer a;
    a.bytes = socket.receiveDatagram().data();
    marlowin::VersionTypeFlags all;
    all.fill(true);
    a.value = marlowin::DecodeSNMPMessage(a.bytes, true, all);
    // error-status lies behind the request-id 02 01 id.
    const qsizetype at = a.bytes.indexOf(QByteArray("\x02\x01\x4D\x02\x01", 5));
    if (at >= 0 && at + 5 < a.bytes.size())
        a.errorStatus = quint8(a.bytes.at(at + 5));
    return a;
}

} // namespace agenttest
