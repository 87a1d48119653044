/*
 * Defines the logging categories, whose dotted names logging filter rules can match.
 */
#include "service/ServiceLogging.h"

Q_LOGGING_CATEGORY(lcService, "corvantis.service")
Q_LOGGING_CATEGORY(lcServiceRequests, "corvantis.service.requests")
Q_LOGGING_CATEGORY(lcServiceLinks, "corvantis.service.links")
