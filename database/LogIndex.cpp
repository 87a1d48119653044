#include "database/LogIndex.h"

#include <QRandomGenerator>

#include <cfenv>
#include <cmath>

namespace corvantis {

double processRandomFraction()
{
    static QRandomGenerator generator(QRandomGenerator::system()->generate());
    return generator.generateDouble();
}

int hundredths(double fraction)
{
    // nearbyint rounds by the current mode; round-to-nearest is ties-to-even.
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(fraction * 100.0);
    std::fesetround(previous);
    return static_cast<int>(rounded);
}

QString toMakeLogIndex(const QDateTime &moment, const RandomFraction &fraction)
{
    QString key = moment.toString(QStringLiteral("yyyyMMddHHmmss"));
    for (int i = 0; i < 3; ++i)
        key += QString::number(hundredths(fraction()));
    return key;
}

QString freeLogIndex(const QDateTime &moment, const std::function<bool(const QString &key)> &isUsed,
                     const RandomFraction &fraction)
{
    QString key = toMakeLogIndex(moment, fraction);
    while (isUsed(key))
        key = toMakeLogIndex(moment, fraction);
    return key;
}

} // namespace corvantis
