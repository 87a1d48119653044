#include "database/DailyLogFiles.h"

#include "platform/TextChecks.h"

namespace corvantis {

namespace {

// One odd value (a name with a line break, the separator or an escape
// sequence in it) must not split or shift the fields of a whole day's file,
// nor act on the screen that shows it. The separator is a control
// character too.
static_assert(DailyLogSeparator.unicode() < 32);
QString fieldText(const QString &value) { return platform::withControlCharactersBlanked(value); }

QString dayFolder(const QDate &day)
{
    return QStringLiteral("Year_%1/Month_%2/Date_%3/")
        .arg(day.toString(QStringLiteral("yyyy")), day.toString(QStringLiteral("MM")),
             day.toString(QStringLiteral("dd")));
}

QString groupFolder(const QString &root, const QString &groupKey)
{
    return root + QStringLiteral("PDU_Group_") + groupKey + QLatin1Char('/');
}

} // namespace

QString dailyLogNoDataLine() { return QStringLiteral("No data has been recorded."); }

QString dailyLogRoot(const QString &backupFolder) { return backupFolder + QStringLiteral("VoltmereDataBackup/"); }

QString dailyPDULogFile(const QString &root, const QString &groupKey, const QDate &day, const QString &level)
{
    return groupFolder(root, groupKey) + QStringLiteral("PDULog/") + dayFolder(day) + QStringLiteral("Level_") + level
        + QStringLiteral(".txt");
}

QString dailyEventLogFile(const QString &root, const QString &groupKey, const QDate &day)
{
    return groupFolder(root, groupKey) + QStringLiteral("IP_dongle_event/") + dayFolder(day)
        + QStringLiteral("EVENT.txt");
}

QString dailySystemLogFile(const QString &root, const QDate &day)
{
    return root + QStringLiteral("SYSLog/") + dayFolder(day) + QStringLiteral("SYSTEM.txt");
}

const QStringList &dailyPDULogColumns()
{
    static const QStringList columns{"Date",
                                     "Time",
                                     "ModelNumber",
                                     "Name",
                                     "PDUStatus",
                                     "CircuitAMax",
                                     "CircuitALoading",
                                     "CircuitAThreshold",
                                     "CircuitBMax",
                                     "CircuitBLoading",
                                     "CircuitBThreshold",
                                     "HumidityStatus",
                                     "TempEnable",
                                     "TempStatus",
                                     "TempLoading",
                                     "TempThreshold",
                                     "HumidityLoading",
                                     "HumidityThreshold"};
    return columns;
}

const QStringList &dailyEventLogColumns()
{
    static const QStringList columns{"Date", "Time", "Event", "Description"};
    return columns;
}

QString dailyPDULogLine(const QStringList &values)
{
    QString line;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += DailyLogSeparator;
        line += fieldText(values.at(i));
    }
    return line;
}

QString dailyEventLogLine(const QStringList &values)
{
    QString line;
    for (const QString &value : values)
        line += fieldText(value) + DailyLogSeparator;
    return line;
}

} // namespace corvantis
