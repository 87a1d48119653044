#pragma once

#include <QList>
#include <QStringList>

// The three link lists of the service and the barrier they make: every live
// link ticks exactly once per cycle, and the next cycle starts the moment the
// last link of the current one has reported the end of its tick. Entries are
// link control indexes 0 to 14 as decimal text; an index stands in at most
// one list.
//
// Written by start-up and the group mode request (takeFreeControl,
// returnControl) and by the link events (processCompleted); each change is
// made within one call. The caller applies what a call returns to the links:
// plain data in, plain data out, so tests need no link.

namespace corvantis {

// What the links must do after a report.
struct PollCycleStep {
    // The reporting link is not in the current cycle (its group was
    // disabled while it ticked): stop it rather than release it.
    bool stopReporter = false;
    // Links to release for one tick each (MainController true), in order.
    QList<int> release;
};

class PollCycle {
public:
    static constexpr int ControlCount = 15;

    // lst_IPDongleDead holds "0" to "14"; the other two are empty.
    PollCycle();

    // Hands out the first free control and puts it into the current cycle
    // (start-up and enabling a group); -1 when none is free.
    int takeFreeControl();
    // Takes a control out of the cycle and frees it (disabling a group, whose
    // link is halted first). When it was the last of the current cycle not
    // to have reported, the cycle ends here as at a last report: the links
    // waiting as reported are returned, in order, to be released. A link
    // whose tick was under way still reports, and is stopped then.
    QList<int> returnControl(int control);
    // Whether the link has reported the end of its tick and waits for the
    // others of the cycle.
    bool waitsForRelease(int control) const { return m_alive.contains(QString::number(control)); }

    // EventProcessCompleted of the link with this control index.
    PollCycleStep processCompleted(int control);

    const QStringList &lst_IPDongleDead() const { return m_dead; }
    const QStringList &lst_IPDongleProcess() const { return m_process; }
    const QStringList &lst_IPDongleAlive() const { return m_alive; }

private:
    // Once no link of the current cycle is left to report, every waiting
    // link goes into the next one; returns them.
    QList<int> endCycleWhenDone();

    QStringList m_dead;
    QStringList m_process;
    QStringList m_alive;
};

} // namespace corvantis
