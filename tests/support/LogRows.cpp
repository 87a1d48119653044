/*
 * Fills a log table with one INSERT whose SELECT crosses an array of levels with a number series,
 * so the server makes the rows. The INSERT names no columns, so the expressions must follow the
 * table's column order. filledLogIndex() repeats the key formula in C++; the two have to change
 * together.
 */
#include "tests/support/LogRows.h"

#include "database/core/SchemaStatements.h"
#include "database/core/SchemaTables.h"
#include "database/uctlADO.h"

namespace dbtest {

namespace {
// Keys keep seven digits up to n = 8000000, so they sort alike as text and as numbers. Row 1 of
// level "2" gets "F28999999".
constexpr int KeyBase = 9000000;
}

QString filledLogIndex(int n, const QString &level)
{
    return QStringLiteral("F") + level + QString::number(KeyBase - n);
}

void fillLogRows(corvantis::uctlADO &ado, const QString &table, int rows, const QStringList &levels)
{
    // The series starts at 1, so the first row is stamped 00:01:00.
    const QString moment = QStringLiteral("(TIMESTAMP '2011-01-01 00:00:00' + n * INTERVAL '1 minute')");
    QStringList values;
    for (const QString &column : corvantis::schemaTable(table).columnNames()) {
        if (column == QLatin1String("LogIndex"))
            values << QStringLiteral("'F' || l || (%1 - n)::text").arg(KeyBase);
        else if (column == QLatin1String("Date"))
            values << QStringLiteral("to_char(%1, 'YYYY/MM/DD')").arg(moment);
        else if (column == QLatin1String("Time"))
            values << QStringLiteral("to_char(%1, 'HH24:MI:SS')").arg(moment);
        else if (column == QLatin1String("DeviceLevel"))
            values << QStringLiteral("l");
        else
            values << QStringLiteral("'x'");
    }
    // A table without levels takes one pass with an empty level.
    QStringList quoted;
    // The quotes make an empty level the array {""} with one element; a bare {} would have none
    // and insert nothing.
    for (const QString &level : levels.isEmpty() ? QStringList{QString()} : levels)
        quoted << QLatin1Char('"') + level + QLatin1Char('"');
    ado.runStatement(QStringLiteral("INSERT INTO %1 SELECT %2 FROM unnest(CAST(? AS TEXT[])) AS l, "
                                    "generate_series(1, CAST(? AS INTEGER)) AS n")
                         .arg(corvantis::quoteIdentifier(table), values.join(QLatin1String(", "))),
                     {QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}'), QString::number(rows)});
}

} // namespace dbtest
