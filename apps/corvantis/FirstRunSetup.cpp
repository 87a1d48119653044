#include "apps/corvantis/FirstRunSetup.h"

#include "service/ServiceLogging.h"

namespace corvantis {

int showFirstRunSetup(const ProgramPaths &paths, std::function<void(const ConfigValues &)> loadMainForm)
{
    // The wizard is not part of this program yet: say how to get past it.
    Q_UNUSED(loadMainForm);
    qCCritical(lcService).noquote() << "The set-up has not been run:" << paths.ConfigIniFile
                                    << "has no [KVR] Setup=1. Create the database and write Config.ini first.";
    return 2;
}

} // namespace corvantis
