#include "MailSocket.h"

namespace corvantis {

MailSocket::MailSocket(QObject *parent) : QObject(parent)
{
    connect(&m_socket, &QTcpSocket::connected, this, &MailSocket::Connected);
    connect(&m_socket, &QTcpSocket::readyRead, this, &MailSocket::readAll);
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] { emit Closed(QStringLiteral("closed by the server")); });
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The disconnected signal already reports a remote close.
        if (error != QAbstractSocket::RemoteHostClosedError)
            emit Closed(m_socket.errorString());
    });
}

void MailSocket::connectToServer(const QString &host, quint16 port)
{
    m_socket.abort();
    m_socket.connectToHost(host, port);
}

bool MailSocket::isConnected() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

bool MailSocket::isClosed() const
{
    return m_socket.state() == QAbstractSocket::UnconnectedState;
}

bool MailSocket::send(const QByteArray &bytes)
{
    if (!isConnected())
        return false;
    return m_socket.write(bytes) == bytes.size();
}

void MailSocket::close()
{
    // A graceful close still delivers what is buffered (a QUIT sent just
    // before); a socket that never connected is simply dropped.
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        m_socket.disconnectFromHost();
    else
        m_socket.abort();
}

void MailSocket::readAll()
{
    // Data that arrives while a handler of DataArrival runs is not signalled
    // again, so read until nothing is left.
    while (m_socket.bytesAvailable() > 0)
        emit DataArrival(m_socket.readAll());
}

} // namespace corvantis
