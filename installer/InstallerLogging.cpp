/*
 * Defines the category under which installer log messages are filtered.
 */
#include "installer/InstallerLogging.h"

Q_LOGGING_CATEGORY(lcInstaller, "corvantis.installer")
