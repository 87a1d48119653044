#pragma once

#include "database/core/DatabaseConnection.h"

#include <QString>

#include <optional>

namespace corvantis {

// The rows of tb_MailList on the mail control's own connection: one row per
// queued mail, keyed by Idx, with the path of its mail file and its queueing
// time. Every value is a bound parameter; a failing statement throws
// DatabaseError.
class MailQueueTable {
public:
    struct Row {
        QString Idx;
        QString FileName;
    };

    // Opens the connection; unlike the data access control's, a connection
    // that cannot be opened throws DatabaseError.
    void open(const QString &database, const QString &user, const QString &password);
    void close();

    // The row queued first (by LastDateModified), limited to the row of that
    // file name when one is given; nothing on an empty table.
    std::optional<Row> oldest(const QString &fileName = {});
    bool contains(const QString &idx);
    void insert(const QString &idx, const QString &fileName, const QString &lastDateModified);
    void remove(const QString &idx);

private:
    DatabaseConnection m_connection{QStringLiteral("MailQueueTable")};
};

} // namespace corvantis
