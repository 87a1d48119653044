#pragma once

#include "platform/Clock.h"

#include <QString>

#include <optional>

// The alarm, mail and no-answer stamps that the status evaluation keeps in
// the run-time fields of a PDURecord. They never leave the program, so they
// hold UTC: the 30-second and mail-interval rules then measure real elapsed
// time across midnight and both clock changes.
namespace corvantis {

// Now, as a run-time stamp ("YYYY/MM/DD HH:NN:SS" in UTC).
QString runTimeStamp(const platform::Clock &clock);

// Whole seconds from the stamp to now; nullopt for an empty or unreadable
// stamp.
std::optional<qint64> runTimeStampAge(const QString &stamp, const platform::Clock &clock);

} // namespace corvantis
