/*
 * Bounds test whose exception names the index kind and its valid range; a count of 0 rejects every
 * index.
 */
#include "database/IndexCheck.h"

#include "database/core/DatabaseError.h"

namespace corvantis {

void checkIndex(int index, int count, const char *what)
{
    if (index < 0 || index >= count)
        throw DatabaseError(
            QStringLiteral("%1 index %2 is outside 0 to %3").arg(QLatin1String(what)).arg(index).arg(count - 1));
}

} // namespace corvantis
