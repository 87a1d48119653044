/*
 * Holds log rows and mails until the database takes them, keeping their order. Rows have one queue
 * per group, so a refused row holds up only its own group, while mails share a single queue. A new
 * entry goes to the back and the queue is then worked from the front, the same path that later
 * retries take. The first refusal ends the pass, and the tried flag keeps repeated failures of
 * that entry quiet.
 */
#include "service/WaitingEvents.h"

#include "service/AlarmMail.h"

#include "database/core/DatabaseError.h"
#include "database/uctlADO.h"
#include "platform/TextFormats.h"

namespace corvantis {

namespace {

enum class WaitingWrite { Done, Waits };

// Only a DatabaseError makes the entry wait. The first time it is thrown on into contained, which
// has to stop it for the lines below to run; on later tries it ends here, so a long outage does
// not report the same entry again and again.
WaitingWrite writeOrWait(LogCategory category, const StepName &name, bool firstTry, const std::function<void()> &write)
{
    bool refused = false;
    contained(category, name, [&] {
        try {
            write();
        } catch (const DatabaseError &) {
            refused = true;
            if (firstTry)
                throw;
        }
    });
    if (refused && firstTry)
        qCInfo(category) << name << "waits until the database takes it";
    return refused ? WaitingWrite::Waits : WaitingWrite::Done;
}

} // namespace

void WaitingLogRows::write(uctlADO &database, LogCategory category, const StepName &step, int group, GroupEvent event,
                           const QDateTime &moment, qint16 pduIdx)
{
    if (group < 0 || group >= GroupCount)
        return;
    QList<Row> &rows = m_rows[std::size_t(group)];
    Row row{category, step, event, pduIdx, moment};
    // Behind one that waits, its first try comes only then: its line says
    // so now.
    if (!rows.isEmpty()) {
        // Marked as tried, the row fails quietly from now on and is reported as late once it is
        // written.
        row.tried = true;
        qCWarning(category) << step << "waits behind an earlier row of the group";
    }
    rows.append(row);
    writeGroup(database, group);
}

void WaitingLogRows::writeWaiting(uctlADO &database)
{
    for (int g = 0; g < GroupCount; ++g)
        writeGroup(database, g);
}

void WaitingLogRows::writeGroup(uctlADO &database, int group)
{
    QList<Row> &rows = m_rows[std::size_t(group)];
    while (!rows.isEmpty()) {
        // A copy, because the row is still used after removeFirst, and its tried flag has to show
        // the state before this attempt. With three rows and the second refused, the first is
        // gone, the second stays in front marked as tried, and the third is not touched.
        const Row row = rows.first();
        const WaitingWrite written = writeOrWait(row.category, row.step, !row.tried, [&] {
            database.toSETSYSLog(row.event, QString(), qint16(group), row.pdu, 0, QString(), row.moment);
        });
        if (written == WaitingWrite::Waits) {
            rows.first().tried = true;
            return; // the later rows of the group stay behind it
        }
        rows.removeFirst();
        if (row.tried)
            qCInfo(row.category).noquote()
                << row.step << "written late, for its event at" << platform::stampText(row.moment);
    }
}

void WaitingMails::queue(uctlMailEngine *mail, LogCategory category, const StepName &step, int group,
                         const QString &text, const QDateTime &moment, const std::function<void()> &queued)
{
    Mail added{category, step, group, text, moment, queued};
    if (!m_mails.isEmpty()) {
        added.tried = true;
        qCWarning(category) << step << "waits behind an earlier mail";
    }
    m_mails.append(added);
    queueWaiting(mail);
}

void WaitingMails::queueWaiting(uctlMailEngine *mail)
{
    while (!m_mails.isEmpty()) {
        const Mail next = m_mails.first();
        bool queued = false;
        const WaitingWrite written = writeOrWait(next.category, next.step, !next.tried, [&] {
            // The result is false without an exception when there is no mail control, alarm mail
            // is off or queueMailAt returns an empty result. That counts as done, not as refused:
            // the mail is dropped and its callback is not called.
            queued = mail && alarmMailOn() && !queueMailAt(*mail, next.moment, next.text).isEmpty();
        });
        if (written == WaitingWrite::Waits) {
            m_mails.first().tried = true;
            return; // the later mails stay behind it
        }
        // Removed before the callback runs, so a callback that looks at this list no longer finds
        // the mail; the copy in next keeps the callback itself alive.
        m_mails.removeFirst();
        if (!queued)
            continue;
        if (next.queued)
            next.queued();
        if (next.tried)
            qCInfo(next.category).noquote()
                << next.step << "queued late, for its event at" << platform::stampText(next.moment);
    }
}

bool WaitingMails::waits(int group) const
{
    return std::any_of(m_mails.begin(), m_mails.end(), [group](const Mail &m) { return m.group == group; });
}

} // namespace corvantis
