#pragma once

#include <QDateTime>
#include <QtGlobal>

namespace platform {

// Where the programs read the time. Wall time (local, as the texts that leave
// the program carry it) and a monotonic count for ages and time-outs. The
// programs use systemClock(); tests hand a ManualClock to whatever they drive
// so that minute and day rules run in seconds.
class Clock {
public:
    virtual ~Clock() = default;
    // Local wall time.
    virtual QDateTime now() const = 0;
    // Milliseconds on a clock that never goes back; only differences count.
    virtual qint64 elapsedMs() const = 0;

    QDate today() const { return now().date(); }
    QDateTime nowUtc() const { return now().toUTC(); }
};

// The process's real clock.
Clock &systemClock();

// A clock that moves only when told. Both readings advance together.
class ManualClock : public Clock {
public:
    explicit ManualClock(const QDateTime &start = QDateTime(QDate(2026, 1, 1), QTime(0, 0)))
        : m_now(start)
    { }

    QDateTime now() const override { return m_now; }
    qint64 elapsedMs() const override { return m_elapsed; }

    void setNow(const QDateTime &when) { m_now = when; }
    void advanceMs(qint64 ms)
    {
        m_now = m_now.addMSecs(ms);
        m_elapsed += ms;
    }
    void advanceSecs(qint64 s) { advanceMs(s * 1000); }

private:
    QDateTime m_now;
    qint64 m_elapsed = 0;
};

} // namespace platform
