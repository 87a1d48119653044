// The first start of the program from nothing: no Config.ini, a database
// server on the machine (a private cluster), stand-in step scripts for the
// web server, PHP and the ODBC driver. The wizard is driven in-process
// through the same hand-over the program's start uses, and the main form
// must come up and report the service running.
#include "program/FirstRunSetup.h"
#include "program/ProgramEnvironment.h"
#include "database/core/DatabaseSettings.h"
#include "database/core/SchemaTables.h"
#include "installer/frm_Setup.h"
#include "platform/Clock.h"
#include "service/frm_Corvantis.h"
#include "service/frm_Startup.h"
#include "tests/installer/InstallerTestSupport.h"
#include "tests/support/DbTestEnv.h"
#include "tests/support/WaitFor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <iostream>

using namespace corvantis;

namespace {

QString value(const QString &database, const QString &sql)
{
    QString result = "<none>";
    QSqlDatabase db = dbtest::openAsSuperuser(database);
    {
        // The block ends the query before the connection is closed, as Qt wants no query left on a
        // connection that is being removed.
        QSqlQuery q(db);
        if (q.exec(sql) && q.next())
            result = q.value(0).toString();
    }
    dbtest::close(db);
    return result;
}

// Keeps the private cluster, the program folder and the folders of a new installation under one
// temporary root, so that a run leaves the machine's own installation alone.
class FirstRun : public testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DATABASE();
        ASSERT_TRUE(root.isValid());
        // The cluster belongs to the user "postgres" when the tests run as root.
        QFile::setPermissions(root.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        // The set-up makes the service database under its fixed name: a
        // cluster of this test's own.
        QProcess cluster;
        cluster.start(CORVANTIS_SOURCE_TREE "/scripts/pgcluster", {"start", root.filePath("pg")});
        ASSERT_TRUE(cluster.waitForFinished(120000) && cluster.exitCode() == 0)
            << cluster.readAllStandardError().toStdString();
        // Set only after a successful start: TearDown also runs when SetUp fails or skips, and
        // then has no cluster to stop.
        clusterStarted = true;
        // The script prints lines of the form "export CORVANTIS_NAME=value". MultilineOption lets
        // ^ and $ match at each line, and each value goes unchanged into this process's
        // environment before the cluster is used.
        static const QRegularExpression line("^export (CORVANTIS_[A-Z_]+)=(.*)$", QRegularExpression::MultilineOption);
        auto it = line.globalMatch(QString::fromUtf8(cluster.readAllStandardOutput()));
        while (it.hasNext()) {
            const auto m = it.next();
            qputenv(m.captured(1).toLatin1().constData(), m.captured(2).toUtf8());
        }
        // A line edit cuts longer text at its maximum length without an error, and the login would
        // then fail for a reason hard to see.
        ASSERT_LE(dbtest::superuserPassword().size(), 16) << "the password box takes 16 characters";
        QDir().mkpath(program(""));
        writeStandInServerParts(program(""));
    }

    void TearDown() override
    {
        // The order matters: the form was built on a reference to the environment, so it goes
        // first, and the cluster stops only after both are gone. There is no form when the test
        // ended before the hand-over.
        if (mainForm)
            mainForm->Form_QueryUnload();
        mainForm.reset();
        environment.reset();
        if (clusterStarted)
            QProcess::execute(CORVANTIS_SOURCE_TREE "/scripts/pgcluster", {"stop", root.filePath("pg")});
    }

    // program("Config.ini") is <root>/program/Config.ini; program("") is the folder itself with
    // its trailing slash.
    QString program(const QString &name) const { return root.filePath("program/" + name); }

    // The machine as detection sees it: no web server, no PHP, and the
    // cluster answering where the programs connect.
    std::shared_ptr<SetupPlatform> machine() const
    {
        // These places are never created, so a web server or PHP installed on the machine running
        // the test is not found. With no PostgreSQL folder either, the cluster can be found only
        // by its answering.
        LinuxSetupPlatform::Places places;
        places.unitFolders = {root.filePath("no-units")};
        places.apacheCtl = root.filePath("no-apache2ctl");
        places.phpRoot = root.filePath("no-php");
        places.postgreSQLRoot = root.filePath("no-postgresql");
        places.newFolders = {root.filePath("apache2/"), root.filePath("www/html/"), root.filePath("php/8.2/apache2/"),
                             root.filePath("postgresql/15/")};
        return std::make_shared<LinuxSetupPlatform>(places);
    }

    QTemporaryDir root;
    bool clusterStarted = false;
    std::unique_ptr<ProgramEnvironment> environment;
    std::unique_ptr<frm_Corvantis> mainForm;
};

TEST_F(FirstRun, FromNothingThroughTheWizardToARunningService)
{
    // The program lets the last window's close end it only while the wizard
    // is the last window; here the waits below must not be ended by it.
    QApplication::setQuitOnLastWindowClosed(false);
    frm_Startup startup(program(""), [](const QString &text) { ADD_FAILURE() << text.toStdString(); });
    ASSERT_EQ(startup.Form_Load(), frm_Startup::Outcome::ShowInstaller);
    // Held in a local until the test ends.
    const auto lock = startup.takeInstanceLock();
    const ProgramPaths paths = startup.paths();

    bool started = false;
    // The call returns with the wizard still open, and the callback runs later, once the
    // installation has succeeded. It captures by reference, so paths and started must live until
    // the waits below are over.
    ASSERT_EQ(showFirstRunSetup(paths, true,
                                [&](const ConfigValues &config) {
                                    environment = std::make_unique<ProgramEnvironment>(paths, platform::systemClock());
                                    mainForm = std::make_unique<frm_Corvantis>(*environment, paths, config);
                                    environment->setMainForm(mainForm.get());
                                    // The zero timer puts Form_Load off to the event loop, so the
                                    // callback returns first. With the form as context, the call
                                    // is dropped if the form is destroyed before then.
                                    QTimer::singleShot(0, mainForm.get(), [&] {
                                        started = mainForm->Form_Load() == frm_Corvantis::StartupResult::Started;
                                    });
                                }),
              0);
    // The hand-over gives back no pointer to the wizard, so it is looked up among the top-level
    // windows.
    frm_Setup *wizard = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *setup = qobject_cast<frm_Setup *>(w))
            wizard = setup;
    ASSERT_TRUE(wizard);
    std::vector<Shown> shown;
    wizard->setMessageSink([&shown](QWidget *, const QString &text, QMessageBox::Icon icon) {
        shown.push_back({text, icon});
    });
    // Must come before the click on cmd_Next, which runs the detection.
    wizard->setSetupPlatform(machine());
    wizard->findChild<QPushButton *>("cmd_Next")->click();
    ASSERT_TRUE(wizard->findChild<QRadioButton *>("opt_C1")->isChecked()) << "the cluster is found";
    // Without a web server the choice falls on a new one; the server found above means that the
    // password typed next is the existing superuser's.
    ASSERT_TRUE(wizard->findChild<QRadioButton *>("opt_A2")->isChecked());
    wizard->findChild<QLineEdit *>("txt_C3")->setText(dbtest::superuserPassword());

    QElapsedTimer installToRunning;
    installToRunning.start();
    wizard->findChild<QPushButton *>("cmd_Install")->click();
    // The click returns only when the steps and the schema creation are over, so their messages
    // are in the list by now.
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().text.toStdString());
    ASSERT_TRUE(testsupport::waitFor([&] { return started; }, 120000)) << "the main form did not start";
    // Asked every 100 ms, not at every pass of the event loop.
    QElapsedTimer sinceAsked;
    sinceAsked.start();
    bool running = false;
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            if (!running && sinceAsked.elapsed() >= 100) {
                sinceAsked.restart();
                running = value("db_KVR-01", "SELECT \"Value\" FROM \"tb_SysStatus\" WHERE \"Idx\" = 'Service'") == "1";
            }
            return running;
        },
        120000));
    std::cout << "[ figure ] existing PostgreSQL: Install to main form running " << installToRunning.elapsed()
              << " ms\n";

    QFile calls(program("ServerParts/calls.log"));
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    QStringList steps;
    // The scripts write their name at the start of a line and indent arguments and input by a
    // space, so "install-apache" is kept and " arg 80" is not. install-postgresql is missing from
    // the expected list because the server was found.
    for (const QByteArray &line : calls.readAll().split('\n'))
        if (!line.isEmpty() && !line.startsWith(' '))
            steps.append(QString::fromUtf8(line));
    EXPECT_EQ(steps, (QStringList{"install-apache", "install-php", "restart-apache", "install-odbc-driver"}));

    EXPECT_EQ(value("postgres", "SELECT count(*) FROM pg_roles WHERE rolname = '" + DatabaseSettings().loginRole + "'"),
              "1");
    EXPECT_EQ(value("db_KVR-01", "SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public'"),
              QString::number(schemaTables().size()));
    // The comparison above would still hold if a table were lost from the list itself; the fixed
    // number catches that.
    EXPECT_EQ(schemaTables().size(), 64);
    EXPECT_EQ(value("db_KVR-01", "SELECT count(*) FROM \"tb_SysStatus\""), "2");
    EXPECT_EQ(value("db_KVR-01", "SELECT count(*) FROM \"tb_Connection\""),
              QString::number(schemaTable("tb_Connection").defaultRows.size()));

    QFile ini(program("Config.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString config = QString::fromUtf8(ini.readAll());
    // Only the presence of each entry is checked, not its section; the two Path entries are told
    // apart by their folders.
    for (const QString &entry : {QString("Setup=1"), "Path=" + root.filePath("apache2/"), QString("Port=80"),
                                 "WWWPath=" + root.filePath("www/html/"), "Path=" + root.filePath("php/8.2/apache2/")})
        EXPECT_TRUE(config.contains(entry)) << entry.toStdString() << "\n" << config.toStdString();
}

} // namespace
