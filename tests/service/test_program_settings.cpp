/*
 * Checks what the program settles at start: the settings from Config.ini, the program's file
 * paths, the single-instance lock, the repair of a stored backup date and the front end's address.
 * Form_Load does the central work, as it refuses a second instance, reads the settings and returns
 * an Outcome that says what comes next. config() and takeInstanceLock() are used only after it.
 * The settings cases form a table run by one parameterized test, each on a folder of its own.
 */
#include "service/ProgramSettings.h"
#include "service/frm_Startup.h"
#include "tests/support/TempFolderTest.h"

#include <QLockFile>
#include <gtest/gtest.h>

using namespace corvantis;

namespace {

struct ConfigCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char *name;
    QByteArray file; // empty: no Config.ini at all
    ConfigValues expected;
    frm_Startup::Outcome outcome;
};

// Arguments follow the member order of ConfigValues, and all are strings, so two swapped ones
// still compile. The two defaults are the passwords expected when their keys are missing or empty.
ConfigValues values(QString setup, QString browser, QString apachePath, QString port, QString www, QString php,
                    QString rolePassword = "tqz-47", QString dongleFactoryPassword = "51738264")
{
    return ConfigValues{setup, browser, apachePath, port, www, php, rolePassword, dongleFactoryPassword};
}

// Has no password keys, so the defaults of values() apply to it.
const QByteArray kInstalled = "[KVR]\r\nSetup=1\r\n[WebBrowser]\r\nPath=/usr/bin/firefox\r\n[Apache]\r\n"
                              "Path=/etc/apache2/\r\nPort=8080\r\nWWWPath=/var/www/html/\r\n[PHP]\r\n"
                              "Path=/etc/php/\r\n[PostgreSQL]\r\nPath=/usr/lib/postgresql/15/\r\n";

} // namespace

class ConfigIni : public TempFolderTest, public testing::WithParamInterface<ConfigCase> { };

TEST_P(ConfigIni, ReadsWhatTheStartupFormReads)
{
    const ConfigCase &c = GetParam();
    if (!c.file.isEmpty())
        put("Config.ini", c.file);
    // No message callback is needed, as no other instance holds the lock in this folder.
    frm_Startup startup(dir.path(), {});
    EXPECT_EQ(startup.Form_Load(), c.outcome);
    const ConfigValues &got = startup.config();
    // Compared one by one, so a failure names the setting that differs.
    EXPECT_EQ(got.Setup, c.expected.Setup);
    EXPECT_EQ(got.WebBrowserPath, c.expected.WebBrowserPath);
    EXPECT_EQ(got.ApachePath, c.expected.ApachePath);
    EXPECT_EQ(got.ApachePort, c.expected.ApachePort);
    EXPECT_EQ(got.WWWPath, c.expected.WWWPath);
    EXPECT_EQ(got.PHPPath, c.expected.PHPPath);
    EXPECT_EQ(got.RolePassword, c.expected.RolePassword);
    EXPECT_EQ(got.DongleFactoryPassword, c.expected.DongleFactoryPassword);
}

using O = frm_Startup::Outcome;
// Setup decides which keys are read. When it is "0" or missing, the server keys stay empty even if
// present: NoSetupKey has Port=81 and expects "". With any other value, an empty one included,
// they are read and a missing key gives "0". The browser path and both passwords are read either
// way. Section and key names match in any case, and blanks around the equals sign do not count.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigIni,
    testing::Values(
        ConfigCase{"Missing", {}, values("0", "0", "", "", "", ""), O::ShowInstaller},
        ConfigCase{"NoSetupKey", "[WebBrowser]\r\nPath=/usr/bin/b\r\n[Apache]\r\nPort=81\r\n",
                   values("0", "/usr/bin/b", "", "", "", ""), O::ShowInstaller},
        ConfigCase{"SetupZeroReadsNoServerKeys", "[KVR]\r\nSetup=0\r\n[Apache]\r\nPort=81\r\nWWWPath=/w\r\n",
                   values("0", "0", "", "", "", ""), O::ShowInstaller},
        ConfigCase{"Installed", kInstalled,
                   values("1", "/usr/bin/firefox", "/etc/apache2/", "8080", "/var/www/html/", "/etc/php/"),
                   O::LoadMainForm},
        ConfigCase{"AnyOtherSetupValueAndMissingKeys", "[kvr]\nsetup = 2\n", values("2", "0", "0", "0", "0", "0"),
                   O::LoadMainForm},
        ConfigCase{"EmptySetupIsNotZero", "[KVR]\r\nSetup=\r\n", values("", "0", "0", "0", "0", "0"), O::LoadMainForm},
        ConfigCase{"RolePasswordSetting", "[KVR]\r\nSetup=1\r\n[PostgreSQL]\r\nRolePassword=0\r\n",
                   values("1", "0", "0", "0", "0", "0", "0"), O::LoadMainForm},
        ConfigCase{"EmptyRolePasswordIsTheDefault", "[KVR]\r\nSetup=1\r\n[PostgreSQL]\r\nRolePassword=\r\n",
                   values("1", "0", "0", "0", "0", "0"), O::LoadMainForm},
        // Read before the set-up has run too, and "0" is a password like any other.
        ConfigCase{"DongleFactoryPasswordSetting", "[IPDongle]\r\nFactoryPassword=0\r\n",
                   values("0", "0", "", "", "", "", "tqz-47", "0"), O::ShowInstaller},
        ConfigCase{"EmptyDongleFactoryPasswordIsTheDefault", "[KVR]\r\nSetup=1\r\n[IPDongle]\r\nFactoryPassword=\r\n",
                   values("1", "0", "0", "0", "0", "0"), O::LoadMainForm}),
    [](const testing::TestParamInfo<ConfigCase> &info) { return std::string(info.param.name); });

class StartupForm : public TempFolderTest { };

// The folder is passed with a trailing slash, which must be dropped so that joined paths get no
// double one. MailCacheFolder alone keeps a slash at its end.
TEST_F(StartupForm, BuildsTheProgramPaths)
{
    const ProgramPaths p = ProgramPaths::under(dir.path() + "/");
    EXPECT_EQ(p.ProgramFolder, dir.path());
    EXPECT_EQ(p.ModelMapperFile, dir.path() + "/ModelMapper.ini");
    EXPECT_EQ(p.TempIniFile, dir.path() + "/temp.ini");
    EXPECT_EQ(p.MailCacheFolder, dir.path() + "/EmailServ/Cache/");
    EXPECT_EQ(p.SNMPSettingFile, dir.path() + "/SNMP/SNMPSetting.ini");
    EXPECT_EQ(p.AgentProgram, dir.path() + "/SNMP/Marlowin");
    EXPECT_EQ(p.ConfigIniFile, dir.path() + "/Config.ini");
}

TEST_F(StartupForm, SecondInstanceShowsTheMessageAndReadsNothing)
{
    put("Config.ini", kInstalled);
    // Shared by the first two forms, so the single message expected below also shows that the
    // first one displayed nothing.
    QStringList shown;
    frm_Startup first(dir.path(), [&](const QString &text) { shown.append(text); });
    ASSERT_EQ(first.Form_Load(), frm_Startup::Outcome::LoadMainForm);
    // The caller owns the lock from here on, and other instances are refused for as long as it is
    // held.
    const std::unique_ptr<QLockFile> lock = first.takeInstanceLock();
    ASSERT_TRUE(lock && lock->isLocked());

    frm_Startup second(dir.path(), [&](const QString &text) { shown.append(text); });
    EXPECT_EQ(second.Form_Load(), frm_Startup::Outcome::AlreadyRunning);
    EXPECT_EQ(shown, QStringList{"Voltmere manager is already opened."});
    EXPECT_TRUE(second.config().Setup.isEmpty()) << "Config.ini is not read";
    // A refused instance has no lock to hand over.
    EXPECT_EQ(second.takeInstanceLock(), nullptr);

    // The first form still exists at this point, so it is the lock and not the object that keeps
    // others out.
    lock->unlock();
    frm_Startup third(dir.path(), {});
    EXPECT_EQ(third.Form_Load(), frm_Startup::Outcome::LoadMainForm);
}

// A stored text is kept only if it is a real calendar date written exactly as yyyy/MM/dd; anything
// else becomes today. So 2024/02/29 stays, 2025/02/29 does not, and 2026/3/4 is replaced for its
// missing zeros. Falling back to today means that no past day is exported, since a backup date
// must lie before today for that.
TEST(BackupDate, RepairTable)
{
    const QDate today(2026, 3, 4);
    struct Case {
        QString stored;
        QString kept;
    };
    const QList<Case> cases = {
        {"2025/12/31", "2025/12/31"}, {"2024/02/29", "2024/02/29"},
        {"2026/03/05", "2026/03/05"}, // a day ahead is a date too
        {"0", "2026/03/04"}, // missing file or key
        {"", "2026/03/04"},           {"2025/02/29", "2026/03/04"},
        {"2026/13/01", "2026/03/04"}, {"2026/3/4", "2026/03/04"},
        {"2026-03-01", "2026/03/04"}, {"2026/03/01 10:00:00", "2026/03/04"},
        {"yesterday", "2026/03/04"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(repairedBackupDate(c.stored, today), c.kept) << c.stored.toStdString();
}

// The port is always written out, even 80, which HTTP would assume anyway.
TEST(FrontEnd, AddressCarriesThePortValueAsGiven)
{
    EXPECT_EQ(frontEndAddress("80"), "http://127.0.0.1:80");
    EXPECT_EQ(frontEndAddress("8080"), "http://127.0.0.1:8080");
}
