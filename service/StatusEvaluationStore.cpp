#include "service/StatusEvaluationStore.h"

#include "database/SettingsCache.h"
#include "database/uctlADO.h"
#include "mail/MailRecipientList.h"
#include "mail/uctlMailEngine.h"

namespace corvantis {

void StatusEvaluationStore::writeGroupLog(qint16 code, qint16 groupIdx, qint16 pduIdx, qint16 outletIdx,
                                          const QString &exData)
{
    m_database.toSETSYSLog(code, QString(), groupIdx, pduIdx, outletIdx, exData);
}

void StatusEvaluationStore::queueMail(const QString &text)
{
    QStringList addresses;
    for (const MailRecipientRecord &recipient : SettingsCache.MailRecipient)
        addresses.append(recipient.EmailAddress);
    m_mail.toOutputMailFile(m_clock.now().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")),
                            BuildRecipientList(addresses), QString(), QString(), text, text, QString());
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
