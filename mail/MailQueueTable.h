#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <stdexcept>

namespace corvantis {

// A failing statement on the mail queue (a closed connection included).
class MailQueueError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The rows of tb_MailList on the mail control's own connection: one row per
// queued mail, keyed by Idx, with the path of its mail file and its queueing
// time. Every value is a bound parameter; failures throw MailQueueError.
class MailQueueTable
{
public:
    struct Row
    {
        QString Idx;
        QString FileName;
    };

    MailQueueTable();
    ~MailQueueTable();
    MailQueueTable(const MailQueueTable &) = delete;
    MailQueueTable &operator=(const MailQueueTable &) = delete;

    // Opens the connection through the PostgreSQL ODBC driver; throws when it
    // cannot be opened.
    void open(const QString &database, const QString &user, const QString &password);
    void close();

    // The row queued first (by LastDateModified), limited to the row of that
    // file name when one is given; nothing on an empty table.
    std::optional<Row> oldest(const QString &fileName = {}) const;
    bool contains(const QString &idx) const;
    void insert(const QString &idx, const QString &fileName, const QString &lastDateModified);
    void remove(const QString &idx);

private:
    QString m_connectionName;
};

} // namespace corvantis
