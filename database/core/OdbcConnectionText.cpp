/*
 * Composes ODBC connection text for the PostgreSQL driver and blanks out the password in such text
 * for display. The three-value odbcConnectionText() takes server and port from the environment and
 * hands on to the five-value one, where braced() wraps the password. maskedConnectionText() reads
 * that brace form back, so both must agree on the doubled '}'.
 */
#include "database/core/OdbcConnectionText.h"

#include <QtGlobal>

namespace corvantis {

namespace {
QString braced(const QString &value)
{
    QString escaped = value;
    escaped.replace(QLatin1String("}"), QLatin1String("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}
} // namespace

QString databaseServerHost()
{
    // A variable set to the empty text counts as unset.
    const QString host = qEnvironmentVariable("CORVANTIS_DB_HOST");
    return host.isEmpty() ? QStringLiteral("localhost") : host;
}

QString databaseServerPort()
{
    const QString port = qEnvironmentVariable("CORVANTIS_DB_PORT");
    return port.isEmpty() ? QStringLiteral("5432") : port;
}

QString odbcConnectionText(const QString &database, const QString &user, const QString &password)
{
    return odbcConnectionText(databaseServerHost(), databaseServerPort(), database, user, password);
}

QString odbcConnectionText(const QString &server, const QString &port, const QString &database, const QString &user,
                           const QString &password)
{
    // One arg() call with all five values replaces the marks in a single pass, so a "%1" inside a
    // password stays as it is.
    return QStringLiteral("Driver={PostgreSQL UNICODE};Server=%1;Port=%2;Database=%3;Uid=%4;Pwd=%5;")
        .arg(server, port, database, user, braced(password));
}

QString maskedConnectionText(const QString &connectionText)
{
    QString out;
    qsizetype i = 0;
    const qsizetype n = connectionText.size();
    while (i < n) {
        const qsizetype equals = connectionText.indexOf(QLatin1Char('='), i);
        const qsizetype semicolon = connectionText.indexOf(QLatin1Char(';'), i);
        // No '=' before the next ';' means there is no pair here: in "abc;Uid=x" the part "abc;"
        // is copied unchanged.
        if (equals < 0 || (semicolon >= 0 && semicolon < equals)) {
            // A part without a value ends at its ';'.
            const qsizetype end = semicolon < 0 ? n : semicolon + 1;
            out += connectionText.mid(i, end - i);
            i = end;
            continue;
        }
        const QString key = connectionText.mid(i, equals - i).trimmed();
        qsizetype valueEnd = equals + 1;
        // A braced value runs to its closing brace; "}}" inside it is one '}'.
        qsizetype start = valueEnd;
        while (start < n && connectionText.at(start) == QLatin1Char(' '))
            ++start;
        // The end of a braced value must be found before looking for ';', as the value may hold
        // one: "Pwd={x;}}y};" becomes "Pwd=****;". Without a closing brace valueEnd reaches n, and
        // the whole rest counts as the value.
        if (start < n && connectionText.at(start) == QLatin1Char('{')) {
            valueEnd = start + 1;
            while (valueEnd < n) {
                if (connectionText.at(valueEnd) == QLatin1Char('}')) {
                    if (valueEnd + 1 < n && connectionText.at(valueEnd + 1) == QLatin1Char('}')) {
                        valueEnd += 2;
                        continue;
                    }
                    ++valueEnd;
                    break;
                }
                ++valueEnd;
            }
        }
        const qsizetype pairEnd = connectionText.indexOf(QLatin1Char(';'), valueEnd);
        const qsizetype end = pairEnd < 0 ? n : pairEnd;
        const bool secret = key.compare(QLatin1String("pwd"), Qt::CaseInsensitive) == 0
            || key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0;
        out += connectionText.mid(i, equals + 1 - i);
        out += secret ? QStringLiteral("****") : connectionText.mid(equals + 1, end - equals - 1);
        if (pairEnd >= 0)
            out += QLatin1Char(';');
        i = pairEnd < 0 ? n : pairEnd + 1;
    }
    return out;
}

} // namespace corvantis
