#pragma once

#include <QMap>
#include <QString>

// A scratch copy of the service database for one test: a uniquely named
// database on the private cluster with every table of the schema and its
// default rows, as the installer makes them. Dropped again by the destructor.
// Connect to it as the superuser: dbtest::superuserPassword(), "postgres".
namespace dbtest {

class ServiceDatabase {
public:
    explicit ServiceDatabase(const QString &prefix);
    ~ServiceDatabase();
    ServiceDatabase(const ServiceDatabase &) = delete;
    ServiceDatabase &operator=(const ServiceDatabase &) = delete;

    const QString &name() const { return m_name; }
    // False when the cluster is missing or the schema could not be made;
    // error() then says why.
    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }

    // Inserts one row into a table of the copy: the given columns' values,
    // every other column empty. Throws corvantis::DatabaseError.
    void insertRow(const QString &table, const QMap<QString, QString> &values) const;

    // From refuseWrites until acceptWrites, every insert, update and delete
    // of the table fails as a statement the server refuses does (a trigger
    // that raises an error), while every other table takes its writes.
    void refuseWrites(const QString &table) const;
    void acceptWrites(const QString &table) const;

private:
    QString m_name;
    QString m_error;
};

} // namespace dbtest
