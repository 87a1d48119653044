#include "program/FirstRunSetup.h"

#include "installer/SetupHandOver.h"
#include "service/ServiceLogging.h"

namespace corvantis {

int showFirstRunSetup(const ProgramPaths &paths, bool hasDisplay,
                      std::function<void(const ConfigValues &)> loadMainForm)
{
    if (!hasDisplay) {
        // The wizard asks its questions in a window; with nobody to answer
        // them the program would wait for ever.
        qCCritical(lcService).noquote() << "The set-up has not been run:" << paths.ConfigIniFile
                                        << "has no [KVR] Setup=1. Start the program once on a desktop to run the "
                                           "installer, or create the database and write Config.ini first.";
        return 2;
    }
    const QString configIni = paths.ConfigIniFile;
    toShowSetupWizard(paths.ProgramFolder, [configIni, loadMainForm](const SetupValues &) {
        // The wizard has just written Config.ini; reading it back gives the
        // main form every key the start-up would, the browser and role
        // password included.
        loadMainForm(readConfigIni(configIni));
    });
    return 0;
}

} // namespace corvantis
