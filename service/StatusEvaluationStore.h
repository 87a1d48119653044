#pragma once

#include "service/PDUStatusEvaluation.h"

namespace corvantis {

class uctlADO;
class uctlMailEngine;
class WaitingMails;

// The sink of the status evaluations in the running service: log rows, outlet
// deletions and field lists go to the data access control, alarm mails to the
// mail queue with the time of the clock, the recipients of SettingsCache and
// the text as title and body. A failing statement throws DatabaseError out of
// the evaluation, which the caller (the reply dispatch) catches.
class StatusEvaluationStore : public StatusEvaluationSink {
public:
    StatusEvaluationStore(uctlADO &database, uctlMailEngine &mail, const platform::Clock &clock)
        : StatusEvaluationStore(database, &mail, clock)
    { }
    // Without a mail control (null) no mail is queued.
    StatusEvaluationStore(uctlADO &database, uctlMailEngine *mail, const platform::Clock &clock)
        : m_database(database)
        , m_mail(mail)
        , m_clock(clock)
    { }

    // From then on, an alarm mail the database refuses waits there, to be
    // queued with its moment once the database takes it, instead of ending
    // the evaluation: the alarm gate has counted it as sent.
    void setWaitingMails(WaitingMails *waiting) { m_waiting = waiting; }

    void writeGroupLog(GroupEvent event, qint16 groupIdx, qint16 pduIdx, qint16 outletIdx,
                       const QString &exData) override;
    void queueMail(const QString &text) override;
    void deleteOutlets(qint16 groupIdx, qint16 pduIdx) override;
    void storePDU(qint16 groupIdx, qint16 pduIdx, const QStringList &columns) override;
    void storeOutlet(qint16 groupIdx, qint16 pduIdx, qint16 outletIdx, const QStringList &columns) override;

private:
    uctlADO &m_database;
    uctlMailEngine *m_mail;
    const platform::Clock &m_clock;
    WaitingMails *m_waiting = nullptr;
};

} // namespace corvantis
