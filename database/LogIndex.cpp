/*
 * Builds keys from a time stamp and three random numbers, redrawing while the caller's test
 * reports a key as used. The random source and that test are passed in as functions; a returned
 * key is not reserved here.
 */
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
    // The rounding mode belongs to the whole thread, so the previous one is put back afterwards.
    // 0.125 gives 12.5 and so 12, while 0.375 gives 37.5 and so 38.
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(fraction * 100.0);
    std::fesetround(previous);
    return static_cast<int>(rounded);
}

QString toThreeRandomNumbers(const RandomFraction &fraction)
{
    // Draws of 0.07, 0.5 and 0.999 give "750100".
    QString numbers;
    for (int i = 0; i < 3; ++i)
        numbers += QString::number(hundredths(fraction()));
    return numbers;
}

QString toMakeLogIndex(const QDateTime &moment, const RandomFraction &fraction)
{
    return moment.toString(QStringLiteral("yyyyMMddHHmmss")) + toThreeRandomNumbers(fraction);
}

QString drawFreeKey(const std::function<QString()> &draw, const std::function<bool(const QString &key)> &isUsed)
{
    QString key = draw();
    while (isUsed(key))
        key = draw();
    return key;
}

QString freeLogIndex(const QDateTime &moment, const std::function<bool(const QString &key)> &isUsed,
                     const RandomFraction &fraction)
{
    return drawFreeKey([&] { return toMakeLogIndex(moment, fraction); }, isUsed);
}

} // namespace corvantis
