// The event-style TCP socket: what it sends reaches the peer whole and in
// order, whether the kernel takes it at once or only part of it.

#include "platform/SocketControl.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

using corvantis::testsupport::waitFor;

namespace {

class TcpSocketControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost, 0)) << m_server.errorString().toStdString();
        m_control.setRemoteHost(QStringLiteral("127.0.0.1"));
        m_control.setRemotePort(m_server.serverPort());
        m_control.connectToRemote();
        ASSERT_TRUE(waitFor(
            [&] { return m_control.state() == platform::SocketConnected && m_server.hasPendingConnections(); }));
        m_peer = m_server.nextPendingConnection();
        QObject::connect(m_peer, &QTcpSocket::readyRead, m_peer, [this] { m_received += m_peer->readAll(); });
    }

    QTcpServer m_server;
    platform::TcpSocketControl m_control;
    QTcpSocket *m_peer = nullptr;
    QByteArray m_received;
};

QByteArray pattern(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + i % 97);
    return bytes;
}

} // namespace

TEST_F(TcpSocketControlTest, CommandsArriveWholeAndInOrder)
{
    QByteArray sent;
    for (int i = 0; i < 50; ++i) {
        const QByteArray command = "\x06PD" + QByteArray::number(i % 16).rightJustified(2, '0') + "\x16G\r\n";
        ASSERT_TRUE(m_control.sendData(command));
        sent += command;
    }
    ASSERT_TRUE(waitFor([&] { return m_received.size() >= sent.size(); }));
    EXPECT_EQ(m_received, sent);
}

// More than the kernel takes at once while the peer does not read: the rest
// waits in the socket's own buffer, and what is sent next must queue behind
// it rather than overtake it.
TEST_F(TcpSocketControlTest, WhatTheKernelCannotTakeYetKeepsItsPlace)
{
    const QByteArray large = pattern(32 * 1024 * 1024, 'a');
    const QByteArray small = pattern(1000, 'A');
    QObject::disconnect(m_peer, &QTcpSocket::readyRead, nullptr, nullptr);
    ASSERT_TRUE(m_control.sendData(large));
    ASSERT_TRUE(m_control.sendData(small));
    QObject::connect(m_peer, &QTcpSocket::readyRead, m_peer, [this] { m_received += m_peer->readAll(); });
    m_received += m_peer->readAll();
    ASSERT_TRUE(waitFor([&] { return m_received.size() >= large.size() + small.size(); }, 60000));
    EXPECT_TRUE(m_received == large + small);
}

TEST_F(TcpSocketControlTest, NothingIsSentWhenNotConnected)
{
    m_control.close();
    EXPECT_FALSE(m_control.sendData("x"));
}
