#pragma once

#include "device_link/mGlobalVariablePDU.h"
#include "device_link/uctlIPDongle.h"

#include <QObject>
#include <QStringList>

#include <vector>

// A test oracle, not the program's code: it copies what the service's poll
// cycle does, so that the link tests can drive links without the service.
// The service has its own poll cycle; keep this one in step with it.
//
// Drives links the way the main form does: every link of the cycle ticks
// once, and when the last one has reported EventProcessCompleted all of them
// are released again with MainController. Records every event of every link,
// with ConnectingCount as it stood right after the event.
class PollCycleOracle : public QObject {
public:
    struct Event {
        int link;
        char kind; // 'P' EventProcessCompleted, 'S' EventUpdateStatus, 'C' EventIPDongleConnected
        int status;
        qint16 connectingCount;
    };

    // Adds a link to the current cycle; the caller starts it.
    void add(corvantis::uctlIPDongle *link)
    {
        const int index = int(m_links.size());
        m_links.push_back(link);
        m_ticks.push_back(0);
        m_process << QString::number(index);
        connect(link, &corvantis::uctlIPDongle::EventProcessCompleted, this, [this, index] { completed(index); });
        connect(link, &corvantis::uctlIPDongle::EventUpdateStatus, this,
                [this, index](qint32 status) { record(index, 'S', status); });
        connect(link, &corvantis::uctlIPDongle::EventIPDongleConnected, this, [this, index] { record(index, 'C', 0); });
    }

    // Takes a link out of the cycle, as disabling its group does, and ends
    // the cycle when the others all reported; the caller halts the link. A
    // tick already under way still reports, and the link is stopped then.
    void disable(int link)
    {
        const QString key = QString::number(link);
        m_process.removeAll(key);
        m_alive.removeAll(key);
        releaseIfCycleDone();
    }
    // Puts a link back into the cycle; the caller starts it.
    void enable(int link) { m_process << QString::number(link); }

    const std::vector<Event> &events() const { return m_events; }
    int ticks(int link) const { return m_ticks[link]; }
    // Largest difference in ticks between two links seen at any report.
    int worstTickSpread() const { return m_worstSpread; }

    // The link's own events in order, as "S2 P P S1 C P ...".
    QStringList eventsOf(int link) const
    {
        QStringList out;
        for (const Event &e : m_events)
            if (e.link == link)
                out << (e.kind == 'S' ? QStringLiteral("S%1").arg(e.status) : QString(QChar(e.kind)));
        return out;
    }
    // Index in events() of the link's first event of that kind (and status), or -1.
    int firstEvent(int link, char kind, int status = -1, size_t from = 0) const
    {
        for (size_t i = from; i < m_events.size(); ++i) {
            const Event &e = m_events[i];
            if (e.link == link && e.kind == kind && (status < 0 || e.status == status))
                return int(i);
        }
        return -1;
    }
    int count(int link, char kind, int status = -1, size_t from = 0) const
    {
        int n = 0;
        for (size_t i = from; i < m_events.size(); ++i) {
            const Event &e = m_events[i];
            n += e.link == link && e.kind == kind && (status < 0 || e.status == status);
        }
        return n;
    }

private:
    void record(int link, char kind, int status)
    {
        m_events.push_back({link, kind, status, corvantis::ConnectingCount});
    }

    void completed(int index)
    {
        ++m_ticks[index];
        record(index, 'P', 0);
        int low = m_ticks[0], high = m_ticks[0];
        for (int t : m_ticks) {
            low = std::min(low, t);
            high = std::max(high, t);
        }
        m_worstSpread = std::max(m_worstSpread, high - low);

        const QString key = QString::number(index);
        if (m_process.removeOne(key))
            m_alive << key;
        else
            m_links[index]->toStopIPDongle();
        releaseIfCycleDone();
    }

    void releaseIfCycleDone()
    {
        if (m_process.isEmpty()) {
            for (const QString &alive : std::as_const(m_alive)) {
                m_process << alive;
                m_links[alive.toInt()]->setMainController(true);
            }
            m_alive.clear();
        }
    }

    std::vector<corvantis::uctlIPDongle *> m_links;
    std::vector<int> m_ticks;
    std::vector<Event> m_events;
    QStringList m_process;
    QStringList m_alive;
    int m_worstSpread = 0;
};
