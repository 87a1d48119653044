#include "platform/SocketControl.h"

#include <QNetworkDatagram>
#include <QPointer>
#include <QTcpSocket>
#include <QNetworkProxy>
#include <QUdpSocket>

#include <sys/socket.h>

namespace platform {

namespace {

int stateNumber(QAbstractSocket::SocketState state)
{
    switch (state) {
    case QAbstractSocket::UnconnectedState:
        return SocketClosed;
    case QAbstractSocket::HostLookupState:
        return SocketResolvingHost;
    case QAbstractSocket::ConnectingState:
        return SocketConnecting;
    case QAbstractSocket::ConnectedState:
        return SocketConnected;
    case QAbstractSocket::BoundState:
        return SocketOpen;
    case QAbstractSocket::ListeningState:
        return SocketListening;
    case QAbstractSocket::ClosingState:
        return SocketClosing;
    }
    return SocketError;
}

} // namespace

TcpSocketControl::TcpSocketControl(QObject *parent)
    : QObject(parent)
    , m_socket(new QTcpSocket(this))
{
    // A dongle is reached directly, never through a proxy; so the descriptor
    // is the peer's own connection, which sendData writes to.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QTcpSocket::connected, this, &TcpSocketControl::connected);
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        if (m_socket->bytesAvailable() > 0)
            emit dataArrival(m_socket->bytesAvailable());
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The peer ending the connection is an ordinary close.
        if (error == QAbstractSocket::RemoteHostClosedError)
            return;
        m_failed = true;
        emit errorOccurred(int(error), m_socket->errorString());
    });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        if (!m_failed && !m_closing)
            emit closed();
    });
}

TcpSocketControl::~TcpSocketControl() = default;

void TcpSocketControl::connectToRemote()
{
    close();
    m_failed = false;
    m_socket->connectToHost(m_remoteHost, m_remotePort);
}

void TcpSocketControl::close()
{
    // Our own close is not the peer's: no closed() for it.
    m_closing = true;
    m_socket->abort();
    m_closing = false;
    m_failed = false;
}

int TcpSocketControl::state() const
{
    if (m_failed && m_socket->state() != QAbstractSocket::ConnectedState)
        return SocketError;
    return stateNumber(m_socket->state());
}

qint64 TcpSocketControl::bytesAvailable() const { return m_socket->bytesAvailable(); }

QByteArray TcpSocketControl::peekData(qint64 maxSize) const { return m_socket->peek(maxSize); }

QByteArray TcpSocketControl::getData(qint64 maxSize)
{
    return maxSize < 0 ? m_socket->readAll() : m_socket->read(maxSize);
}

bool TcpSocketControl::sendData(const QByteArray &bytes)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    // With nothing queued before them the bytes go to the kernel at once:
    // Qt's write buffer would arm a write notifier and disarm it after the
    // next pass of the event loop, waking the loop twice for every command
    // of a few bytes. What the kernel does not take, and any error, goes the
    // buffered way, so order and error reports stay Qt's.
    qsizetype sent = 0;
    const qintptr descriptor = m_socket->socketDescriptor();
    if (descriptor >= 0 && m_socket->bytesToWrite() == 0) {
        const ssize_t n = ::send(int(descriptor), bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            sent = qsizetype(n);
        if (sent == bytes.size())
            return true;
    }
    const qsizetype rest = bytes.size() - sent;
    return m_socket->write(bytes.constData() + sent, rest) == rest;
}

UdpSocketControl::UdpSocketControl(QObject *parent)
    : QObject(parent)
    , m_socket(new QUdpSocket(this))
{
    // Datagrams never go through a proxy; without this every bind asks the
    // proxy settings again, which costs more than the send itself.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QUdpSocket::readyRead, this, &UdpSocketControl::readPending);
    connect(m_socket, &QUdpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        m_failed = true;
        emit errorOccurred(int(error), m_socket->errorString());
    });
}

UdpSocketControl::~UdpSocketControl() = default;

void UdpSocketControl::open(quint16 localPort)
{
    m_socket->abort();
    m_failed = false;
    m_socket->bind(QHostAddress::AnyIPv4, localPort);
}

void UdpSocketControl::close()
{
    m_failed = false;
    m_socket->abort();
}

int UdpSocketControl::state() const
{
    if (m_failed && m_socket->state() != QAbstractSocket::BoundState)
        return SocketError;
    return stateNumber(m_socket->state());
}

quint16 UdpSocketControl::localPort() const { return m_socket->localPort(); }

bool UdpSocketControl::sendData(const QByteArray &bytes)
{
    const QHostAddress remote(m_remoteHost);
    if (m_socket->state() != QAbstractSocket::BoundState || remote.isNull())
        return false;
    return m_socket->writeDatagram(bytes, remote, m_remotePort) == bytes.size();
}

void UdpSocketControl::readPending()
{
    // A receiver may close the socket while handling a datagram; what is
    // still queued then goes with it. Datagrams that came in meanwhile are
    // picked up by this loop, since Qt does not signal them again.
    while (m_socket->state() == QAbstractSocket::BoundState && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (!datagram.isValid())
            break;
        emit datagramArrival(datagram.data(), datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

} // namespace platform
