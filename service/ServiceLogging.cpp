#include "service/ServiceLogging.h"

Q_LOGGING_CATEGORY(lcService, "corvantis.service")
