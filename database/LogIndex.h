#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// LogIndex: the key of every log row and mail queue row, the moment as
// "YYYYMMDDHHNNSS" followed by three whole numbers 0 to 100 written without
// padding, so 17 to 23 characters.
namespace corvantis {

// A pseudo-random fraction from 0 (inclusive) to 1 (exclusive).
using RandomFraction = std::function<double()>;

// The process's one generator, seeded once when first used. Seeding again
// from the clock before every key, as a retry in the same second would
// otherwise do, can hand out the same numbers twice.
double processRandomFraction();

// The fraction times 100, rounded to the nearest whole number with an exact
// half going to the even neighbour: 0 to 100.
int hundredths(double fraction);

// Three draws as whole numbers 0 to 100, written one after the other without
// padding or separators: the random tail of a LogIndex and a ProcessToken.
QString toThreeRandomNumbers(const RandomFraction &fraction = processRandomFraction);

// One key for the moment; drawing again gives new numbers, same stamp.
QString toMakeLogIndex(const QDateTime &moment, const RandomFraction &fraction = processRandomFraction);

// Draws keys until isUsed says one is free, and returns it.
QString drawFreeKey(const std::function<QString()> &draw, const std::function<bool(const QString &key)> &isUsed);

// Draws keys for the moment until isUsed says a key is free, and returns it.
// There is no limit on tries: with 101^3 keys per second a free one comes.
QString freeLogIndex(const QDateTime &moment, const std::function<bool(const QString &key)> &isUsed,
                     const RandomFraction &fraction = processRandomFraction);

} // namespace corvantis
