#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>

namespace corvantis {

// The mail control's TCP socket in the event style the control is written
// for: a connect, sends of single-byte text, and DataArrival / Closed events.
// A remote close and a refused or failed connection both end up as Closed:
// for the mail dialogue all of them mean the server is gone.
class MailSocket : public QObject
{
    Q_OBJECT
public:
    explicit MailSocket(QObject *parent = nullptr);

    void connectToServer(const QString &host, quint16 port);
    bool isConnected() const;
    bool isClosed() const;
    // False when the socket is not connected; nothing is sent then.
    bool send(const QByteArray &bytes);
    void close();

signals:
    void Connected();
    void DataArrival(const QByteArray &bytes);
    void Closed(const QString &why);

private:
    void readAll();

    QTcpSocket m_socket;
};

} // namespace corvantis
