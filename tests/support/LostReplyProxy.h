#pragma once

#include <QProcess>
#include <QString>

// A TCP proxy (lost_reply_proxy.py) in front of the private cluster that
// forwards everything and, once armed, swallows the first reply completing a
// command with the given tag ("INSERT 0 1", "UPDATE 1") together with the
// ReadyForQuery after it, then closes both sides: the server has committed,
// the client only sees its connection break. Listens on `listenHost` at a
// port of its own choosing.
class LostReplyProxy {
public:
    explicit LostReplyProxy(const QString &listenHost);
    ~LostReplyProxy();
    bool started() const { return m_port != 0; }
    QString port() const { return QString::number(m_port); }
    QString error() const { return m_error; }

    // Arms the proxy; call only between statements. False when it did not
    // answer.
    bool arm(const QString &tag);
    // True once the proxy has swallowed the armed reply.
    bool swallowed();

private:
    QString readLine();

    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
    bool m_swallowed = false;
};
