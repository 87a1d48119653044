/*
 * Defines the logging category that database messages are filtered by.
 */
#include "database/DatabaseLogging.h"

Q_LOGGING_CATEGORY(lcDatabase, "corvantis.database")
