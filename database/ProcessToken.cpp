#include "database/ProcessToken.h"

#include <algorithm>

namespace corvantis {

namespace {

// Whether the text is `count` whole numbers 0 to 100 written one after the
// other without padding, as toThreeRandomNumbers writes them.
bool isRandomNumbers(QStringView text, int count)
{
    if (count == 0)
        return text.isEmpty();
    for (qsizetype length = 1; length <= 3 && length <= text.size(); ++length) {
        const QStringView number = text.left(length);
        if (!std::all_of(number.begin(), number.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return false;
        if (length > 1 && number.front() == u'0')
            return false;
        if (number.toInt() <= 100 && isRandomNumbers(text.mid(length), count - 1))
            return true;
    }
    return false;
}

} // namespace

QString toMakeProcessToken(const QString &RequestID, const RandomFraction &fraction)
{
    return RequestID + toThreeRandomNumbers(fraction);
}

QString freeProcessToken(const QString &RequestID, const std::function<bool(const QString &token)> &isUsed,
                         const RandomFraction &fraction)
{
    return drawFreeKey([&] { return toMakeProcessToken(RequestID, fraction); }, isUsed);
}

bool isProcessKeyOf(const QString &Idx, const QString &RequestID)
{
    if (!Idx.startsWith(RequestID))
        return false;
    const QStringView rest = QStringView(Idx).mid(RequestID.size());
    return rest.isEmpty() || isRandomNumbers(rest, 3);
}

QSet<QString> requestsWithProcessKeys(const QStringList &keys, const QStringList &RequestIDs)
{
    const QSet<QString> ids(RequestIDs.begin(), RequestIDs.end());
    QSet<QString> holding;
    for (const QString &key : keys) {
        // Its RequestID is the key itself (the front end's row) or the key
        // without its three numbers, three to nine digits.
        for (qsizetype tail = 0; tail <= 9 && tail <= key.size(); tail += (tail == 0 ? 3 : 1)) {
            const QString id = key.chopped(tail);
            if (ids.contains(id) && isProcessKeyOf(key, id))
                holding.insert(id);
        }
    }
    return holding;
}

} // namespace corvantis
