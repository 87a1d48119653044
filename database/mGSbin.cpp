/*
 * Turns the delimited lines of a daily log into table rows or CSV text. One entry point loads the
 * lines and hands them to toReadLogLines, which walks them in order and passes each to record,
 * where the mode picks a builder. A builder answers std::nullopt when the field count does not
 * fit, and that single answer discards everything collected from the file. The caller's counter is
 * the one state carried between files, and it moves only when the walk ends without a refusal.
 */
#include "database/mGSbin.h"

#include "database/DailyLogFiles.h"
#include "database/PDULogCSVFile.h"
#include "platform/TextFile.h"
#include "device_link/mConvertion.h"

#include <optional>

namespace corvantis {

namespace {

// An older form of the reading line ends after CircuitBThreshold, before
// the sensor values.
constexpr qsizetype ShortPDULogFields = 11;
constexpr qsizetype PDULogFields = 18;
constexpr qsizetype EventLogFields = 4;

const QChar ValueSeparator{31};

// A count from 12 to 17 is refused because such a line breaks off within the sensor values; fields
// beyond the 18th are accepted and ignored.
bool isPDULogLine(const QStringList &f) { return f.size() == ShortPDULogFields || f.size() >= PDULogFields; }

QString unavailable() { return QStringLiteral("-"); }

// The sensor values of a short line: no sensor, nothing read.
const QStringList &shortLineSensorValues()
{
    static const QStringList values{"0", "0", "-", "-", "-", "-", "-"};
    return values;
}

std::optional<QStringList> pduLogRow(const QStringList &f, const QString &key)
{
    if (!isPDULogLine(f))
        return std::nullopt;
    const QStringList sensors = f.size() == ShortPDULogFields
        ? shortLineSensorValues()
        : f.mid(ShortPDULogFields, PDULogFields - ShortPDULogFields);
    // Eleven leading fields, the placeholder, the seven sensor values joined as one text and the
    // key make 14 values.
    return f.mid(0, ShortPDULogFields) << unavailable() << sensors.join(ValueSeparator) << key;
}

std::optional<QStringList> eventLogRow(const QStringList &f, const QString &key)
{
    if (f.size() < EventLogFields)
        return std::nullopt;
    // Two leading fields, nine placeholders, two closing fields and the key give the same 14
    // values as a reading row.
    QStringList row{f.at(0), f.at(1)};
    // ModelNumber to CircuitBThreshold: an event names no PDU reading.
    for (int i = 0; i < 9; ++i)
        row << unavailable();
    return row << f.at(2) << f.at(3) << key;
}

std::optional<QStringList> systemLogRow(const QStringList &f, const QString &key)
{
    if (f.size() < EventLogFields)
        return std::nullopt;
    return QStringList{f.at(0), f.at(1), f.at(2), f.at(3), key};
}

std::optional<QStringList> pduLogCSVLine(const QStringList &f)
{
    if (!isPDULogLine(f))
        return std::nullopt;
    // The cells go straight into one line: a day of a level is 1440 of them.
    QString line;
    line.reserve(256);
    const auto text = [&line](const QString &value) {
        if (!line.isEmpty())
            line += QLatin1Char(',');
        appendCsvTextCell(line, value);
    };
    // Unlike text, this puts its comma unconditionally, so a text cell has to come first in the
    // line.
    const auto number = [&line](const QString &value) {
        line += QLatin1Char(',');
        appendCsvNumberCell(line, value);
    };
    for (int i = 0; i < 4; ++i)
        text(f.at(i));
    text(toStatusText(f.at(4)));
    for (int i = 5; i < ShortPDULogFields; ++i)
        number(toCurrentText(f.at(i)));
    // Fields 6 and 9 have already been written on their own by the loop; this extra cell combines
    // them.
    number(toCurrentSumText(f.at(6), f.at(9)));
    // Both branches add one text cell and four number cells, so short and long lines fill the same
    // 17 columns.
    if (f.size() == ShortPDULogFields) {
        const QString none = QStringLiteral("0");
        text(QStringLiteral("N/A"));
        for (int i = 0; i < 4; ++i)
            number(none);
    } else {
        text(toSensorStatusText(f.at(11), f.at(12), f.at(13)));
        number(toTemperatureText(f.at(14)));
        number(toTemperatureText(f.at(15)));
        number(toHumidityText(f.at(16)));
        number(toHumidityText(f.at(17)));
    }
    return QStringList{line};
}

std::optional<QStringList> record(const QString &line, const QString &mode, qint64 key)
{
    const QStringList fields = line.split(DailyLogSeparator);
    const QString keyText = QString::number(key);
    if (mode == ReadPDULogRows)
        return pduLogRow(fields, keyText);
    if (mode == ReadEventLogRows)
        return eventLogRow(fields, keyText);
    if (mode == ReadSystemLogRows)
        return systemLogRow(fields, keyText);
    if (mode == ReadPDULogCSVLines)
        return pduLogCSVLine(fields);
    // Any other mode skips the field check, so no line is refused here.
    return QStringList{line};
}

} // namespace

LogFileRecords toReadLogTxtFile(const QString &path, qint32 &counter, const QString &mode)
{
    QStringList lines;
    if (!platform::readTextLines(path, &lines))
        return {};
    return toReadLogLines(lines, counter, mode);
}

LogFileRecords toReadLogLines(const QStringList &lines, qint32 &counter, const QString &mode)
{
    LogFileRecords records;
    records.reserve(qMin(lines.size(), qsizetype(MaxDailyLogLines)));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The stop line takes a place too; what follows it is never read.
        if (i >= MaxDailyLogLines)
            return {};
        const QString &line = lines.at(i);
        if (line.contains(dailyLogNoDataLine()))
            break;
        // With counter at 40, the first three records get the keys 40, 41 and 42, and counter ends
        // at 43.
        std::optional<QStringList> r = record(line, mode, qint64(counter) + records.size());
        if (!r)
            return {};
        records.append(std::move(*r));
    }
    counter += qint32(records.size());
    return records;
}

} // namespace corvantis
