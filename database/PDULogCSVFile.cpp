/*
 * Builds the cells, lines and names of the CSV export as plain strings; no file is opened here.
 * Each cell is blanked of control characters first, then written either as a bare formula or, when
 * it holds a comma or a double quote, as a quoted CSV field around that formula. The append
 * functions do this work, and the variants that return a cell wrap them, so both give identical
 * text.
 */
#include "database/PDULogCSVFile.h"

#include "platform/TextChecks.h"

namespace corvantis {

namespace {

QString doubledQuotes(QString text) { return text.replace(QLatin1Char('"'), QLatin1String("\"\"")); }

// A spreadsheet reads ="a,b" as the two fields ="a and b"; such a value
// makes the cell a quoted CSV field, so that the formula stays one cell.
bool needsField(const QString &value) { return value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')); }

void appendAsField(QString &line, const QString &cell)
{
    line += QLatin1Char('"');
    line += doubledQuotes(cell);
    line += QLatin1Char('"');
}

QString compactDate(const QDate &day) { return day.toString(QStringLiteral("yyyyMMdd")); }

} // namespace

void appendCsvTextCell(QString &line, const QString &value)
{
    const QString text = platform::withControlCharactersBlanked(value);
    // Without a comma or a double quote there is nothing to double either.
    if (!needsField(text)) {
        line += QLatin1String("=\"");
        line += text;
        line += QLatin1Char('"');
        return;
    }
    // Quotes are doubled twice here, once for the formula's string and once for the CSV field
    // around it: a,b becomes "=""a,b""", and a double quote inside the value ends up as four.
    appendAsField(line, QLatin1String("=\"") + doubledQuotes(text) + QLatin1Char('"'));
}

void appendCsvNumberCell(QString &line, const QString &value)
{
    const QString number = platform::withControlCharactersBlanked(value);
    if (!needsField(number)) {
        line += QLatin1Char('=');
        line += number;
        return;
    }
    // A value of 1,5 is written as "=1,5" and stays one cell.
    appendAsField(line, QLatin1Char('=') + number);
}

QString csvTextCell(const QString &text)
{
    QString cell;
    appendCsvTextCell(cell, text);
    return cell;
}

QString csvNumberCell(const QString &number)
{
    QString cell;
    appendCsvNumberCell(cell, number);
    return cell;
}

// Joins without quoting anything and adds no line end: cells must already come from the cell
// functions, or a comma inside one would split it.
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
    // The four-argument form of arg replaces all markers in one pass, so a "%" sequence inside a
    // key is not expanded again.
    return QStringLiteral("IPDongleGroup%1_Level%2_%3_%4.csv").arg(groupKey, level, compactDate(from), compactDate(to));
}

QString pduLogCSVWebName(const QDate &today, const QString &fileName)
{
    return pduLogCSVFolder(today) + QLatin1Char('\\') + fileName;
}

} // namespace corvantis
