/*
 * Defines the one process-wide user table; its entries start empty.
 */
#include "database/SystemUserTable.h"

namespace corvantis {

SystemUserTableArray SystemUserTable;

} // namespace corvantis
