/*
 * Keeps each link index as decimal text in one of three lists. Reporting and returning a control
 * both finish in endCycleWhenDone, which starts the next cycle once the process list is empty.
 */
#include "service/PollCycle.h"

namespace corvantis {

PollCycle::PollCycle()
{
    for (int c = 0; c < ControlCount; ++c)
        m_dead << QString::number(c);
}

int PollCycle::takeFreeControl()
{
    if (m_dead.isEmpty())
        return -1;
    const QString control = m_dead.takeFirst();
    m_process << control;
    return control.toInt();
}

QList<int> PollCycle::returnControl(int control)
{
    const QString key = QString::number(control);
    // An index found in neither list is not added to the free ones, so returning a control twice
    // cannot duplicate it.
    if (m_process.removeOne(key))
        m_dead << key;
    if (m_alive.removeOne(key))
        m_dead << key;
    return endCycleWhenDone();
}

PollCycleStep PollCycle::processCompleted(int control)
{
    PollCycleStep step;
    const QString key = QString::number(control);
    if (m_process.removeOne(key))
        m_alive << key;
    else
        step.stopReporter = true;
    step.release = endCycleWhenDone();
    return step;
}

QList<int> PollCycle::endCycleWhenDone()
{
    QList<int> release;
    if (!m_process.isEmpty())
        return release;
    // With 0 and 1 waiting, a report from 2 empties the process list and releases 0, 1, 2.
    for (const QString &alive : std::as_const(m_alive)) {
        m_process << alive;
        release << alive.toInt();
    }
    m_alive.clear();
    return release;
}

} // namespace corvantis
