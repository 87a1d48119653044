#pragma once

#include <QString>
#include <QStringList>

namespace corvantis {
class uctlADO;
}

// Fills a log table on the server in one statement: `rows` rows for each
// level (or `rows` rows in all for a table without levels), one minute apart
// from 2011/01/01 00:00:00 on, so row 1 of a level is its oldest. Keys run
// against time ("F" + level + a falling number) so that nothing may take
// key order for age. Every other column holds "x".
namespace dbtest {

void fillLogRows(corvantis::uctlADO &ado, const QString &table, int rows, const QStringList &levels = {});

// The key fillLogRows gives row `n` (1 = oldest) of the level.
QString filledLogIndex(int n, const QString &level = {});

} // namespace dbtest
