#include "MailQueueTable.h"

#include "OdbcConnectionText.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace corvantis {

namespace {

QSqlQuery run(const QString &connectionName, const QString &sql, const QStringList &values)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isOpen())
        throw MailQueueError("the mail queue connection is not open");
    QSqlQuery query(db);
    if (!query.prepare(sql))
        throw MailQueueError(query.lastError().text().toStdString());
    for (const QString &v : values)
        query.addBindValue(v.isNull() ? QString(QLatin1String("")) : v);
    if (!query.exec())
        throw MailQueueError(query.lastError().text().toStdString());
    return query;
}

} // namespace

MailQueueTable::MailQueueTable()
    : m_connectionName(QStringLiteral("mail-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

MailQueueTable::~MailQueueTable()
{
    close();
}

void MailQueueTable::open(const QString &database, const QString &user, const QString &password)
{
    close();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_connectionName);
    db.setDatabaseName(odbcConnectionText(database, user, password));
    if (!db.open()) {
        // The driver's text may quote the connection text; it is not passed on.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw MailQueueError("the mail queue connection could not be opened");
    }
}

void MailQueueTable::close()
{
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

std::optional<MailQueueTable::Row> MailQueueTable::oldest(const QString &fileName) const
{
    QSqlQuery q = fileName.isEmpty()
                      ? run(m_connectionName,
                            QStringLiteral("SELECT \"Idx\", \"FileName\" FROM \"tb_MailList\" "
                                           "ORDER BY \"LastDateModified\", \"Idx\" LIMIT 1"),
                            {})
                      : run(m_connectionName,
                            QStringLiteral("SELECT \"Idx\", \"FileName\" FROM \"tb_MailList\" WHERE \"FileName\" = ? "
                                           "ORDER BY \"LastDateModified\", \"Idx\" LIMIT 1"),
                            {fileName});
    if (!q.next())
        return std::nullopt;
    return Row{q.value(0).toString(), q.value(1).toString()};
}

bool MailQueueTable::contains(const QString &idx) const
{
    QSqlQuery q = run(m_connectionName, QStringLiteral("SELECT 1 FROM \"tb_MailList\" WHERE \"Idx\" = ?"), {idx});
    return q.next();
}

void MailQueueTable::insert(const QString &idx, const QString &fileName, const QString &lastDateModified)
{
    run(m_connectionName,
        QStringLiteral("INSERT INTO \"tb_MailList\" (\"Idx\", \"FileName\", \"LastDateModified\") VALUES (?, ?, ?)"),
        {idx, fileName, lastDateModified});
}

void MailQueueTable::remove(const QString &idx)
{
    run(m_connectionName, QStringLiteral("DELETE FROM \"tb_MailList\" WHERE \"Idx\" = ?"), {idx});
}

} // namespace corvantis
