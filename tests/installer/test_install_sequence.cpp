#include "tests/installer/WizardFixture.h"

#include <QDir>
#include <QProgressBar>
#include <QRegularExpression>

using namespace corvantis;

namespace {

// Not the cluster's: the schema creation at the end fails to connect, as the
// superuser and as the role, which these tests do not look at beyond its
// messages.
const QString kPassword = "pw 'x\" $(y);z";
const Shown kNoConnection{"CAN NOT connect the database.", QMessageBox::NoIcon};
const std::vector<Shown> kSchemaNotConnected{kNoConnection, kNoConnection};

class InstallSequence : public WizardTest {
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        foldersInTestFolder();
        wizard->setStepLimits({2, 2, 2, 2, 2});
    }

    void installNew(const QString &port = "80", const QString &password = kPassword)
    {
        machine->findAll(false);
        click("cmd_Next");
        box("txt_A2")->setText(port);
        box("txt_C2")->setText(password);
        click("cmd_Install");
    }

    // The name of the last step script that ran.
    QString lastStep() const
    {
        QString last;
        for (const QString &line : stepCalls().split('\n', Qt::SkipEmptyParts))
            if (!line.startsWith(' '))
                last = line;
        return last;
    }

    bool exists(const QString &folder) const { return QFileInfo(folder).isDir(); }
};

TEST_F(InstallSequence, EverythingNewRunsEveryStepInOrderWithItsArgumentsFoldersAndConfiguration)
{
    put("ServerParts/apache2/corvantis.conf",
        "1 #####001\n2 #####002\n3 #####003\n4 #####004\n5 #####005\nagain #####003#####001\n");
    put("ServerParts/php/corvantis.ini", "ext #####001\ntemp #####002\nagain #####002\n");
    QList<int> progress;
    QObject::connect(child<QProgressBar>("psb_A1"), &QProgressBar::valueChanged, wizard,
                     [&progress](int value) { progress.append(value); });

    installNew();

    const ComponentFolders &f = machine->folders;
    const QString phpTemp = path("new/php/8.2/temp/");
    EXPECT_EQ(stepCalls(),
              QString("install-apache\n arg %1\n arg %2\n"
                      "install-php\n arg %3\n arg %4\n"
                      "restart-apache\n"
                      "install-postgresql\n arg 5432\n arg %5\n arg C\n input %6\n"
                      "install-odbc-driver\n")
                  .arg(f.apacheFolder, f.webRoot, f.phpFolder, phpTemp, f.postgreSQLFolder, kPassword));
    for (const QString &folder : {f.apacheFolder, f.webRoot, f.phpFolder})
        EXPECT_TRUE(exists(folder)) << folder.toStdString();
    EXPECT_FALSE(exists(phpTemp)) << "the PHP step makes its temporary folder, as only it gives it to the web server";
    EXPECT_FALSE(exists(f.postgreSQLFolder)) << "the database server's own installation makes its folders";

    EXPECT_EQ(contentOf("new/apache2/conf-available/corvantis.conf").toStdString(),
              QString("1 %1\n2 %2\n3 %3\n4 %3cgi-bin/\n5 %4\nagain %3%1\n")
                  .arg(f.apacheFolder, f.phpFolder, f.webRoot, path("new/www/icons/"))
                  .toStdString());
    EXPECT_EQ(contentOf("new/php/8.2/apache2/conf.d/90-corvantis.ini").toStdString(),
              QString("ext %1ext\ntemp %2\nagain %2\n").arg(f.phpFolder, phpTemp).toStdString());
    EXPECT_EQ(contentOf("ServerParts/apache2/corvantis.conf").count("#####"), 7) << "the template stays as it was";

    const SetupValues v = wizard->setupValues();
    EXPECT_EQ(v.apachePath, f.apacheFolder);
    EXPECT_EQ(v.apachePort, "80");
    EXPECT_EQ(v.wwwPath, f.webRoot);
    EXPECT_EQ(v.phpPath, f.phpFolder);
    EXPECT_EQ(v.postgreSQLPath, f.postgreSQLFolder);

    EXPECT_EQ(shown, kSchemaNotConnected);
    EXPECT_EQ(progress, (QList<int>{10, 20, 30, 40, 50, 60, 70, 100}));
}

TEST_F(InstallSequence, WhatWasFoundIsNotInstalledAndTheDriverAlwaysIs)
{
    machine->findAll(true);
    click("cmd_Next");
    box("txt_C3")->setText(kPassword);
    click("cmd_Install");
    EXPECT_EQ(stepCalls(), "install-odbc-driver\n");
    EXPECT_FALSE(QFile::exists(path("new")));
}

TEST_F(InstallSequence, ARejectedPortOrPasswordRunsNoStepAndCreatesNothing)
{
    for (const auto &[port, password] : {std::pair<QString, QString>{"0", kPassword}, {"80", "short"}}) {
        SCOPED_TRACE(port.toStdString() + " " + password.toStdString());
        installNew(port, password);
        EXPECT_EQ(stepCalls(), "<missing>");
        EXPECT_FALSE(QFile::exists(path("new")));
        EXPECT_EQ(child<QProgressBar>("psb_A1")->value(), 0);
        click("cmd_Back");
    }
}

struct FailedStep {
    const char *script;
    const char *message;
    // Whether the steps after it still run.
    bool goesOn;
};

// Each step timed out (still running at its limit) and ended with an error
// code: the same message, flag and course.
TEST_F(InstallSequence, AStepThatTimesOutOrFailsShowsItsMessageAndStopsOrGoesOn)
{
    const FailedStep steps[] = {
        {"install-apache", "CAN NOT install Apache.", false},
        {"install-php", "CAN NOT install PHP.", false},
        {"restart-apache", "Failure to start Apache.", true},
        {"install-postgresql", "CAN NOT install PostgreSQL.", false},
        {"install-odbc-driver", "CAN NOT install PostgreSQL driver.", false},
    };
    for (const char *how : {"sleep", "exit"}) {
        for (const FailedStep &step : steps) {
            SCOPED_TRACE(std::string(step.script) + " " + how);
            delete wizard.data();
            shown.clear();
            QFile::remove(path("ServerParts/calls.log"));
            attach(new frm_Setup);
            foldersInTestFolder();
            wizard->setStepLimits({1, 1, 1, 1, 1});
            const QString control = QString("ServerParts/%1.%2").arg(step.script, how);
            put(control, QByteArray(how) == "sleep" ? "4" : "3");

            installNew();

            QFile::remove(path(control));
            const std::vector<Shown> expected = step.goesOn
                ? std::vector<Shown>{{step.message, QMessageBox::NoIcon}, kNoConnection, kNoConnection}
                : std::vector<Shown>{{step.message, QMessageBox::NoIcon}};
            EXPECT_EQ(shown, expected);
            EXPECT_FALSE(wizard->installSucceeded());
            EXPECT_EQ(page(), "fam_A3");
            EXPECT_EQ(lastStep(), step.goesOn ? "install-odbc-driver" : step.script) << stepCalls().toStdString();
        }
    }
}

// The database server's step waits through the step runner's long wait,
// with the limit given for that step, whatever the other steps' limits.
TEST_F(InstallSequence, TheDatabaseServerStepTakesTheLongWaitWithItsOwnLimit)
{
    EXPECT_EQ(StepLimits{}.postgreSQLServer, 600);
    wizard->setStepLimits({30, 30, 30, 1, 30});
    // A runner made for another program folder keeps the limit.
    wizard->setProgramFolder(dir.path());
    foldersInTestFolder();
    EXPECT_EQ(wizard->stepRunner().longLimit(), 1);
    put("ServerParts/install-postgresql.sleep", "4");

    installNew();

    EXPECT_EQ(shown, (std::vector<Shown>{{"CAN NOT install PostgreSQL.", QMessageBox::NoIcon}}));
    EXPECT_EQ(lastStep(), "install-postgresql");
    const QString log = QString::fromUtf8(contentOf("Install.log"));
    EXPECT_TRUE(log.contains(QRegularExpression("still running after 1 s, left running: .*/install-postgresql\n")))
        << log.toStdString();
    EXPECT_FALSE(log.contains("still running after 30 s"));
}

// A database server step that did not finish (failed, still running at its
// limit, or the program ended) may have put in a server without the chosen
// password: the next detection does not count that server as found, so the
// step runs again with the password typed then; once a run has finished,
// the server counts.
TEST_F(InstallSequence, ADatabaseServerWhoseStepDidNotFinishIsInstalledAgain)
{
    for (const char *how : {"exit", "sleep"}) {
        SCOPED_TRACE(how);
        delete wizard.data();
        attach(new frm_Setup);
        foldersInTestFolder();
        wizard->setStepLimits({1, 1, 1, 1, 1});
        const QString control = QString("ServerParts/install-postgresql.") + how;
        put(control, QByteArray(how) == "sleep" ? "4" : "3");
        installNew();
        QFile::remove(path(control));
        ASSERT_EQ(lastStep(), "install-postgresql");

        // The server answers now.
        machine->postgreSQL = {true, "/usr/lib/postgresql/15/bin"};
        shown.clear();
        QFile::remove(path("ServerParts/calls.log"));
        click("cmd_Back");
        click("cmd_Next");
        EXPECT_TRUE(option("opt_C2")->isChecked());
        box("txt_C2")->setText("second-password");
        click("cmd_Install");
        EXPECT_TRUE(
            stepCalls().contains(QString("install-postgresql\n arg 5432\n arg %1\n arg C\n input second-password\n")
                                     .arg(machine->folders.postgreSQLFolder)))
            << stepCalls().toStdString();
        EXPECT_EQ(shown, kSchemaNotConnected);

        click("cmd_Back");
        click("cmd_Next");
        EXPECT_TRUE(option("opt_C1")->isChecked()) << "the step has finished";
    }
}

// Without the record that it has not finished, a failed run could not be
// told from a finished one: the step does not run.
TEST_F(InstallSequence, TheDatabaseServerStepDoesNotRunWhenItsUnfinishedRecordCannotBeWritten)
{
    ASSERT_TRUE(QDir().mkpath(path("install-postgresql.unfinished")));
    installNew();
    EXPECT_EQ(shown, (std::vector<Shown>{{"CAN NOT install PostgreSQL.", QMessageBox::NoIcon}}));
    EXPECT_EQ(lastStep(), "restart-apache");
    EXPECT_EQ(page(), "fam_A3");
}

TEST_F(InstallSequence, AMissingStepScriptIsAFailedStep)
{
    QFile::remove(path("ServerParts/install-odbc-driver"));
    machine->findAll(true);
    click("cmd_Next");
    click("cmd_Install");
    EXPECT_EQ(shown, (std::vector<Shown>{{"CAN NOT install PostgreSQL driver.", QMessageBox::NoIcon}}));
    EXPECT_EQ(page(), "fam_A3");
    EXPECT_FALSE(wizard->installSucceeded());
}

TEST_F(InstallSequence, ThePasswordGoesOnlyToTheDatabaseServersInput)
{
    installNew();
    const QString calls = stepCalls();
    EXPECT_EQ(calls.count(kPassword), 1) << calls.toStdString();
    EXPECT_TRUE(calls.contains(" input " + kPassword));
    EXPECT_FALSE(contentOf("Install.log").contains(kPassword.toUtf8()));
    EXPECT_FALSE(contentOf("Install.log").isEmpty());
}

} // namespace
