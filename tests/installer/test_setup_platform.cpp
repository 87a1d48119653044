/*
 * Exercises how the set-up finds Apache, PHP and PostgreSQL on Linux and how it vets typed
 * folders, ports and passwords. The fixtures write small unit files, Apache configurations and
 * version folders into a temporary folder with put() and hand their path() to the code under test.
 * The parsing functions are checked alone first; LinuxDetection then runs the detection as a whole
 * through LinuxSetupPlatform. Two tests look at the real machine: the drive test asks about real
 * paths, and the nothing-installed test first asks whether a server answers on port 5432.
 */
#include "installer/ApacheConfig.h"
#include "installer/SetupInputs.h"
#include "installer/SetupPlatform.h"
#include "installer/mCheckHD.h"
#include "installer/mCheckRegistry.h"
#include "tests/support/TempFolderTest.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace corvantis;

namespace {

struct UnitFile {
    const char *folder; // "a" or "b": two unit folders, searched a first
    const char *name;
    const char *content;
};

// One search: the units are written to disk, then program is looked up in them. Where found is
// false, folder is "", because a failed search has to empty the caller's string.
struct UnitCase {
    const char *what;
    std::vector<UnitFile> units;
    const char *program;
    bool found;
    const char *folder; // below the test folder's root "/": taken as is
};

class ServiceUnitSearch : public TempFolderTest, public testing::WithParamInterface<UnitCase> { };

TEST_P(ServiceUnitSearch, FindsTheFolderOfTheFirstUnitNamingTheProgram)
{
    const UnitCase &c = GetParam();
    for (const UnitFile &u : c.units)
        put(QString::fromLatin1(u.folder) + "/" + QString::fromLatin1(u.name), u.content);
    // A value no case expects, so a search that fails without touching the string is noticed as
    // well.
    QString folder = "stale";
    // The order of the list is the priority: a is searched before b. Some cases write to one
    // folder or to neither, so a unit folder that does not exist has to be passed over quietly.
    EXPECT_EQ(toFindServiceFolder(QString::fromLatin1(c.program), &folder, {path("a"), path("b")}), c.found) << c.what;
    EXPECT_EQ(folder, QString::fromLatin1(c.folder)) << c.what;
}

// A command counts when the last part of its first word equals the program exactly, capitals
// included. For "@-+/usr/sbin/httpd httpd -k start" the prefixes go, the word ends at the blank,
// and the last slash splits it into /usr/sbin and httpd. Across units the first match wins, so
// a-web.service gives /opt/first; inside one unit the last match wins, so /opt/pre gives way to
// /opt/main. A same-named unit in b is not read even when the one in a does not match.
const UnitCase unitCases[] = {
    {"Debian's apache2.service",
     {{"b", "apache2.service",
       "[Unit]\nDescription=The Apache HTTP Server\n[Service]\nType=forking\n"
       "ExecStart=/usr/sbin/apachectl start\nExecStop=/usr/sbin/apachectl graceful-stop\n"}},
     "apachectl",
     true,
     "/usr/sbin"},
    {"Debian's pg_ctlcluster with the '-' prefix",
     {{"b", "postgresql@.service",
       "[Service]\nExecStart=-/usr/bin/pg_ctlcluster --skip-systemctl-redirect %i start\n"}},
     "pg_ctlcluster",
     true,
     "/usr/bin"},
    {"pg_ctl is not found inside pg_ctlcluster",
     {{"b", "postgresql@.service",
       "[Service]\nExecStart=-/usr/bin/pg_ctlcluster --skip-systemctl-redirect %i start\n"}},
     "pg_ctl",
     false,
     ""},
    {"pg_ctl of an upstream unit, quoted, with arguments",
     {{"a", "pg.service", "[Service]\nExecStart=\"/opt/pg 16/bin/pg_ctl\" start -D \"/srv/pg data\"\n"}},
     "pg_ctl",
     true,
     "/opt/pg 16/bin"},
    {"capital letters are another program",
     {{"a", "httpd.service", "[Service]\nExecStart=/usr/sbin/HTTPD -DFOREGROUND\n"}},
     "httpd",
     false,
     ""},
    {"several prefixes are stripped",
     {{"a", "x.service", "[Service]\nExecStart=@-+/usr/sbin/httpd httpd -k start\n"}},
     "httpd",
     true,
     "/usr/sbin"},
    {"the first unit in name order wins",
     {{"a", "b-web.service", "[Service]\nExecStart=/opt/second/httpd\n"},
      {"a", "a-web.service", "[Service]\nExecStart=/opt/first/httpd\n"}},
     "httpd",
     true,
     "/opt/first"},
    {"the earlier folder wins",
     {{"b", "a-web.service", "[Service]\nExecStart=/opt/late/httpd\n"},
      {"a", "z-web.service", "[Service]\nExecStart=/opt/early/httpd\n"}},
     "httpd",
     true,
     "/opt/early"},
    {"a unit in the earlier folder hides one of the same name",
     {{"a", "web.service", "[Service]\nExecStart=/bin/true\n"},
      {"b", "web.service", "[Service]\nExecStart=/opt/hidden/httpd\n"}},
     "httpd",
     false,
     ""},
    {"a later value of the same unit replaces the folder",
     {{"a", "web.service", "[Service]\nExecStartPre=/opt/pre/httpd -t\nExecStart=/opt/main/httpd\n"}},
     "httpd",
     true,
     "/opt/main"},
    {"comment lines and other files are passed over",
     {{"a", "web.service", "[Service]\n#ExecStart=/opt/old/httpd\n; ExecStart=/opt/older/httpd\n"},
      {"a", "web.socket", "[Socket]\nExecStartPre=/opt/socket/httpd\n"}},
     "httpd",
     false,
     ""},
    {"a bare program name gives no folder",
     {{"a", "web.service", "[Service]\nExecStart=httpd -k start\n"}},
     "httpd",
     false,
     ""},
    {"no unit folder at all", {}, "httpd", false, ""},
};

// The generated test names end in the index of the case, so a case inserted in the middle
// renumbers those after it. The what text in the failure message tells which one failed.
INSTANTIATE_TEST_SUITE_P(Units, ServiceUnitSearch, testing::ValuesIn(unitCases));

TEST(ApacheCtlVersion, GivesServerRootAndMainFile)
{
    // The two values wanted stand among other quoted -D lines, such as SUEXEC_BIN, that must not
    // be mistaken for them.
    const QString debian = "Server version: Apache/2.4.62 (Debian)\n"
                           "Server MPM:     event\n"
                           "Server compiled with....\n"
                           " -D APR_HAS_SENDFILE\n"
                           " -D HTTPD_ROOT=\"/etc/apache2\"\n"
                           " -D SUEXEC_BIN=\"/usr/lib/apache2/suexec\"\n"
                           " -D DEFAULT_PIDLOG=\"/var/run/apache2.pid\"\n"
                           " -D SERVER_CONFIG_FILE=\"apache2.conf\"\n";
    // The main file is given relative to the server root, so apache2.conf is joined to
    // /etc/apache2.
    const auto layout = parseApacheCtlVersion(debian);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->serverRoot, "/etc/apache2");
    EXPECT_EQ(layout->configFile, "/etc/apache2/apache2.conf");

    // The closing slash of the root is dropped, and a main file that is already absolute is kept
    // instead of being joined to the root.
    const auto absolute = parseApacheCtlVersion(" -D HTTPD_ROOT=\"/usr/local/apache2/\"\n"
                                                " -D SERVER_CONFIG_FILE=\"/srv/conf/httpd.conf\"\n");
    ASSERT_TRUE(absolute);
    EXPECT_EQ(absolute->serverRoot, "/usr/local/apache2");
    EXPECT_EQ(absolute->configFile, "/srv/conf/httpd.conf");

    // Output without the two settings gives an empty optional, not a layout with empty strings;
    // the ASSERT_TRUE checks above guard the dereferences for the same reason.
    EXPECT_FALSE(parseApacheCtlVersion("apache2ctl: command not found\n"));
    EXPECT_FALSE(parseApacheCtlVersion(""));
}

class HttpdConf : public TempFolderTest {
protected:
    // The test folder serves as server root, so relative Include lines resolve inside it. Both
    // members are passed by address and keep their values from one read to the next within a test.
    void read(const QString &main) { toReadHttpdConf(path(main), dir.path(), &documentRoot, &port); }
    // The reader overwrites a value when it finds one and otherwise leaves it alone; this text
    // shows which of the two happened.
    QString documentRoot = "unchanged";
    QString port = "unchanged";
};

TEST_F(HttpdConf, DebianLayoutWithIncludedFiles)
{
    // As Debian ships it: the main file holds neither line.
    put("apache2.conf",
        "# ServerRoot \"/etc/apache2\"\n"
        "Timeout 300\n"
        "IncludeOptional mods-enabled/*.load\n"
        "IncludeOptional mods-enabled/*.conf\n"
        "Include ports.conf\n"
        "<Directory /var/www/>\n\tOptions Indexes FollowSymLinks\n</Directory>\n"
        "IncludeOptional conf-enabled/*.conf\n"
        "IncludeOptional sites-enabled/*.conf\n");
    // Neither 443 line names a protocol, yet the result must stay 80: port 443 counts as HTTPS by
    // its number.
    put("ports.conf",
        "Listen 80\n\n<IfModule ssl_module>\n\tListen 443\n</IfModule>\n\n"
        "<IfModule mod_gnutls.c>\n\tListen 443\n</IfModule>\n");
    put("mods-enabled/ssl.load", "LoadModule ssl_module /usr/lib/apache2/modules/mod_ssl.so\n");
    put("sites-enabled/000-default.conf",
        "<VirtualHost *:80>\n\tServerAdmin webmaster@localhost\n"
        "\tDocumentRoot /var/www/html\n</VirtualHost>\n");
    // Read after 000-default.conf by name order, so a plain last-one-wins rule would return
    // /var/www/secure. The document root of the port 443 host must not replace that of the port 80
    // host.
    put("sites-enabled/default-ssl.conf", "<VirtualHost *:443>\n\tDocumentRoot /var/www/secure\n</VirtualHost>\n");
    // No Include line reaches sites-available, so this root must not turn up.
    put("sites-available/other.conf", "<VirtualHost *:80>\n\tDocumentRoot /var/www/other\n</VirtualHost>\n");
    read("apache2.conf");
    EXPECT_EQ(documentRoot, "/var/www/html");
    EXPECT_EQ(port, "80");
}

TEST_F(HttpdConf, CommentsQuotesAndTheLastLine)
{
    put("httpd.conf",
        "#DocumentRoot \"/commented\"\n"
        "   #   Listen 81\n"
        "Listen 8080\n"
        "  Listen 127.0.0.1:8081  \n"
        "DocumentRoot \"/srv/www\"\n");
    read("httpd.conf");
    EXPECT_EQ(documentRoot, "/srv/www");
    EXPECT_EQ(port, "8081");
}

TEST_F(HttpdConf, PlainHttpBeatsHttpsWhateverTheOrder)
{
    // The word https after the port marks the two later lines as HTTPS, so they do not replace
    // 8000 although they come last.
    put("httpd.conf", "Listen 8000\nListen 8443 https\nListen [::]:9443 https\n");
    read("httpd.conf");
    EXPECT_EQ(port, "8000");
    EXPECT_EQ(documentRoot, "unchanged");

    put("only-https.conf", "<IfModule mod_ssl.c>\nListen 443\n</IfModule>\n");
    // The first read left 8000 here, and an HTTPS port does not replace a plain one, so the second
    // read needs a fresh start.
    port = "unchanged";
    read("only-https.conf");
    EXPECT_EQ(port, "443") << "an HTTPS port is better than none";
}

TEST_F(HttpdConf, MissingFilesAndIncludeLoopsLeaveValuesUnchanged)
{
    read("missing.conf");
    EXPECT_EQ(documentRoot, "unchanged");
    EXPECT_EQ(port, "unchanged");

    // The file includes itself, so the reader has to notice the loop and still go on to the next
    // line. The folder conf.d then gives 81 from a.conf and 82 from b.conf, and the pattern in a
    // folder that does not exist is skipped.
    put("loop.conf", "Include loop.conf\nInclude conf.d\nIncludeOptional nowhere/*.conf\n");
    put("conf.d/a.conf", "Listen 81\n");
    put("conf.d/b.conf", "Listen 82\n");
    read("loop.conf");
    EXPECT_EQ(port, "82") << "a whole folder is read in name order";
}

// A cleaned value equal to the default folder means that the typed one was refused.
struct PathCase {
    const char *typed;
    const char *cleaned;
};

TEST(CleanInstallPath, LinuxFormWithTheBoxDefault)
{
    const QString def = "/etc/apache2/";
    // Refuses paths under /mnt/gone and accepts the rest, so the table does not depend on the
    // disks of the machine.
    const DriveTest drives = [](const QString &p) { return !p.startsWith("/mnt/gone"); };
    // Blanks at both ends go first, then the characters : " * ? < > | are dropped, runs of slashes
    // become one and a closing slash is added: /srv/"w*e?b<>|" becomes /srv/web/. A result that is
    // relative, is the root or fails the drive test falls back to the default. A dot segment is
    // refused as a whole name, so /opt/./app fails while .app and ..x are kept.
    const PathCase cases[] = {
        {"  /srv/My.Web/  ", "/srv/My.Web/"},
        {"/srv//web", "/srv/web/"},
        {"/srv////web//", "/srv/web/"},
        {"/srv/a:b", "/srv/ab/"},
        {"/srv/\"w*e?b<>|\"", "/srv/web/"},
        {"/opt/v1.2/.app/..x", "/opt/v1.2/.app/..x/"},
        {"", "/etc/apache2/"},
        {"   ", "/etc/apache2/"},
        {"/", "/etc/apache2/"},
        {"//", "/etc/apache2/"},
        {":", "/etc/apache2/"},
        {"srv/web", "/etc/apache2/"},
        {"C:\\AppServ\\", "/etc/apache2/"},
        {"/mnt/gone/x", "/etc/apache2/"},
        // Whatever would clean to the root, or climb out of the typed folder.
        {"/./", "/etc/apache2/"},
        {"/.", "/etc/apache2/"},
        {"/..", "/etc/apache2/"},
        {"/../", "/etc/apache2/"},
        {"/etc/..", "/etc/apache2/"},
        {"/opt/./app", "/etc/apache2/"},
        {"/opt/./app/..", "/etc/apache2/"},
        {"/opt/app/../www/", "/etc/apache2/"},
        // A pasted line break or tab inside the folder, or another control
        // character, would go verbatim into the generated configuration.
        {"/srv/we\nb", "/etc/apache2/"},
        {"/srv/we\tb/", "/etc/apache2/"},
        {"/srv/we\rb/", "/etc/apache2/"},
        {"/srv/web\x7f/", "/etc/apache2/"},
        {"/srv/web\x1f/", "/etc/apache2/"},
        {"\t/srv/web\n", "/srv/web/"},
    };
    for (const PathCase &c : cases)
        EXPECT_EQ(toCleanInstallPath(QString::fromLatin1(c.typed), def, drives), QString::fromLatin1(c.cleaned))
            << c.typed;
}

TEST(CleanInstallPath, RealDriveTest)
{
    // The folder itself need not exist yet, since the set-up may be about to create it; an
    // existing top folder such as /tmp is enough.
    EXPECT_TRUE(toGetDiskFreeSpace("/tmp/no/such/folder/"));
    EXPECT_TRUE(toGetDiskFreeSpace("/"));
    EXPECT_FALSE(toGetDiskFreeSpace("/no-such-top-folder-here/x/"));
    EXPECT_FALSE(toGetDiskFreeSpace("relative/x/"));
    EXPECT_EQ(toCleanInstallPath("/no-such-top-folder-here/x", "/etc/apache2/", toGetDiskFreeSpace), "/etc/apache2/");
}

TEST(SetupInputs, PortsAndPasswords)
{
    // Digits with a value from 1 to 65535 pass. Nothing is trimmed, so " 80" fails, while leading
    // zeros are harmless and "00080" counts as 80.
    const std::pair<const char *, bool> ports[] = {
        {"0", false},    {"65536", false}, {"abc", false}, {"", false},  {"-1", false},   {" 80", false},
        {"80.4", false}, {"1e3", false},   {"1", true},    {"80", true}, {"65535", true}, {"00080", true},
    };
    for (const auto &[text, valid] : ports)
        EXPECT_EQ(toIsValidPort(QString::fromLatin1(text)), valid) << text;

    // The lengths sit on both sides of each limit: 8 and 16 are the shortest and longest accepted.
    const std::pair<int, bool> passwords[] = {{0, false}, {7, false}, {8, true}, {16, true}, {17, false}};
    for (const auto &[length, valid] : passwords)
        EXPECT_EQ(toIsValidPassword(QString(length, 'x')), valid) << length;
}

// The machine's detection pointed at folders of the test.
class LinuxDetection : public TempFolderTest {
protected:
    // Writes a shell script that prints the given text and builds a platform that runs it as the
    // Apache control program. The text must be empty or end in a line break, or the closing END
    // would not stand on a line of its own. The quotes around END keep the shell from expanding
    // anything in the text.
    LinuxSetupPlatform platformWith(const QString &apacheCtlOutput)
    {
        put("bin/apache2ctl", "#!/bin/sh\ncat <<'END'\n" + apacheCtlOutput.toLatin1() + "END\n");
        // Without the execute permission the script could not be started as a program.
        QFile::setPermissions(path("bin/apache2ctl"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        LinuxSetupPlatform::Places places;
        places.unitFolders = {path("units")};
        places.apacheCtl = path("bin/apache2ctl");
        places.phpRoot = path("php");
        places.postgreSQLRoot = path("postgresql");
        return LinuxSetupPlatform(places);
    }
};

TEST_F(LinuxDetection, DebianApachePhpAndPostgreSQL)
{
    put("units/apache2.service", "[Service]\nExecStart=/usr/sbin/apachectl start\n");
    put("units/postgresql@.service",
        "[Service]\nExecStart=-/usr/bin/pg_ctlcluster --skip-systemctl-redirect %i start\n");
    put("php/7.4/apache2/php.ini", "[PHP]\n");
    put("php/8.2/apache2/php.ini", "[PHP]\n");
    // Version 8.10 is the highest by number but has a php.ini for the command line only, so 8.2
    // has to win over it and over 7.4.
    put("php/8.10/cli/php.ini", "[PHP]\n");
    // Compared as text, 9.6 would come after 15; versions have to be compared by number. Version
    // 16 has no bin/pg_ctl and drops out.
    put("postgresql/9.6/bin/pg_ctl");
    put("postgresql/15/bin/pg_ctl");
    put("postgresql/16/lib/x");
    LinuxSetupPlatform machine =
        platformWith(" -D HTTPD_ROOT=\"" + path("apache2") + "\"\n -D SERVER_CONFIG_FILE=\"apache2.conf\"\n");

    const FoundApache apache = machine.findApache();
    EXPECT_TRUE(apache.found);
    EXPECT_EQ(apache.folder, path("apache2"));
    EXPECT_EQ(apache.configFile, path("apache2/apache2.conf"));

    const FoundComponent php = machine.findPHP();
    EXPECT_TRUE(php.found);
    EXPECT_EQ(php.folder, path("php/8.2/apache2")) << "the newest version with an Apache php.ini";

    const FoundComponent postgreSQL = machine.findPostgreSQL();
    EXPECT_TRUE(postgreSQL.found);
    // The folder comes from the version tree, not from the /usr/bin of the pg_ctlcluster unit.
    EXPECT_EQ(postgreSQL.folder, path("postgresql/15/bin"));
}

TEST_F(LinuxDetection, NothingInstalled)
{
    put("units/ssh.service", "[Service]\nExecStart=/usr/sbin/sshd -D\n");
    // Apache fails on both counts: the one unit runs sshd, and the control program prints nothing
    // to parse.
    LinuxSetupPlatform machine = platformWith("");
    EXPECT_FALSE(machine.findApache().found);
    EXPECT_FALSE(machine.findPHP().found);
    // Only when nothing answers at the database address either.
    if (!qEnvironmentVariableIsSet("CORVANTIS_DB_PORT") && !isServerListening("localhost", "5432", 1000)) {
        EXPECT_FALSE(machine.findPostgreSQL().found);
    }
}

TEST_F(LinuxDetection, ApacheUnitWithoutControlProgramIsNotFound)
{
    put("units/apache2.service", "[Service]\nExecStart=/usr/sbin/apachectl start\n");
    LinuxSetupPlatform::Places places;
    places.unitFolders = {path("units")};
    // The unit alone would match; without output from the control program there is no server root
    // or main file to report.
    places.apacheCtl = path("bin/missing-apache2ctl");
    EXPECT_FALSE(LinuxSetupPlatform(places).findApache().found);
}

} // namespace
