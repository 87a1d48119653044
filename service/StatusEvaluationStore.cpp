/*
 * Passes each result of an evaluation on to the database or mail control at once, without
 * collecting any. Only mails have a choice of path: through the waiting list once one is set,
 * otherwise straight to the mail control, or nowhere when that is null.
 */
#include "service/StatusEvaluationStore.h"

#include "service/AlarmMail.h"
#include "service/ServiceLogging.h"
#include "service/WaitingEvents.h"

#include "database/uctlADO.h"

namespace corvantis {

void StatusEvaluationStore::writeGroupLog(GroupEvent event, qint16 groupIdx, qint16 pduIdx, qint16 outletIdx,
                                          const QString &exData)
{
    m_database.toSETSYSLog(event, QString(), groupIdx, pduIdx, outletIdx, exData);
}

void StatusEvaluationStore::queueMail(const QString &text)
{
    // The list is asked first even without a mail control; it then drops the mail itself. Group -1
    // matches no real group, so a waiting alarm mail does not make waits() true for one.
    if (m_waiting)
        m_waiting->queue(m_mail, lcService, {"alarm mail", "titled", text}, -1, text, m_clock.now());
    else if (m_mail)
        queueMailNow(*m_mail, m_clock, text);
}

void StatusEvaluationStore::deleteOutlets(qint16 groupIdx, qint16 pduIdx)
{
    m_database.toDELETEOutlet(groupIdx, pduIdx);
}

void StatusEvaluationStore::storePDU(qint16 groupIdx, qint16 pduIdx, const QStringList &columns)
{
    m_database.toSETPDU(groupIdx, pduIdx, columns, qint16(columns.size()));
}

void StatusEvaluationStore::storeOutlet(qint16 groupIdx, qint16 pduIdx, qint16 outletIdx, const QStringList &columns)
{
    m_database.toSETOutlet(groupIdx, pduIdx, outletIdx, columns, qint16(columns.size()));
}

} // namespace corvantis
