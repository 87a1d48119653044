#pragma once

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <functional>

// A real SMTP server (Debian's aiosmtpd) on a loopback port, run by
// smtp_sink.py; delivered messages land in a temporary folder.
class SmtpSink {
public:
    struct Delivery {
        QString sender;
        QStringList recipients;
        QByteArray data;
    };

    // Listens on the port given, or on one the system chooses (0); a sink on
    // the port of one that has ended is the same server back again.
    explicit SmtpSink(quint16 port = 0);
    ~SmtpSink();
    bool started() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    QString error() const { return m_error; }
    // Everything delivered so far, in no particular order.
    QList<Delivery> deliveries() const;

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

// A scripted SMTP server on 127.0.0.1 for the failure cases. It greets each
// connection with `greeting` and passes every command line (and, after a 354,
// the whole message data up to its final ".") to `answer`, which returns the
// segments to send back, each written separately some milliseconds apart.
// No segments: the server stays silent. A segment "<close>" closes the
// connection.
class ScriptedSmtpServer : public QObject {
public:
    using Answer = std::function<QList<QByteArray>(const QByteArray &received)>;

    explicit ScriptedSmtpServer(Answer answer, QList<QByteArray> greeting = {"220 scripted ready\r\n"});
    quint16 port() const { return m_server.serverPort(); }
    // What the client sent: command lines without CR LF, message data whole.
    QList<QByteArray> received() const { return m_received; }
    // Sends bytes on every open connection now: an answer the script held
    // back (by returning no segments).
    void sendToClients(const QByteArray &bytes);
    // A server that answers like a well-behaved one.
    static QList<QByteArray> polite(const QByteArray &received);

private:
    void accept();
    void sendSegments(QTcpSocket *socket, const QList<QByteArray> &segments);

    QTcpServer m_server;
    Answer m_answer;
    QList<QByteArray> m_greeting;
    QList<QByteArray> m_received;
    QList<QPointer<QTcpSocket>> m_clients;
};
