/*
 * Runs SQL scripts through a separate psql process and turns the way it ended into text. run and
 * select both go through start, which feeds the script to psql's standard input, then wait up to
 * two minutes and hand the ended process to outcome. The static SQL helpers only build text and
 * need no process.
 */
#include "tests/support/PsqlFrontEnd.h"

#include "tests/support/DbTestEnv.h"

#include <QProcessEnvironment>
#include <QStringList>

namespace dbtest {

PsqlFrontEnd::PsqlFrontEnd(QString database)
    : m_database(std::move(database))
{ }

std::unique_ptr<QProcess> PsqlFrontEnd::start(const QString &sql) const
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), superuserPassword());
    process->setProcessEnvironment(env);
    // ON_ERROR_STOP makes psql end with a non-zero exit code at the first failing statement, which
    // outcome relies on; -X keeps a user's psqlrc from changing settings or output.
    process->start(QStringLiteral("psql"),
                   {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                    QStringLiteral("-h"), host(), QStringLiteral("-p"), port(), QStringLiteral("-U"),
                    QStringLiteral("postgres"), QStringLiteral("-d"), m_database, QStringLiteral("-f"),
                    QStringLiteral("-")});
    process->write(sql.toUtf8());
    // Ends psql's input once the script is written; without it psql would wait for more and not
    // exit.
    process->closeWriteChannel();
    return process;
}

QString PsqlFrontEnd::outcome(QProcess &process)
{
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return QString();
    return QStringLiteral("psql failed (%1): %2")
        .arg(process.exitCode())
        .arg(QString::fromUtf8(process.readAllStandardError()));
}

QString PsqlFrontEnd::run(const QString &sql) const
{
    const auto process = start(sql);
    if (!process->waitForFinished(120000))
        return QStringLiteral("psql did not finish: ") + process->errorString();
    return outcome(*process);
}

QString PsqlFrontEnd::select(const QString &sql) const
{
    const auto process = start(QStringLiteral("\\pset tuples_only on\n\\pset format unaligned\n") + sql);
    if (!process->waitForFinished(120000))
        return QStringLiteral("<error> psql did not finish");
    const QString failure = outcome(*process);
    if (!failure.isEmpty())
        return QStringLiteral("<error> ") + failure;
    return QString::fromUtf8(process->readAllStandardOutput());
}

// Characters below 32 become chr() calls and the text between them quoted pieces with doubled
// quotes: it's, a tab and x give 'it''s' || chr(9) || 'x'.
QString PsqlFrontEnd::literal(const QString &text)
{
    QStringList parts;
    QString run;
    const auto flush = [&] {
        if (!run.isEmpty())
            parts << QLatin1Char('\'') + QString(run).replace(QLatin1Char('\''), QLatin1String("''"))
                    + QLatin1Char('\'');
        run.clear();
    };
    for (const QChar c : text) {
        if (c.unicode() < 32) {
            flush();
            parts << QStringLiteral("chr(%1)").arg(c.unicode());
        } else {
            run += c;
        }
    }
    flush();
    if (parts.isEmpty())
        return QStringLiteral("''");
    return parts.join(QLatin1String(" || "));
}

QString PsqlFrontEnd::insertRequest(const QString &requestID, const QString &userID, const QString &input,
                                    const QString &stamp)
{
    // One arg call with four values fills the markers in a single pass, so an input holding %3
    // stays as it is; chained calls would put the user ID there.
    return QStringLiteral("INSERT INTO \"tb_Request\" (\"RequestID\", \"Input\", \"Output\", \"Status\", \"Timeout\", "
                          "\"UserID\", \"LastDateModified\") VALUES (%1, %2, '', '1', '0', %3, %4);\n")
        .arg(literal(requestID), literal(input), literal(userID), literal(stamp));
}

} // namespace dbtest
