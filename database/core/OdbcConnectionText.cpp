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
    return QStringLiteral("Driver={PostgreSQL UNICODE};Server=%1;Port=%2;Database=%3;Uid=%4;Pwd=%5;")
        .arg(server, port, database, user, braced(password));
}

} // namespace corvantis
