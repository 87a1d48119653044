/*
 * Turns a moment into decimal text and back: at count 5000 with secsAgo 2 the stamp is "3000",
 * which at 6999 gives an age of 3.
 */
#include "service/RunTimeStamp.h"

namespace corvantis {

QString runTimeStamp(const platform::Clock &clock, qint64 secsAgo)
{
    return QString::number(clock.elapsedMs() - secsAgo * 1000);
}

std::optional<qint64> runTimeStampAge(const QString &stamp, const platform::Clock &clock)
{
    bool ok = false;
    const qint64 stampMs = stamp.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return (clock.elapsedMs() - stampMs) / 1000;
}

} // namespace corvantis
