#include "installer/SetupHandOver.h"

#include "device_link/mGSini.h"
#include "installer/frm_Setup.h"

#include <QFile>

namespace corvantis {

bool writeSetupConfig(const QString &configIniPath, const SetupValues &values)
{
    // Created empty and private before the first key goes in; a replaced
    // INI file keeps its mode.
    constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    QFile file(configIniPath);
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.close();
    file.setPermissions(ownerOnly);

    // The keys are not checked one by one: what counts is that Setup reads
    // back, as that is what the next start goes by.
    toSetINI(QStringLiteral("KVR"), QStringLiteral("Setup"), QStringLiteral("1"), configIniPath);
    toSetINI(QStringLiteral("Apache"), QStringLiteral("Path"), values.apachePath, configIniPath);
    toSetINI(QStringLiteral("Apache"), QStringLiteral("Port"), values.apachePort, configIniPath);
    toSetINI(QStringLiteral("Apache"), QStringLiteral("WWWPath"), values.wwwPath, configIniPath);
    toSetINI(QStringLiteral("PHP"), QStringLiteral("Path"), values.phpPath, configIniPath);
    toSetINI(QStringLiteral("PostgreSQL"), QStringLiteral("Path"), values.postgreSQLPath, configIniPath);
    file.setPermissions(ownerOnly);
    return toGetINI(QStringLiteral("KVR"), QStringLiteral("Setup"), configIniPath) == QLatin1String("1");
}

frm_Setup *toShowSetupWizard(const QString &programFolder, std::function<void(const SetupValues &)> loadMainForm)
{
    auto *wizard = new frm_Setup;
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    wizard->setProgramFolder(programFolder);
    QObject::connect(wizard, &frm_Setup::setupClosed, wizard,
                     [wizard, loadMainForm = std::move(loadMainForm)](bool setupCompleted) {
                         if (setupCompleted && loadMainForm)
                             loadMainForm(wizard->setupValues());
                     });
    wizard->show();
    return wizard;
}

} // namespace corvantis
