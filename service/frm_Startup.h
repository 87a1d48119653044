#pragma once

#include "service/ProgramSettings.h"

#include <QLockFile>
#include <QString>

#include <functional>
#include <memory>

namespace corvantis {

// The program's entry: refuses a second instance, builds the program paths,
// reads Config.ini and says whether the installer or the main form comes
// next. Widget-free: the message box is whatever the caller shows.
class frm_Startup {
public:
    enum class Outcome {
        AlreadyRunning, // the message was shown; the program ends
        ShowInstaller, // Setup is "0" or missing
        LoadMainForm,
        Failed, // the instance lock could not be made (the folder is not writable)
    };

    static inline const QString AlreadyOpenedText = QStringLiteral("Voltmere manager is already opened.");

    using MessageSink = std::function<void(const QString &text)>;

    frm_Startup(const QString &programFolder, MessageSink showMessage);

    Outcome Form_Load();

    const ProgramPaths &paths() const { return m_paths; }
    const ConfigValues &config() const { return m_config; }
    // The lock that marks this instance as running; the caller keeps it for
    // the life of the process.
    std::unique_ptr<QLockFile> takeInstanceLock() { return std::move(m_lock); }

private:
    QString m_programFolder;
    MessageSink m_showMessage;
    ProgramPaths m_paths;
    ConfigValues m_config;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace corvantis
