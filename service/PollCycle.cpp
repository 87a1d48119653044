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

void PollCycle::returnControl(int control)
{
    const QString key = QString::number(control);
    if (m_process.removeOne(key))
        m_dead << key;
    if (m_alive.removeOne(key))
        m_dead << key;
}

PollCycleStep PollCycle::processCompleted(int control)
{
    PollCycleStep step;
    const QString key = QString::number(control);
    if (m_process.removeOne(key))
        m_alive << key;
    else
        step.stopReporter = true;

    if (m_process.isEmpty()) {
        for (const QString &alive : std::as_const(m_alive)) {
            m_process << alive;
            step.release << alive.toInt();
        }
        m_alive.clear();
    }
    return step;
}

} // namespace corvantis
