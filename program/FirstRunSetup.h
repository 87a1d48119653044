#pragma once

#include "service/ProgramSettings.h"

#include <functional>

namespace corvantis {

// The first run (Config.ini without Setup "1"): shows the installer wizard,
// without waiting for it. After a successful set-up the wizard hands the
// values it wrote to Config.ini to loadMainForm; closed in any other way it
// ends the program. Without a display there is no wizard: it says so. Returns
// 0 when the wizard is showing (the event loop then runs), or the exit status
// to end the program with.
int showFirstRunSetup(const ProgramPaths &paths, bool hasDisplay,
                      std::function<void(const ConfigValues &)> loadMainForm);

} // namespace corvantis
