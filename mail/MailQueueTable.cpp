/*
 * Keeps the mail queue in tb_MailList. insert() adds a row, oldest() looks up the one queued
 * first, and remove() deletes by the Idx that oldest() returned. Looking a row up does not take it
 * out, so it stays first in line until it is removed. The statements share m_connection, which
 * open() has to prepare.
 */
#include "mail/MailQueueTable.h"

namespace corvantis {

void MailQueueTable::open(const QString &database, const QString &user, const QString &password)
{
    m_connection.open(database, user, password);
    // The first statement tries the connection again and throws when it
    // still cannot be had.
    m_connection.run(QStringLiteral("SELECT 1"));
}

void MailQueueTable::close() { m_connection.close(); }

std::optional<MailQueueTable::Row> MailQueueTable::oldest(const QString &fileName)
{
    // Ties within one second fall to the key, so that the choice is stable.
    const StatementResult result = fileName.isEmpty()
        ? m_connection.run(QStringLiteral("SELECT \"Idx\", \"FileName\" FROM \"tb_MailList\" "
                                          "ORDER BY \"LastDateModified\", \"Idx\" LIMIT 1"))
        : m_connection.run(QStringLiteral("SELECT \"Idx\", \"FileName\" FROM \"tb_MailList\" "
                                          "WHERE \"FileName\" = ? "
                                          "ORDER BY \"LastDateModified\", \"Idx\" LIMIT 1"),
                           {fileName});
    // Also reached when a file name was given and no row carries it, even if the table holds other
    // rows.
    if (result.rows.isEmpty())
        return std::nullopt;
    return Row{result.rows.first().text(QStringLiteral("Idx")), result.rows.first().text(QStringLiteral("FileName"))};
}

bool MailQueueTable::contains(const QString &idx)
{
    return !m_connection.run(QStringLiteral("SELECT 1 FROM \"tb_MailList\" WHERE \"Idx\" = ?"), {idx}).rows.isEmpty();
}

void MailQueueTable::insert(const QString &idx, const QString &fileName, const QString &lastDateModified)
{
    m_connection.runChecked(
        QStringLiteral("INSERT INTO \"tb_MailList\" (\"Idx\", \"FileName\", \"LastDateModified\") VALUES (?, ?, ?)"),
        {idx, fileName, lastDateModified}, [&] {
            // The callback asks about the same three columns and values that the INSERT binds, so
            // both lists have to change together.
            return m_connection.rowStored(
                QStringLiteral("tb_MailList"),
                {QStringLiteral("Idx"), QStringLiteral("FileName"), QStringLiteral("LastDateModified")},
                {idx, fileName, lastDateModified});
        });
}

// An Idx without a row matches nothing, which SQL does not treat as an error.
void MailQueueTable::remove(const QString &idx)
{
    m_connection.run(QStringLiteral("DELETE FROM \"tb_MailList\" WHERE \"Idx\" = ?"), {idx});
}

} // namespace corvantis
