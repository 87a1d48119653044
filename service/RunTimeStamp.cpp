#include "service/RunTimeStamp.h"

#include "platform/TextFormats.h"

#include <QDateTime>

namespace corvantis {

QString runTimeStamp(const platform::Clock &clock) { return platform::stampText(clock.nowUtc()); }

std::optional<qint64> runTimeStampAge(const QString &stamp, const platform::Clock &clock)
{
    if (stamp.isEmpty())
        return std::nullopt;
    // Date and time apart: read as one local time, a UTC stamp that falls
    // into the local spring-forward gap would not be valid.
    const QDate date = QDate::fromString(stamp.left(10), QStringLiteral("yyyy/MM/dd"));
    const QTime time = QTime::fromString(stamp.mid(11), QStringLiteral("HH:mm:ss"));
    if (stamp.size() != 19 || stamp.at(10) != u' ' || !date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC).secsTo(clock.nowUtc());
}

} // namespace corvantis
