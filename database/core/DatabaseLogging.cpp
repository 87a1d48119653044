/*
 * Defines the logging category that Qt's filter rules address as corvantis.database.
 */
#include "database/core/DatabaseLogging.h"

Q_LOGGING_CATEGORY(lcDatabase, "corvantis.database")
