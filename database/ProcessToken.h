#pragma once

#include "database/LogIndex.h"

#include <QSet>
#include <QString>
#include <QStringList>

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

// Whether a tb_Process key belongs to the request: its RequestID itself (the
// row the front end may write) or one of its ProcessTokens.
bool isProcessKeyOf(const QString &Idx, const QString &RequestID);

// The RequestIDs that may hold at least one of the tb_Process keys. A token
// does not mark where its RequestID ends ("R1" with 25, 7 and 9 and "R12"
// with 5, 7 and 9 both make "R12579"), so a key counts for each of these
// RequestIDs that it could belong to: a request cut short is never taken for
// a finished one, at the price of naming another one in progress with it.
QSet<QString> requestsWithProcessKeys(const QStringList &keys, const QStringList &RequestIDs);

} // namespace corvantis
