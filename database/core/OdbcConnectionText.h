#pragma once

#include <QString>

namespace corvantis {

// Where the database server is: localhost:5432 unless CORVANTIS_DB_HOST and
// CORVANTIS_DB_PORT say otherwise (tests and the run script point them at a
// private cluster).
QString databaseServerHost();
QString databaseServerPort();

// The ODBC connection text for the PostgreSQL driver. Pairs are joined by ';'
// with no blank after it: the Linux driver manager ignores every pair after
// the first when blanks follow the separators. The password is wrapped in
// braces with '}' doubled, so ';', '=' and blanks inside it are safe.
QString odbcConnectionText(const QString &database, const QString &user, const QString &password);
QString odbcConnectionText(const QString &server, const QString &port, const QString &database, const QString &user,
                           const QString &password);

// The connection text with the value of its password pair ("Pwd" or
// "Password", any case; braced or not) replaced by "****", for a text that
// is shown. The other pairs stay as they are.
QString maskedConnectionText(const QString &connectionText);

} // namespace corvantis
