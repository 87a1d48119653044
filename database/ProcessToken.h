#pragma once

#include "database/LogIndex.h"

#include <QString>

#include <functional>

// ProcessToken: the key of a tb_Process row, one for each device command of a
// request in flight. The reply dispatch finds the row again by it.
namespace corvantis {

// The RequestID (at most 22 characters) followed by three whole numbers 0
// to 100 written without padding: at most 31 characters, the width of
// tb_Process.Idx.
inline constexpr int ProcessTokenMaxLength = 31;

QString toMakeProcessToken(const QString &RequestID, const RandomFraction &fraction = processRandomFraction);

// Draws tokens until isUsed says one is free (101^3 tokens per request, so
// a free one comes).
QString freeProcessToken(const QString &RequestID, const std::function<bool(const QString &token)> &isUsed,
                         const RandomFraction &fraction = processRandomFraction);

} // namespace corvantis
