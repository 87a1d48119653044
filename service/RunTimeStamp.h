#pragma once

#include "platform/Clock.h"

#include <QString>

#include <optional>

// The alarm, mail and no-answer stamps that the run-time rules keep in memory
// (the in-memory fields of a PDURecord, a group's DisconnectMailTime, the
// hold of a raised critical event). They never leave the program, so they
// hold a reading of the monotonic clock rather than a time of day: the
// 30-second, mail-interval, PDU-gone and hold rules then measure real
// elapsed time across midnight, both daylight-saving changes and any step of
// the wall clock, back or forward. Texts that leave the program keep the
// local time of day.
namespace corvantis {

// Now, as a run-time stamp (the monotonic count in milliseconds, as decimal
// text); with secsAgo, the moment that many seconds before now.
QString runTimeStamp(const platform::Clock &clock, qint64 secsAgo = 0);

// Whole seconds from the stamp to now; nullopt for an empty or unreadable
// stamp.
std::optional<qint64> runTimeStampAge(const QString &stamp, const platform::Clock &clock);

} // namespace corvantis
