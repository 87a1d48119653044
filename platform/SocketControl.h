#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

class QTcpSocket;
class QUdpSocket;

// An event-style socket layer: a socket with a remote host and port, a state
// number, and events for connection, data, remote close and errors. The link
// controls are written against these states and events; QTcpSocket and
// QUdpSocket do the work underneath.
//
// close() is immediate: pending output is discarded and the state is Closed
// when it returns, so a "close, then test the state" loop always ends.
// A close by the peer is reported as closed(), never as an error.

namespace platform {

// The state numbers callers test. Only some are ever reported here (a UDP
// socket is Closed or Open; a TCP socket Closed, ResolvingHost, Connecting,
// Connected or Closing), but the numbering is fixed.
enum SocketState : int {
    SocketClosed = 0,
    SocketOpen = 1,
    SocketListening = 2,
    SocketConnectionPending = 3,
    SocketResolvingHost = 4,
    SocketHostResolved = 5,
    SocketConnecting = 6,
    SocketConnected = 7,
    SocketClosing = 8,
    SocketError = 9,
};

class TcpSocketControl : public QObject {
    Q_OBJECT
public:
    explicit TcpSocketControl(QObject *parent = nullptr);
    ~TcpSocketControl() override;

    void setRemoteHost(const QString &host) { m_remoteHost = host; }
    QString remoteHost() const { return m_remoteHost; }
    void setRemotePort(quint16 port) { m_remotePort = port; }
    quint16 remotePort() const { return m_remotePort; }

    // Starts connecting to the remote host and port; the outcome comes as
    // connected() or errorOccurred().
    void connectToRemote();
    void close();
    int state() const;

    qint64 bytesAvailable() const;
    // Up to maxSize bytes of what is waiting, left in the socket.
    QByteArray peekData(qint64 maxSize) const;
    // Takes up to maxSize bytes (all that is waiting for -1).
    QByteArray getData(qint64 maxSize = -1);
    // False when the socket is not connected or refused the bytes.
    bool sendData(const QByteArray &bytes);

signals:
    void connected();
    // Data is waiting; bytesTotal is everything waiting, not only the new part.
    void dataArrival(qint64 bytesTotal);
    void closed();
    void errorOccurred(int number, const QString &description);

private:
    QTcpSocket *m_socket;
    QString m_remoteHost;
    quint16 m_remotePort = 0;
    bool m_failed = false;
    bool m_closing = false;
};

class UdpSocketControl : public QObject {
    Q_OBJECT
public:
    explicit UdpSocketControl(QObject *parent = nullptr);
    ~UdpSocketControl() override;

    // The remote host must be a numeric address: datagrams are never sent
    // after a name lookup.
    void setRemoteHost(const QString &host) { m_remoteHost = host; }
    QString remoteHost() const { return m_remoteHost; }
    void setRemotePort(quint16 port) { m_remotePort = port; }
    quint16 remotePort() const { return m_remotePort; }

    // Binds a local port (0: any free one) on every IPv4 interface. The state
    // is Open on success; a failure is reported by errorOccurred().
    void open(quint16 localPort = 0);
    void close();
    int state() const;
    // The bound port, 0 while closed.
    quint16 localPort() const;

    // One datagram to the remote host and port. False when the socket is not
    // open, the remote host is not an address, or the send failed.
    bool sendData(const QByteArray &bytes);

signals:
    // One signal per datagram, with its sender: the receiver decides whom it
    // listens to.
    void datagramArrival(const QByteArray &datagram, const QHostAddress &sender, quint16 senderPort);
    void errorOccurred(int number, const QString &description);

private:
    void readPending();

    QUdpSocket *m_socket;
    QString m_remoteHost;
    quint16 m_remotePort = 0;
    bool m_failed = false;
};

} // namespace platform
