/*
 * Runs the wizard against a real PostgreSQL server, from the probe for a running one, through the
 * cases that stop the set-up, to a finished set-up that hands its values to the main form's
 * callback. The fixture takes database and role names from uniqueSettings(), gives them to the
 * wizard and drops what was created afterwards. The cases that stop are judged by the message and
 * by a look into the server's catalogs as superuser, since a stopped set-up must not leave a
 * database or role behind. Without a test database the tests are skipped.
 */
#include "tests/installer/WizardFixture.h"

#include "database/core/SchemaTables.h"
#include "installer/SetupHandOver.h"
#include "tests/support/DbTestEnv.h"

#include <QFile>
#include <QSqlQuery>

using namespace corvantis;

namespace {

// Returns the first column of the first row as text. The statement needs exactly one placeholder,
// for value. An error and an empty result both give an empty string, so a check that expects "does
// not exist" also passes when the query fails.
QString firstValue(const QString &database, const QString &sql, const QString &value)
{
    QString result;
    QSqlDatabase db = dbtest::openAsSuperuser(database);
    {
        // The query lives in its own block because Qt wants it gone before its connection is
        // closed.
        QSqlQuery q(db);
        q.prepare(sql);
        q.addBindValue(value);
        if (q.exec() && q.next())
            result = q.value(0).toString();
    }
    dbtest::close(db);
    return result;
}

bool databaseExists(const QString &name)
{
    // The question goes to the postgres database, since the one asked about may not exist. Names
    // are unique there, so the count is 0 or 1.
    return firstValue("postgres", "SELECT count(*) FROM pg_database WHERE datname = ?", name) == "1";
}

bool roleExists(const QString &name)
{
    return firstValue("postgres", "SELECT count(*) FROM pg_roles WHERE rolname = ?", name) == "1";
}

// The wizard against the private cluster of the tests, which stands for a
// server already on the machine.
class WizardOnServer : public WizardTest {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DATABASE();
        // The box would cut a longer password off, and the tests would then fail with a refused
        // connection that hides the cause.
        ASSERT_LE(dbtest::superuserPassword().size(), 16) << "the password box takes 16 characters";
        WizardTest::SetUp();
        settings = uniqueSettings();
        // Has to come before Install is clicked, so that the wizard creates the names that
        // TearDown() drops.
        wizard->setDatabaseSettings(settings);
        machine->findAll(true);
    }

    void TearDown() override
    {
        WizardTest::TearDown();
        // googletest calls TearDown() after a skipped SetUp() too, when there is no server to
        // clean up.
        if (dbtest::available()) {
            dropSchema(settings);
        }
    }

    // Takes the path for an existing server, whose password box is txt_C3. A failed ASSERT in here
    // leaves this helper only; the calling test goes on.
    void installWithPassword(const QString &password)
    {
        click("cmd_Next");
        ASSERT_TRUE(option("opt_C1")->isChecked());
        box("txt_C3")->setText(password);
        click("cmd_Install");
    }

    DatabaseSettings settings;
};

TEST_F(WizardOnServer, TheProbeFindsTheRunningServer)
{
    LinuxSetupPlatform::Places places;
    // With no units and no version folders to search, the answer can come from the running server
    // alone. It is then found with an empty folder, because a connection does not tell where the
    // programs are.
    places.unitFolders = {path("no-units")};
    places.postgreSQLRoot = path("no-postgresql");
    const FoundComponent postgreSQL = LinuxSetupPlatform(places).findPostgreSQL();
    EXPECT_TRUE(postgreSQL.found);
    EXPECT_EQ(postgreSQL.folder, "");

    EXPECT_FALSE(isServerListening(dbtest::host(), "1"));
}

TEST_F(WizardOnServer, AWrongSuperuserPasswordCreatesNothing)
{
    installWithPassword("not-the-password");
    EXPECT_EQ(shown, (std::vector<Shown>{{"CAN NOT connect the database.", QMessageBox::NoIcon}}));
    EXPECT_EQ(page(), "fam_A3");
    // The refused login comes before anything is created, so neither name may exist.
    EXPECT_FALSE(databaseExists(settings.databaseName));
    EXPECT_FALSE(roleExists(settings.loginRole));
    EXPECT_FALSE(QFile::exists(path("Config.ini")));
    EXPECT_EQ(closedCount, 0);
}

TEST_F(WizardOnServer, AnExistingDatabaseStopsTheSetUpEvenWithoutTheRole)
{
    // superuserExec() returns the error text, so an empty string means success. The role is left
    // out on purpose: the database alone has to stop the set-up.
    ASSERT_EQ(dbtest::superuserExec(QStringLiteral("CREATE DATABASE \"%1\"").arg(settings.databaseName)), "");
    installWithPassword(dbtest::superuserPassword());
    EXPECT_EQ(shown,
              (std::vector<Shown>{{"Database \"" + settings.databaseName
                                       + "\" is already exist.\r\nPlease rename or delete the databse before "
                                         "continue the installation.",
                                   QMessageBox::Information}}));
    EXPECT_EQ(page(), "fam_A3");
    // The set-up must not create the role before it has noticed the database.
    EXPECT_FALSE(roleExists(settings.loginRole));
    EXPECT_FALSE(QFile::exists(path("Config.ini")));
}

TEST_F(WizardOnServer, AnExistingRoleStopsTheSetUp)
{
    // The reverse case: the role exists and the database does not, and the database must not be
    // created.
    ASSERT_EQ(dbtest::superuserExec(QStringLiteral("CREATE ROLE \"%1\" LOGIN").arg(settings.loginRole)), "");
    installWithPassword(dbtest::superuserPassword());
    EXPECT_EQ(shown,
              (std::vector<Shown>{{"User role \"" + settings.loginRole
                                       + "\" is already exist.\r\nPlease rename or delete the user role before "
                                         "continue the installation.",
                                   QMessageBox::Information}}));
    EXPECT_EQ(page(), "fam_A3");
    EXPECT_FALSE(databaseExists(settings.databaseName));
}

// The whole road from the start-up's hand-over to the main form, with
// Debian's Apache configuration in the test's folder.
class HandOver : public WizardOnServer {
protected:
    void SetUp() override
    {
        // Repeated here because a skip inside the base SetUp() returns from that function only;
        // this one would go on with a wizard that was not made.
        SKIP_WITHOUT_DATABASE();
        WizardOnServer::SetUp();
        // The base class has built a wizard of its own, which makes way for the one the hand-over
        // creates with its callback.
        delete wizard.data();
        attach(toShowSetupWizard(dir.path(), [this](const SetupValues &v) {
            mainFormLoads++;
            handed = v;
        }));
        // The settings given in the base SetUp() went with the deleted wizard.
        wizard->setDatabaseSettings(settings);
        put("apache2/apache2.conf", "Include ports.conf\nIncludeOptional sites-enabled/*.conf\n");
        // Port 8081 differs from the box's default of 80, so finding it in the result proves that
        // the configuration was read.
        put("apache2/ports.conf", "Listen 8081\n<IfModule ssl_module>\n\tListen 443\n</IfModule>\n");
        put("apache2/sites-enabled/000-default.conf",
            "<VirtualHost *:8081>\n\tDocumentRoot /srv/www\n</VirtualHost>\n");
        machine->apache.folder = path("apache2");
        machine->apache.configFile = path("apache2/apache2.conf");
    }

    int mainFormLoads = 0;
    SetupValues handed;
};

TEST_F(HandOver, ASuccessfulSetUpWritesConfigIniAndLoadsTheMainForm)
{
    installWithPassword(dbtest::superuserPassword());
    // On failure the first message the wizard showed is printed, which names the step that went
    // wrong.
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().text.toStdString());
    EXPECT_EQ(child<QProgressBar>("psb_A1")->value(), 100);
    EXPECT_TRUE(wizard->setupCompleted());
    EXPECT_EQ(closedCount, 1);
    EXPECT_TRUE(closedCompleted);
    EXPECT_EQ(mainFormLoads, 1);
    EXPECT_EQ(handed.apachePath, path("apache2") + "/");
    EXPECT_EQ(handed.apachePort, "8081");
    // The configuration says /srv/www; the folders are handed over with a closing slash.
    EXPECT_EQ(handed.wwwPath, "/srv/www/");
    EXPECT_EQ(handed.phpPath, "/etc/php/8.2/apache2/");
    EXPECT_EQ(handed.postgreSQLPath, "/usr/lib/postgresql/15/");

    QStringList keys;
    const QList<QByteArray> lines = contentOf("Config.ini").split('\n');
    for (const QByteArray &line : lines)
        if (!line.trimmed().isEmpty())
            keys.append(QString::fromLatin1(line.trimmed()));
    // The whole list is compared in order, so an additional line, such as a stored password, would
    // fail the test.
    EXPECT_EQ(
        keys,
        (QStringList{"[KVR]", "Setup=1", "[Apache]", "Path=" + handed.apachePath, "Port=8081", "WWWPath=/srv/www/",
                     "[PHP]", "Path=/etc/php/8.2/apache2/", "[PostgreSQL]", "Path=/usr/lib/postgresql/15/"}));
    EXPECT_EQ(QFile::permissions(path("Config.ini")),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // The new database must hold as many tables as schemaTables() lists. The catalog condition
    // gives firstValue() the one value it binds.
    EXPECT_EQ(firstValue(settings.databaseName,
                         "SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public' AND "
                         "table_catalog = ?",
                         settings.databaseName),
              QString::number(schemaTables().size()));
}

// Config.ini that does not read back Setup=1 (here a folder stands where it
// belongs): the set-up is not complete, the failure page names the file and
// nothing is handed over, so that no service starts with empty paths.
TEST_F(HandOver, ASetUpWhoseConfigIniDoesNotReadBackIsNotCompleted)
{
    ASSERT_TRUE(QDir().mkpath(path("Config.ini")));
    installWithPassword(dbtest::superuserPassword());
    EXPECT_EQ(shown,
              (std::vector<Shown>{{"CAN NOT write the settings to " + path("Config.ini") + ".", QMessageBox::NoIcon}}));
    EXPECT_EQ(page(), "fam_A3");
    EXPECT_FALSE(wizard->setupCompleted());
    EXPECT_FALSE(wizard->installSucceeded());
    EXPECT_EQ(closedCount, 0);
    // Closing after the failure still reports the set-up as incomplete, and the callback for the
    // main form is not called.
    wizard->close();
    EXPECT_EQ(closedCount, 1);
    EXPECT_FALSE(closedCompleted);
    EXPECT_EQ(mainFormLoads, 0);
}

} // namespace
