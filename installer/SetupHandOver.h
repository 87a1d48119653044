#pragma once

#include <QString>

#include <functional>

namespace corvantis {

class frm_Setup;

// What a successful set-up wrote to Config.ini, handed to the main form so
// that it starts without reading the file again.
struct SetupValues {
    QString apachePath; // [Apache] Path
    QString apachePort; // [Apache] Port
    QString wwwPath; // [Apache] WWWPath
    QString phpPath; // [PHP] Path
    QString postgreSQLPath; // [PostgreSQL] Path
};

// Writes the result of a successful set-up into Config.ini, in this order:
// [KVR] Setup "1", [Apache] Path, Port, WWWPath, [PHP] Path and [PostgreSQL]
// Path. The file is created, and kept, readable by its owner only. Returns
// whether the file reads back [KVR] Setup "1" afterwards: only then is the
// set-up complete.
bool writeSetupConfig(const QString &configIniPath, const SetupValues &values);

// The start-up's hand-over to the first-run wizard: shows it (not modal) and
// returns at once. When the wizard closes after a successful set-up,
// loadMainForm is called with what it wrote; closed any other way it calls
// nothing, and as no window is left the program ends. The wizard deletes
// itself when it closes.
frm_Setup *toShowSetupWizard(const QString &programFolder, std::function<void(const SetupValues &)> loadMainForm);

} // namespace corvantis
