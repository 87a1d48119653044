/*
 * Defines the one shared table; its 15 entries start empty.
 */
#include "database/PastLogTable.h"

namespace corvantis {

PastLogTableArray PastLogTable;

} // namespace corvantis
