#include "service/frm_Startup.h"

#include "service/ServiceLogging.h"

namespace corvantis {

frm_Startup::frm_Startup(const QString &programFolder, MessageSink showMessage)
    : m_programFolder(programFolder)
    , m_showMessage(std::move(showMessage))
{ }

frm_Startup::Outcome frm_Startup::Form_Load()
{
    // The lock file goes into the program folder, so the paths come first;
    // nothing else is read or written before the lock is held.
    m_paths = ProgramPaths::under(m_programFolder);

    m_lock = std::make_unique<QLockFile>(m_paths.InstanceLockFile);
    // A lock is stale only when its holder is gone, however long it ran.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() != QLockFile::LockFailedError) {
            qCCritical(lcService).noquote() << "cannot make the instance lock" << m_paths.InstanceLockFile;
            m_lock.reset();
            return Outcome::Failed;
        }
        qCWarning(lcService).noquote() << AlreadyOpenedText;
        m_lock.reset();
        if (m_showMessage)
            m_showMessage(AlreadyOpenedText);
        return Outcome::AlreadyRunning;
    }

    m_config = readConfigIni(m_paths.ConfigIniFile);
    return m_config.setupDone() ? Outcome::LoadMainForm : Outcome::ShowInstaller;
}

} // namespace corvantis
