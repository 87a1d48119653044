#pragma once

#include <QDate>
#include <QString>

#include <optional>

// The period of a past-log reload or CSV export, as the web front end sends
// it in six fields (year of four digits, month and day of two).
namespace corvantis {

struct PastLogPeriod {
    QDate from;
    QDate to;
};

// The period when both ends are real calendar dates written as the fields
// must be ("YYYY", "MM", "DD"); nothing otherwise. A period whose from lies
// after its to is a period all the same: it holds no day, so it yields an
// empty view and CSV files of the header alone. The daily file paths and
// the CSV names are made from these dates only.
std::optional<PastLogPeriod> pastLogPeriod(const QString &fromYear, const QString &fromMonth, const QString &fromDate,
                                           const QString &toYear, const QString &toMonth, const QString &toDate);

// "01" to "16" for the PDU levels 1 to 16, as the reading logs store them.
QString pduLevelKey(int level);
// True for "01" to "16" only.
bool isPDULevelKey(const QString &text);

} // namespace corvantis
