#pragma once

namespace corvantis {

// Throws DatabaseError ("<what> index 15 is outside 0 to 14") unless index
// lies in 0..count-1: the data access control checks every table index a
// caller passes before it touches a row or an in-memory record.
void checkIndex(int index, int count, const char *what);

} // namespace corvantis
