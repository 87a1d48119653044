#include "database/ProcessToken.h"

namespace corvantis {

QString toMakeProcessToken(const QString &RequestID, const RandomFraction &fraction)
{
    return RequestID + toThreeRandomNumbers(fraction);
}

QString freeProcessToken(const QString &RequestID, const std::function<bool(const QString &token)> &isUsed,
                         const RandomFraction &fraction)
{
    return drawFreeKey([&] { return toMakeProcessToken(RequestID, fraction); }, isUsed);
}

} // namespace corvantis
