#include "database/PDULogCSVFile.h"

namespace corvantis {

namespace {

QString doubledQuotes(QString text) { return text.replace(QLatin1Char('"'), QLatin1String("\"\"")); }

// A spreadsheet reads ="a,b" as the two fields ="a and b"; quoted as a
// CSV field the formula stays one cell.
QString asField(const QString &cell, const QString &value)
{
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')))
        return cell;
    return QLatin1Char('"') + doubledQuotes(cell) + QLatin1Char('"');
}

QString compactDate(const QDate &day) { return day.toString(QStringLiteral("yyyyMMdd")); }

} // namespace

QString csvTextCell(const QString &text)
{
    return asField(QLatin1String("=\"") + doubledQuotes(text) + QLatin1Char('"'), text);
}

QString csvNumberCell(const QString &number) { return asField(QLatin1Char('=') + number, number); }

QString csvLine(const QStringList &cells) { return cells.join(QLatin1Char(',')); }

QString pduLogCSVHeader()
{
    static const QString unit = QStringLiteral("Celsius");
    static const QStringList captions{
        "Date",
        "Time",
        "Model",
        "Name",
        "Status",
        "Circuit A max. amp.",
        "Circuit A load amp.",
        "Circuit A alarm amp.",
        "Circuit B max. amp.",
        "Circuit B load amp.",
        "Circuit B alarm amp.",
        "Total load amp.",
        "TH status",
        "TH temp. reading ( " + unit + " )",
        "TH temp. alarm ( " + unit + " )",
        "TH humid. reading ( Percentage )",
        "TH humid. alarm ( Percentage )",
    };
    QStringList cells;
    for (const QString &caption : captions)
        cells.append(csvTextCell(caption));
    return csvLine(cells);
}

QString pduLogCSVFolder(const QDate &today) { return QStringLiteral("Temp_") + compactDate(today); }

QString pduLogCSVFileName(const QString &groupKey, const QString &level, const QDate &from, const QDate &to)
{
    return QStringLiteral("IPDongleGroup%1_Level%2_%3_%4.csv").arg(groupKey, level, compactDate(from), compactDate(to));
}

QString pduLogCSVWebName(const QDate &today, const QString &fileName)
{
    return pduLogCSVFolder(today) + QLatin1Char('\\') + fileName;
}

} // namespace corvantis
