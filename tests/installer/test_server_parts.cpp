// The Debian step scripts of ServerParts/, run with stand-ins for every
// command that would change the machine first on PATH. The stand-ins record
// their name, arguments and input, and keep what they installed, enabled or
// registered in a state folder, so that a second run sees it. A file
// fail-<name> in the state folder makes that command fail.
#include "tests/support/TempFolderTest.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

const QByteArray kStandIn = R"SH(#!/bin/sh
name=$(basename "$0")
state=$STANDIN_STATE
{ printf '%s' "$name"; for a in "$@"; do printf ' [%s]' "$a"; done; echo; } >> "$STANDIN_LOG"
[ ! -f "$state/fail-$name" ] || exit 3
case "$name" in
dpkg-query)
    for last in "$@"; do :; done
    [ -f "$state/package-$last" ] && printf 'install ok installed' && exit 0
    exit 1 ;;
apt-get)
    for package in "$@"; do
        case "$package" in -*|install) ;; *) touch "$state/package-$package" ;; esac
    done ;;
systemctl)
    case "$1" in
    is-enabled) [ -f "$state/enabled-$3" ]; exit $? ;;
    enable) touch "$state/enabled-$2" ;;
    esac ;;
a2enconf)
    mkdir -p "$STANDIN_APACHE/conf-enabled" && touch "$STANDIN_APACHE/conf-enabled/$1.conf" ;;
odbcinst)
    case "$1" in
    -q) [ -f "$state/odbc" ]; exit $? ;;
    -i) printf ' input %s\n' "$(cat | tr '\n' '|')" >> "$STANDIN_LOG"; touch "$state/odbc" ;;
    esac ;;
psql)
    printf ' input %s\n' "$(cat)" >> "$STANDIN_LOG" ;;
su)
    exec /bin/sh -c "$5" ;;
esac
exit 0
)SH";

const char *const kStandIns[] = {"apt-get",  "dpkg-query", "systemctl", "pg_ctlcluster", "apache2ctl", "psql",
                                 "odbcinst", "a2enconf",   "su",        "chown"};

class ServerParts : public TempFolderTest {
protected:
    void SetUp() override
    {
        for (const char *name : kStandIns) {
            const QString file = QString("bin/") + name;
            put(file, kStandIn);
            QFile::setPermissions(path(file), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QDir().mkpath(path("state"));
        QDir().mkpath(path("systemd"));
        put("apache2/conf-available/corvantis.conf", "<Directory /var/www/html/>\n</Directory>\n");
    }

    // Runs a step script and gives what the stand-ins recorded in this run;
    // what the script printed is kept in output.
    QString run(const QString &script, const QStringList &arguments = {}, const QByteArray &input = {},
                int expectedExit = 0)
    {
        QFile::remove(path("calls.log"));
        QProcessEnvironment env;
        env.insert("PATH", path("bin") + ":/usr/bin:/bin");
        env.insert("STANDIN_LOG", path("calls.log"));
        env.insert("STANDIN_STATE", path("state"));
        env.insert("STANDIN_APACHE", path("apache2"));
        env.insert("CORVANTIS_SYSTEMD_RUN", path(withSystemd ? "systemd" : "no-systemd"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(SERVER_PARTS_DIR "/") + script, arguments);
        p.write(input);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        output = QString::fromUtf8(p.readAll());
        EXPECT_EQ(p.exitCode(), expectedExit) << output.toStdString();
        const QString calls = QString::fromUtf8(contentOf("calls.log"));
        return calls == "<missing>" ? QString() : calls;
    }

    // The recorded commands less those that only ask.
    static QStringList changes(const QString &calls)
    {
        QStringList out;
        for (const QString &line : calls.split('\n', Qt::SkipEmptyParts))
            if (!line.startsWith("dpkg-query") && !line.startsWith("systemctl [is-enabled]")
                && !line.startsWith("odbcinst [-q]"))
                out.append(line);
        return out;
    }

    bool withSystemd = true;
    QString output;
};

struct ScriptCase {
    const char *script;
    QStringList arguments;
    QByteArray input;
    QStringList firstRun;
    // What a second run changes again.
    QStringList secondRun;
};

// The database server's step starts the server and sets the password at
// every run, so that a run after a failed one finishes what it left; every
// other step changes nothing the second time.
TEST_F(ServerParts, EachScriptInstallsWhatIsMissingAndASecondRunRepeatsOnlyTheServerStartAndPassword)
{
    const QString apache = path("apache2") + "/";
    const QString password = "pw 'x\" $(y);z";
    const ScriptCase cases[] = {
        {"install-apache",
         {apache, path("www/html/")},
         {},
         {"apt-get [install] [-y] [--no-install-recommends] [apache2]", "a2enconf [corvantis]",
          "systemctl [enable] [apache2]"},
         {}},
        {"install-php",
         {path("php/8.2/apache2/"), path("php/8.2/temp/")},
         {},
         {"apt-get [install] [-y] [--no-install-recommends] [libapache2-mod-php] [php-pgsql]",
          "chown [www-data:www-data] [" + path("php/8.2/temp/") + "]"},
         {}},
        {"install-postgresql",
         {"5432", "/usr/lib/postgresql/15/", "C"},
         password.toUtf8() + "\n",
         {"apt-get [install] [-y] [--no-install-recommends] [postgresql]", "systemctl [enable] [postgresql]",
          "systemctl [restart] [postgresql]",
          "su [postgres] [-s] [/bin/sh] [-c] [psql --quiet --no-psqlrc --port=5432 --set=ON_ERROR_STOP=1]",
          "psql [--quiet] [--no-psqlrc] [--port=5432] [--set=ON_ERROR_STOP=1]",
          " input ALTER ROLE postgres PASSWORD 'pw ''x\" $(y);z';"},
         {"systemctl [restart] [postgresql]",
          "su [postgres] [-s] [/bin/sh] [-c] [psql --quiet --no-psqlrc --port=5432 --set=ON_ERROR_STOP=1]",
          "psql [--quiet] [--no-psqlrc] [--port=5432] [--set=ON_ERROR_STOP=1]",
          " input ALTER ROLE postgres PASSWORD 'pw ''x\" $(y);z';"}},
        {"install-odbc-driver",
         {},
         {},
         {"apt-get [install] [-y] [--no-install-recommends] [unixodbc] [odbc-postgresql]", "odbcinst [-i] [-d] [-r]",
          QString(" input [PostgreSQL UNICODE]|Description=PostgreSQL ODBC driver (Unicode)|Driver=%1|")},
         {}},
    };
    for (const ScriptCase &c : cases) {
        SCOPED_TRACE(c.script);
        QStringList first = changes(run(c.script, c.arguments, c.input));
        QStringList expected = c.firstRun;
        if (QString(c.script) == "install-odbc-driver" && first.size() == expected.size())
            expected.last() = expected.last().arg(first.last().section("Driver=", 1).chopped(1));
        EXPECT_EQ(first, expected);
        EXPECT_EQ(changes(run(c.script, c.arguments, c.input)), c.secondRun) << "the second run";
    }
    EXPECT_TRUE(QFileInfo(path("www/html")).isDir());
    EXPECT_TRUE(QFileInfo(path("php/8.2/temp")).isDir());
}

struct HalfDone {
    const char *what;
    // The command that fails in the first run; none: the first run ended
    // (the program was stopped) once the package was in.
    const char *failing;
    QStringList secondRun;
};

// A first run that stopped after the package install leaves a server without
// the chosen password; the next run, with another password, starts the
// server and sets that password.
TEST_F(ServerParts, ARunAfterAHalfDoneDatabaseServerInstallFinishesIt)
{
    const QStringList arguments{"5432", "/usr/lib/postgresql/15/", "C"};
    const QString su = "su [postgres] [-s] [/bin/sh] [-c] [psql --quiet --no-psqlrc --port=5432 --set=ON_ERROR_STOP=1]";
    const QString psql = "psql [--quiet] [--no-psqlrc] [--port=5432] [--set=ON_ERROR_STOP=1]";
    const QString setPassword = " input ALTER ROLE postgres PASSWORD 'second-pw';";
    const HalfDone cases[] = {
        {"the password statement failed", "psql", {"systemctl [restart] [postgresql]", su, psql, setPassword}},
        {"the server did not start",
         "systemctl",
         {"systemctl [enable] [postgresql]", "systemctl [restart] [postgresql]", su, psql, setPassword}},
        {"the program ended after the package install",
         nullptr,
         {"systemctl [enable] [postgresql]", "systemctl [restart] [postgresql]", su, psql, setPassword}},
    };
    for (const HalfDone &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(path("state")).removeRecursively();
        QDir().mkpath(path("state"));
        if (c.failing) {
            put(QString("state/fail-") + c.failing, "");
            run("install-postgresql", arguments, "first-pw\n", 3);
            QFile::remove(path(QString("state/fail-") + c.failing));
        } else {
            put("state/package-postgresql", "");
        }
        EXPECT_EQ(changes(run("install-postgresql", arguments, "second-pw\n")), c.secondRun);
    }
}

// The PHP temporary folder is given to the web server's user only when the
// step made it; a folder that was there keeps its owner.
TEST_F(ServerParts, OnlyATemporaryFolderThePhpStepMadeIsGivenToTheWebServer)
{
    const QString temp = path("web/temp/");
    put("web/temp/kept.txt", "someone else's");
    EXPECT_EQ(changes(run("install-php", {path("web/php/"), temp})),
              QStringList{"apt-get [install] [-y] [--no-install-recommends] [libapache2-mod-php] [php-pgsql]"});
    EXPECT_TRUE(output.contains(temp + " exists: it is used as it is, its owner unchanged")) << output.toStdString();
    EXPECT_EQ(contentOf("web/temp/kept.txt"), "someone else's");

    QDir(path("web")).removeRecursively();
    EXPECT_EQ(changes(run("install-php", {path("web/php/"), temp})),
              QStringList{"chown [www-data:www-data] [" + temp + "]"});
    EXPECT_TRUE(QFileInfo(temp).isDir());
}

TEST_F(ServerParts, ThePasswordIsNeverAnArgument)
{
    const QString password = "Secret-Pass 42";
    const QString calls = run("install-postgresql", {"5432", "/usr/lib/postgresql/15/", "C"}, password.toUtf8() + "\n");
    for (const QString &line : calls.split('\n', Qt::SkipEmptyParts))
        EXPECT_EQ(line.contains(password), line.startsWith(" input ")) << line.toStdString();
    EXPECT_TRUE(calls.contains("PASSWORD 'Secret-Pass 42'"));
}

TEST_F(ServerParts, WithoutSystemdTheServicesAreSteeredDirectly)
{
    withSystemd = false;
    EXPECT_EQ(changes(run("restart-apache")), QStringList{"apache2ctl [restart]"});
    const QStringList installed =
        changes(run("install-postgresql", {"5432", "/usr/lib/postgresql/15/", "C"}, "password1\n"));
    ASSERT_GE(installed.size(), 2);
    EXPECT_TRUE(installed[1].startsWith("pg_ctlcluster [")) << installed[1].toStdString();
    EXPECT_TRUE(installed[1].endsWith("] [main] [start]")) << installed[1].toStdString();
    EXPECT_FALSE(installed.join('\n').contains("systemctl"));

    withSystemd = true;
    EXPECT_EQ(changes(run("restart-apache")), QStringList{"systemctl [restart] [apache2]"});
}

} // namespace
