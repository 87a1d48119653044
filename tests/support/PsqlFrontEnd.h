#pragma once

#include <QProcess>
#include <QString>

#include <memory>

// The web front end as the service meets it: plain SQL from psql, on
// connections of its own, against a scratch database of the private
// cluster (as the superuser).
namespace dbtest {

class PsqlFrontEnd {
public:
    explicit PsqlFrontEnd(QString database);

    // Runs the script to its end; "" on success, else psql's error output.
    QString run(const QString &sql) const;
    // Starts psql on the script on a connection of its own and returns at
    // once; every statement commits by itself.
    std::unique_ptr<QProcess> start(const QString &sql) const;
    // psql's error output of a started script that has ended, "" when it
    // succeeded.
    static QString outcome(QProcess &process);

    // The rows of a query as psql prints them unaligned: one line a row,
    // the columns joined by "|"; "<error>" and psql's output when it fails.
    QString select(const QString &sql) const;

    // A SQL expression for any text, control characters included.
    static QString literal(const QString &text);
    // An INSERT of a new tb_Request row (Status "1", Timeout "0").
    static QString insertRequest(const QString &requestID, const QString &userID, const QString &input,
                                 const QString &stamp);

private:
    QString m_database;
};

} // namespace dbtest
