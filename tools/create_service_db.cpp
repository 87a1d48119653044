// create_service_db: creates the service's login role, database and tables
// with their default rows on the database server that CORVANTIS_DB_HOST and
// CORVANTIS_DB_PORT name, with the installer's own schema code. Reads the
// superuser's password from its standard input (one line). An existing
// database is left as it is. Exit status 0 when all tables exist afterwards.

#include "installer/frm_Setup.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream in(stdin);
    const QString superuserPassword = in.readLine();

    corvantis::frm_Setup setup;
    setup.setMessageSink([](QWidget *, const QString &text, QMessageBox::Icon) {
        QTextStream(stderr) << "create_service_db: " << text << "\n";
    });
    setup.setSuperuserPassword(superuserPassword);
    setup.setInstallSucceeded(true);
    const bool complete = setup.toCreateDatabaseSchema();
    return complete && setup.installSucceeded() ? 0 : 1;
}
