/*
 * Provides two SMTP servers: one runs a Python script in a child process and reads its deliveries
 * back from a folder, the other answers inside this process from a callback. The scripted server
 * works through signals and timers, so its thread's event loop must run for it to accept, read or
 * reply. It cuts the incoming bytes into command lines and whole messages, passes each to the
 * callback and sends the answer in timed segments.
 */
#include "tests/support/SmtpTestServers.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

SmtpSink::SmtpSink(quint16 port)
{
    // Debian's interpreter, which has python3-aiosmtpd, whatever else is first on PATH.
    m_process.setProgram(QStringLiteral("/usr/bin/python3"));
    m_process.setArguments({QStringLiteral(SMTP_SINK_SCRIPT), m_folder.path(), QString::number(port)});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return;
    }
    QDeadlineTimer deadline(10000);
    // Ends with the process as well, so a script that fails at once does not cost the full ten
    // seconds.
    while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(200);
    // An empty line, or one that is not a number up to 65535, converts to 0, which is taken as the
    // failure.
    m_port = m_process.readLine().trimmed().toUShort();
    if (m_port == 0)
        m_error = QStringLiteral("the sink printed no port");
}

SmtpSink::~SmtpSink()
{
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QList<SmtpSink::Delivery> SmtpSink::deliveries() const
{
    QList<Delivery> list;
    const QDir dir(m_folder.path());
    for (const QString &env : dir.entryList({QStringLiteral("*.env")}, QDir::Files)) {
        QFile envFile(dir.filePath(env));
        // chopped(4) drops ".env", so 1.env pairs with 1.eml; a delivery with either file
        // unreadable is left out.
        QFile emlFile(dir.filePath(env.chopped(4) + QStringLiteral(".eml")));
        if (!envFile.open(QIODevice::ReadOnly) || !emlFile.open(QIODevice::ReadOnly))
            continue;
        QStringList lines = QString::fromLatin1(envFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        Delivery d;
        d.sender = lines.value(0);
        d.recipients = lines.mid(1);
        d.data = emlFile.readAll();
        list.append(d);
    }
    return list;
}

ScriptedSmtpServer::ScriptedSmtpServer(Answer answer, QList<QByteArray> greeting)
    : m_answer(std::move(answer))
    , m_greeting(std::move(greeting))
{
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedSmtpServer::accept);
    m_server.listen(QHostAddress::LocalHost, 0);
}

QList<QByteArray> ScriptedSmtpServer::polite(const QByteArray &received)
{
    if (received.startsWith("DATA"))
        return {"354 go ahead\r\n"};
    if (received.startsWith("QUIT"))
        return {"221 bye\r\n", "<close>"};
    return {"250 OK\r\n"};
}

void ScriptedSmtpServer::sendSegments(QTcpSocket *socket, const QList<QByteArray> &segments)
{
    QPointer<QTcpSocket> guard(socket);
    int delay = 0;
    for (const QByteArray &segment : segments) {
        // The socket deletes itself after disconnecting, which may happen before the timer fires;
        // the guard is null then and the segment is dropped.
        QTimer::singleShot(delay, this, [guard, segment] {
            if (!guard)
                return;
            if (segment == "<close>")
                guard->disconnectFromHost();
            else {
                guard->write(segment);
                guard->flush();
            }
        });
        // Three segments leave after about 0, 30 and 60 ms, while the call itself returns at once.
        delay += 30;
    }
}

void ScriptedSmtpServer::sendToClients(const QByteArray &bytes)
{
    for (const QPointer<QTcpSocket> &client : m_clients) {
        if (client && client->state() == QAbstractSocket::ConnectedState) {
            client->write(bytes);
            client->flush();
        }
    }
}

void ScriptedSmtpServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_clients.append(socket);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Held by the lambda, so each connection keeps its own unread bytes and mode between
        // readyRead signals.
        auto buffer = std::make_shared<QByteArray>();
        auto inData = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, inData] {
            *buffer += socket->readAll();
            // One read may bring several commands or half of one: each pass takes one complete
            // item, and a return leaves the rest for the next signal.
            for (;;) {
                QByteArray item;
                if (*inData) {
                    // For "Hi", CRLF, dot, CRLF the search gives 2 and the item is 2 + 5 = 7
                    // bytes, terminator included. An empty message starts with the dot, because
                    // the CRLF before it was removed with the DATA line.
                    const qsizetype end = buffer->startsWith(".\r\n") ? 0 : buffer->indexOf("\r\n.\r\n");
                    if (end < 0)
                        return;
                    const qsizetype length = end == 0 ? 3 : end + 5;
                    item = buffer->left(length);
                    buffer->remove(0, length);
                    *inData = false;
                } else {
                    const qsizetype end = buffer->indexOf("\r\n");
                    if (end < 0)
                        return;
                    item = buffer->left(end);
                    buffer->remove(0, end + 2);
                }
                m_received.append(item);
                const QList<QByteArray> answer = m_answer(item);
                // The segments are joined first, so a reply cut into "35" and "4 go" still counts.
                // The mode changes before the delayed reply leaves, so bytes already buffered are
                // read as message text.
                if (answer.join().startsWith("354"))
                    *inData = true;
                sendSegments(socket, answer);
            }
        });
        sendSegments(socket, m_greeting);
    }
}
