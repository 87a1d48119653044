/*
 * Checks that toDelayMS blocks its caller for the given time while the thread's event loop keeps
 * running. Each test arms timers, sockets or queued calls first, since only a loop running inside
 * the wait can deliver them, and then looks at what arrived and how long it took.
 */
#include "device_link/mTimeCount.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <sys/resource.h>

using corvantis::toDelayMS;

TEST(DelayMS, TimersAndSocketsAreHandledWhileItWaits)
{
    QUdpSocket receiver;
    // Port 0 lets the system pick a free port, which the sender reads back with localPort().
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    QByteArray received;
    QObject::connect(&receiver, &QUdpSocket::readyRead, [&] {
        // Reads until nothing is pending, because readyRead is not emitted again for datagrams
        // left unread.
        while (receiver.hasPendingDatagrams()) {
            QByteArray datagram(int(receiver.pendingDatagramSize()), '\0');
            receiver.readDatagram(datagram.data(), datagram.size());
            received += datagram;
        }
    });

    bool timerFired = false;
    QTimer::singleShot(20, [&] { timerFired = true; });
    QUdpSocket sender;
    QTimer::singleShot(30, [&] { sender.writeDatagram("link event", QHostAddress::LocalHost, receiver.localPort()); });

    QElapsedTimer elapsed;
    elapsed.start();
    toDelayMS(300);

    EXPECT_GE(elapsed.elapsed(), 300);
    EXPECT_TRUE(timerFired);
    EXPECT_EQ(received, "link event");
}

TEST(DelayMS, ZeroHandlesPendingEventsOnce)
{
    int posted = 0;
    bool dueTimer = false;
    QMetaObject::invokeMethod(
        qApp, [&] { ++posted; }, Qt::QueuedConnection);
    QTimer::singleShot(0, [&] { dueTimer = true; });

    toDelayMS(0);
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(dueTimer);

    QMetaObject::invokeMethod(
        qApp, [&] { ++posted; }, Qt::QueuedConnection);
    // A negative delay acts like zero: one pass over the pending events.
    toDelayMS(-5);
    EXPECT_EQ(posted, 2);
}

// A link's tick can run inside another handler's wait and wait itself: the
// inner wait runs out in full and the outer one still ends after its time.
TEST(DelayMS, AHandlerInsideTheWaitMayWaitAgain)
{
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 innerStart = -1, innerEnd = -1;
    QTimer::singleShot(10, [&] {
        innerStart = elapsed.elapsed();
        toDelayMS(150);
        innerEnd = elapsed.elapsed();
    });

    // The inner wait starts near 10 ms and ends near 160, past the outer limit of 50. The outer
    // call cannot return before the handler on its stack does.
    toDelayMS(50);

    ASSERT_GE(innerStart, 0);
    EXPECT_GE(innerEnd - innerStart, 150);
    EXPECT_GE(elapsed.elapsed(), innerEnd);
}

// Sleeping until the next event, not spinning: a wait costs next to no
// processor time.
TEST(DelayMS, DoesNotSpin)
{
    const auto cpuMs = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    };
    const long before = cpuMs();
    toDelayMS(400);
    // A spinning wait would use close to 400 ms of this thread's time.
    EXPECT_LT(cpuMs() - before, 100);
}
