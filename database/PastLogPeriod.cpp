/*
 * Checks the six date fields of a period and converts them to dates, and maps PDU levels to their
 * two-digit keys and back-checks such keys. One bad field rejects the whole period.
 */
#include "database/PastLogPeriod.h"

#include "device_link/IPDongleTable.h"
#include "platform/TextFormats.h"

#include <QRegularExpression>

namespace corvantis {

namespace {

std::optional<QDate> calendarDate(const QString &year, const QString &month, const QString &day)
{
    // The pattern allows only the two joining slashes, so a slash inside a field or a month
    // written "2" is refused.
    static const QRegularExpression form(QStringLiteral("^[0-9]{4}/[0-9]{2}/[0-9]{2}$"));
    const QString text = year + QLatin1Char('/') + month + QLatin1Char('/') + day;
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy/MM/dd"));
    // The form alone would let 2023/02/30 through.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

std::optional<PastLogPeriod> pastLogPeriod(const QString &fromYear, const QString &fromMonth, const QString &fromDate,
                                           const QString &toYear, const QString &toMonth, const QString &toDate)
{
    const std::optional<QDate> from = calendarDate(fromYear, fromMonth, fromDate);
    const std::optional<QDate> to = calendarDate(toYear, toMonth, toDate);
    if (!from || !to)
        return std::nullopt;
    return PastLogPeriod{*from, *to};
}

QString pduLevelKey(int level) { return platform::twoDigits(level); }

bool isPDULevelKey(const QString &text)
{
    // Comparing with the generated keys, not parsing a number, refuses "1" and "00".
    for (int level = 1; level <= PDUCount; ++level) {
        if (text == pduLevelKey(level))
            return true;
    }
    return false;
}

} // namespace corvantis
