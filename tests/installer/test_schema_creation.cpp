/*
 * Runs the installer form against a live PostgreSQL server and checks the role, database, tables
 * and rows it leaves behind. The tests of CreatedSchema share one creation, whose settings and
 * outcome sit in static members, so each of them must leave the rows as it found them. The tests
 * of SchemaCreation get settings of their own, so they can make an installation fail or repeat it
 * freely. Installer drives the form and collects its messages, while rowsOf reads the result back
 * on a separate superuser connection. Without a database the tests are skipped and nothing is
 * created or dropped.
 */
#include "database/core/DatabaseError.h"
#include "tests/support/DbTestEnv.h"
#include "tests/installer/InstallerTestSupport.h"
#include "tests/support/WaitFor.h"
#include "database/core/SchemaTables.h"
#include "installer/frm_Setup.h"
#include "database/uctlADO.h"
#include "platform/TextFormats.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <algorithm>
#include <gtest/gtest.h>

using namespace corvantis;

namespace {

const QString kCannotConnect = QStringLiteral("CAN NOT connect the database.");

// Runs a query as the superuser on `database` and returns every row as texts.
QList<QStringList> rowsOf(const QString &database, const QString &sql, const QStringList &values = {})
{
    QList<QStringList> rows;
    // Opened for this one query, so the result does not depend on the state of the form's own
    // connections.
    QSqlDatabase db = dbtest::openAsSuperuser(database);
    {
        // The inner block ends the query's life before the connection is closed; a QSqlQuery must
        // not outlive the connection it runs on.
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(sql);
        for (const QString &v : values)
            q.addBindValue(v);
        // A failed query marks the test as failed but does not stop it: the loop below then finds
        // nothing and the caller gets an empty list.
        if (!q.exec())
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        while (q.next()) {
            QStringList row;
            // NULL and an empty text both come out as "", so comparisons of these rows cannot tell
            // them apart.
            for (int i = 0; i < q.record().count(); ++i)
                row.append(q.value(i).toString());
            rows.append(row);
        }
    }
    dbtest::close(db);
    return rows;
}

// Puts rows in a fixed order, as a SELECT without ORDER BY promises none. The argument is a copy,
// so the caller's list keeps its order, and duplicates stay in, so a doubled row still shows up as
// a difference.
QList<QStringList> sorted(QList<QStringList> rows)
{
    // Columns are joined with control character 31 rather than with nothing, so that {"a", "bc"}
    // and {"ab", "c"} do not get the same sort key "abc".
    std::sort(rows.begin(), rows.end(),
              [](const QStringList &a, const QStringList &b) { return a.join(QChar(31)) < b.join(QChar(31)); });
    return rows;
}

// A set-up form with its settings filled in and its messages sent to a list. The sink holds this
// object's address, so the object must stay where it was built.
class Installer {
public:
    explicit Installer(const DatabaseSettings &settings)
    {
        form.setDatabaseSettings(settings);
        form.setSuperuserPassword(dbtest::superuserPassword());
        // Set to true beforehand, so that a false read after a call can only have come from that
        // call.
        form.setInstallSucceeded(true);
        form.setMessageSink([this](QWidget *, const QString &text, QMessageBox::Icon icon) {
            shown.append({text, icon});
        });
    }

    frm_Setup form;
    // Messages in the order the form sent them; tests check their number as well as their text.
    QList<Shown> shown;
};

} // namespace

// One schema made on a fresh server and read back in many ways.
class CreatedSchema : public ::testing::Test {
protected:
    // Runs once for the whole suite. The outcome is stored rather than asserted here, and SetUp
    // then checks it before each test.
    static void SetUpTestSuite()
    {
        if (!dbtest::available())
            return;
        s_settings = uniqueSettings();
        Installer installer(s_settings);
        s_complete = installer.form.toCreateDatabaseSchema();
        s_succeeded = installer.form.installSucceeded();
        // Only the count is kept, because the installer and its list go at the end of this
        // function.
        s_shown = installer.shown.size();
    }
    static void TearDownTestSuite()
    {
        // The same condition as in the set-up: without a database s_settings was never filled, so
        // there is no schema to drop.
        if (dbtest::available())
            dropSchema(s_settings);
    }
    void SetUp() override
    {
        // Has to come before the asserts: without a database the flags below are still false, and
        // the tests would fail instead of being skipped.
        SKIP_WITHOUT_DATABASE();
        ASSERT_TRUE(s_complete);
        ASSERT_TRUE(s_succeeded);
        ASSERT_EQ(s_shown, 0);
    }

    static QList<QStringList> query(const QString &sql, const QStringList &values = {})
    {
        return rowsOf(s_settings.databaseName, sql, values);
    }

    // Set once by SetUpTestSuite and then read by each test, which copies it before changing
    // anything.
    static inline DatabaseSettings s_settings;
    static inline bool s_complete = false;
    static inline bool s_succeeded = false;
    static inline qsizetype s_shown = 0;
};

TEST_F(CreatedSchema, TablesAndColumnsAreExactlyThoseOfTheSchema)
{
    QList<QStringList> expected;
    for (const SchemaTable &t : schemaTables()) {
        for (qsizetype i = 0; i < t.columns.size(); ++i) {
            // Positions count from 1 on the server, so i = 0 is expected as "1". "NO" and "" say
            // that each column refuses NULL and has no default.
            expected.append({t.name, QString::number(i + 1), t.columns[i].name, "character varying",
                             QString::number(t.columns[i].width), "NO", ""});
        }
    }
    // The join keeps only base tables, as information_schema.columns lists the columns of views
    // too.
    const QList<QStringList> actual =
        query("SELECT c.table_name, c.ordinal_position, c.column_name, c.data_type, c.character_maximum_length, "
              "c.is_nullable, coalesce(c.column_default, '') FROM information_schema.columns c "
              "JOIN information_schema.tables t USING (table_schema, table_name) "
              "WHERE c.table_schema = 'public' AND t.table_type = 'BASE TABLE'");
    EXPECT_EQ(sorted(actual), sorted(expected));

    // Counts ordinary, partitioned and foreign tables, views, materialized views and sequences,
    // which catches objects the column query above leaves out. Indexes are not counted.
    const QList<QStringList> tables = query("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = "
                                            "c.relnamespace WHERE n.nspname = 'public' AND c.relkind IN "
                                            "('r', 'v', 'm', 'p', 'f', 'S')");
    EXPECT_EQ(tables.value(0).value(0), "64") << "no other table, view or sequence";
}

TEST_F(CreatedSchema, OnlyThePrimaryAndForeignKeysAndTheReadingLogIndexes)
{
    QList<QStringList> expected;
    for (const SchemaTable &t : schemaTables()) {
        // Builds a column list as pg_get_constraintdef writes it for names with capitals: PDUGroup
        // and DeviceLevel become "PDUGroup", "DeviceLevel", each in double quotes. The server
        // leaves plain lower-case names unquoted, so such a name would not match.
        auto quoted = [](const QStringList &names) {
            QStringList q;
            for (const QString &n : names)
                q.append('"' + n + '"');
            return q.join(", ");
        };
        expected.append({t.name, "PRIMARY KEY (" + quoted(t.primaryKey) + ")"});
        if (t.foreignKey) {
            expected.append({t.name,
                             "FOREIGN KEY (" + quoted(t.foreignKey->columns) + ") REFERENCES \""
                                 + t.foreignKey->referencedTable + "\"(" + quoted(t.foreignKey->referencedColumns)
                                 + ")"});
        }
    }
    const QList<QStringList> constraints =
        query("SELECT conrelid::regclass::text, pg_get_constraintdef(oid) FROM pg_constraint "
              "WHERE connamespace = 'public'::regnamespace");
    QList<QStringList> unquoted;
    for (QStringList row : constraints) {
        // The regclass text puts mixed-case table names in quotes, while the expected names have
        // none. The definition in the second column keeps its quotes, as the expected text has
        // them too.
        row[0].remove('"');
        unquoted.append(row);
    }
    EXPECT_EQ(sorted(unquoted), sorted(expected));

    // Indexes behind primary keys are recognised by their name ending and left out, since the
    // constraints above already cover them.
    const QList<QStringList> indexes =
        query("SELECT tablename, indexdef FROM pg_indexes WHERE schemaname = 'public' AND indexname NOT LIKE "
              "'%_pkey' ORDER BY tablename");
    // Stops the test on another count, so that indexes[n - 1] below stays in range.
    ASSERT_EQ(indexes.size(), 15);
    for (int n = 1; n <= 15; ++n) {
        // Two-digit numbers make the order by name the order by number, so row n - 1 belongs to
        // group n: row 0 to 01 and row 14 to 15.
        const QString table = QStringLiteral("tb_PDUGroup%1Log").arg(platform::twoDigits(n));
        EXPECT_EQ(indexes[n - 1][0], table);
        EXPECT_TRUE(indexes[n - 1][1].endsWith("(\"DeviceLevel\", \"Date\", \"Time\")"))
            << indexes[n - 1][1].toStdString();
    }
}

TEST_F(CreatedSchema, DefaultRowsAreThoseOfTheSchema)
{
    int total = 0;
    for (const SchemaTable &t : schemaTables()) {
        SCOPED_TRACE(t.name.toStdString());
        const QList<QStringList> rows = query("SELECT * FROM \"" + t.name + "\"");
        EXPECT_EQ(sorted(rows), sorted(t.defaultRows));
        total += rows.size();
    }
    // The total is written out because the loop alone would still pass if a row were missing from
    // both the schema's list and the server.
    EXPECT_EQ(total, 68);
}

// Read straight from the server and compared with values written out here,
// so a slip in the schema's own table shows.
TEST_F(CreatedSchema, HandCheckedRowsAndColumns)
{
    const QString date = "2011/01/01 00:00:00";
    const QString digest = "1B8E4D0C7A2F6E93D5B1C8E04A7F3D26";
    EXPECT_EQ(query("SELECT \"Value\" FROM \"tb_SysStatus\" WHERE \"Idx\" = ?", {"Service"}),
              (QList<QStringList>{{"0"}}));
    EXPECT_EQ(
        query("SELECT * FROM \"tb_SystemUser\" WHERE \"SystemUserID\" IN ('00', '02') ORDER BY 1"),
        (QList<QStringList>{{"00", "1", "admin", digest, "1", date, date}, {"02", "0", "", "", "0", date, date}}));
    EXPECT_EQ(query("SELECT * FROM \"tb_Connection\" WHERE \"PDUGroup\" = '07'"),
              (QList<QStringList>{{"07", "1", digest, "0", "", "0", date, date, ""}}));
    // The C++ literal stands for the three characters C, colon and backslash; the length shows
    // that the backslash was stored once, not doubled.
    EXPECT_EQ(query("SELECT \"MibPath\", length(\"MibPath\") FROM \"tb_SNMPConfiguration\""),
              (QList<QStringList>{{"C:\\", "3"}}));
    EXPECT_EQ(query("SELECT \"LogPath\" FROM \"tb_BackupSetting\" WHERE \"Idx\" = 'SystemCore'"),
              (QList<QStringList>{{"C:\\"}}));
    EXPECT_EQ(query("SELECT * FROM \"tb_PastLog\" WHERE \"PDUGroup\" = '15'"),
              (QList<QStringList>{{"15", "0", "01", "2011", "01", "01", "2011", "01", "01"}}));
    // BETWEEN compares texts here, which works for the groups because their numbers are padded to
    // two digits.
    EXPECT_EQ(query("SELECT count(*) FROM \"tb_IPDongle\" WHERE \"PDUGroup\" BETWEEN '01' AND '15' AND "
                    "\"Password\" = '' AND \"LastDateModified\" = ''"),
              (QList<QStringList>{{"15"}}));

    // Gives a column's position, counted from 1, and its width. A column that does not exist gives
    // no row, which the TempUnit check relies on.
    const auto column = [](const QString &table, const QString &name) {
        return rowsOf(s_settings.databaseName,
                      "SELECT ordinal_position, character_maximum_length FROM information_schema.columns "
                      "WHERE table_name = ? AND column_name = ?",
                      {table, name});
    };
    EXPECT_EQ(column("tb_Request", "Input"), (QList<QStringList>{{"2", "5000"}}));
    EXPECT_EQ(column("tb_PDU", "ModelNumber"), (QList<QStringList>{{"4", "22"}}));
    EXPECT_EQ(column("tb_PDU", "MTSNum"), (QList<QStringList>{{"39", "2"}}));
    EXPECT_EQ(column("tb_PDUGroup01Log", "HumidityThreshold"), (QList<QStringList>{{"33", "4"}}));
    EXPECT_TRUE(column("tb_PDUGroup01Log", "TempUnit").isEmpty());
    EXPECT_EQ(column("tb_PDUGroup15TempLog", "Description"), (QList<QStringList>{{"13", "5000"}}));
    EXPECT_EQ(column("tb_SMTPConfiguration", "UserEmail"), (QList<QStringList>{{"7", "256"}}));
    EXPECT_EQ(column("tb_Process", "Idx"), (QList<QStringList>{{"1", "31"}}));
}

TEST_F(CreatedSchema, RoleHasTheRightsOfTheSchema)
{
    // The role may log in and create databases, but is neither a superuser nor able to create
    // roles.
    EXPECT_EQ(query("SELECT rolcanlogin, rolsuper, rolinherit, rolcreatedb, rolcreaterole FROM pg_roles "
                    "WHERE rolname = ?",
                    {s_settings.loginRole}),
              (QList<QStringList>{{"1", "0", "1", "1", "0"}}));
    EXPECT_EQ(query("SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = ?", {s_settings.databaseName}),
              (QList<QStringList>{{"postgres"}}));
    // DISTINCT leaves a single row only if all tables have the same owner, so one table owned by
    // another role would fail this.
    EXPECT_EQ(query("SELECT DISTINCT tableowner FROM pg_tables WHERE schemaname = 'public'"),
              (QList<QStringList>{{s_settings.loginRole}}));
}

// The foreign keys and widths as the service meets them, over the role's own
// connection. Every change is undone, as the other tests read the same rows.
TEST_F(CreatedSchema, RoleMeetsTheKeysAndWidths)
{
    uctlADO ado;
    ado.toOpenConn(s_settings.loginPassword, s_settings.loginRole, "", s_settings.databaseName);

    // Each column refuses NULL, so all of them are filled with a one-character text; then only the
    // key values decide whether the insert works.
    QStringList pdu(schemaTable("tb_PDU").columns.size(), "-");
    pdu[0] = "16";
    pdu[1] = "01";
    const QString insertPdu = "INSERT INTO \"tb_PDU\" VALUES (" + QStringList(pdu.size(), "?").join(", ") + ")";
    EXPECT_THROW(ado.runStatement(insertPdu, pdu), DatabaseError) << "group 16 has no tb_Connection row";
    // Only the group changes from the refused insert, so the success here shows that the group was
    // what the server refused.
    pdu[0] = "01";
    EXPECT_EQ(ado.runStatement(insertPdu, pdu).rowsAffected, 1);

    QStringList outlet(schemaTable("tb_Outlet").columns.size(), "-");
    outlet[0] = "01";
    outlet[1] = "01";
    outlet[2] = "01";
    const QString insertOutlet =
        "INSERT INTO \"tb_Outlet\" VALUES (" + QStringList(outlet.size(), "?").join(", ") + ")";
    EXPECT_EQ(ado.runStatement(insertOutlet, outlet).rowsAffected, 1);
    outlet[1] = "02";
    EXPECT_THROW(ado.runStatement(insertOutlet, outlet), DatabaseError) << "level 02 has no tb_PDU row";

    const QString deletePdu = "DELETE FROM \"tb_PDU\" WHERE \"PDUGroup\" = ? AND \"DeviceLevel\" = ?";
    EXPECT_THROW(ado.runStatement(deletePdu, {"01", "01"}), DatabaseError) << "its outlet still refers to it";
    // The outlet has to go first, since its foreign key blocks the delete of the PDU row; both
    // deletes also restore the shared tables.
    EXPECT_EQ(ado.runStatement("DELETE FROM \"tb_Outlet\" WHERE \"PDUGroup\" = ?", {"01"}).rowsAffected, 1);
    EXPECT_EQ(ado.runStatement(deletePdu, {"01", "01"}).rowsAffected, 1);

    // 22 letters and 9 digits make 31 characters, exactly the width of Idx. One more makes 32,
    // which must be refused rather than cut short.
    const QString token = QString(22, 'R') + "100100100";
    EXPECT_EQ(ado.runStatement("INSERT INTO \"tb_Process\" VALUES (?, ?)", {token, "01"}).rowsAffected, 1);
    EXPECT_THROW(ado.runStatement("INSERT INTO \"tb_Process\" VALUES (?, ?)", {token + "1", "01"}), DatabaseError);
    EXPECT_EQ(ado.runStatement("DELETE FROM \"tb_Process\"").rowsAffected, 1);
    // The name has 20 characters. The update has no WHERE, but a refused statement changes no row,
    // so there is nothing to restore.
    EXPECT_THROW(ado.runStatement("UPDATE \"tb_SMTPConfiguration\" SET \"SMTPSer\" = ?", {"mail.example.invalid"}),
                 DatabaseError)
        << "a host name over 15 characters does not fit";
}

TEST_F(CreatedSchema, SecondCreationChangesNothingAndShowsNothing)
{
    const QList<QStringList> before = query("SELECT \"PDUGroup\", \"CommandPw\" FROM \"tb_Connection\"");
    DatabaseSettings again = s_settings;
    // A different digest from the first creation: if the second pass wrote the default rows again,
    // CommandPw would differ from the rows read before.
    again.administratorPasswordDigest = "00000000000000000000000000000000";
    Installer installer(again);
    EXPECT_TRUE(installer.form.toCreateDatabaseSchema());
    EXPECT_TRUE(installer.form.installSucceeded());
    EXPECT_TRUE(installer.shown.isEmpty());

    EXPECT_EQ(query("SELECT \"PDUGroup\", \"CommandPw\" FROM \"tb_Connection\""), before);
    int total = 0;
    for (const SchemaTable &t : schemaTables())
        total += query("SELECT count(*) FROM \"" + t.name + "\"").value(0).value(0).toInt();
    EXPECT_EQ(total, 68);
}

// Gives each test its own settings and leaves the installation to the test, which may first change
// the settings or put something in its way.
class SchemaCreation : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DATABASE();
        m_settings = uniqueSettings();
    }
    void TearDown() override
    {
        // TearDown runs even after SetUp has skipped the test, so it needs its own check.
        if (dbtest::available())
            dropSchema(m_settings);
    }
    bool roleExists()
    {
        // Asked from the postgres database, as the one under test may not exist.
        return !rowsOf("postgres", "SELECT 1 FROM pg_roles WHERE rolname = ?", {m_settings.loginRole}).isEmpty();
    }
    bool databaseExists()
    {
        return !rowsOf("postgres", "SELECT 1 FROM pg_database WHERE datname = ?", {m_settings.databaseName}).isEmpty();
    }

    DatabaseSettings m_settings;
};

TEST_F(SchemaCreation, LoginPasswordWithSeparatorsBracesQuotesAndBlanks)
{
    // Holds characters with a meaning in connection strings (semicolon, braces, equals sign) and
    // in SQL (quote, backslash), so both the role's creation and the login have to quote it
    // correctly.
    m_settings.loginPassword = "a; b}c {d}} 'e'\\f=g;";
    Installer installer(m_settings);
    EXPECT_TRUE(installer.form.toCreateDatabaseSchema());
    EXPECT_TRUE(installer.shown.isEmpty());

    uctlADO ado;
    ado.toOpenConn(m_settings.loginPassword, m_settings.loginRole, "", m_settings.databaseName);
    const StatementResult read =
        ado.runStatement("SELECT \"Value\" FROM \"tb_SysStatus\" WHERE \"Idx\" = ?", {"Tessaline"});
    ASSERT_EQ(read.rows.size(), 1);
    EXPECT_EQ(read.rows[0].text(0), "0");
    ado.toCloseConn();

    // A password cut at the same place during creation and login would pass the check above;
    // trying its beginning alone rules out a cut after these six characters.
    QSqlDatabase wrong = dbtest::open(m_settings.databaseName, m_settings.loginRole, "a; b}c");
    EXPECT_FALSE(wrong.isOpen()) << "only the whole password opens";
    dbtest::close(wrong);
}

TEST_F(SchemaCreation, FailedSuperuserConnectionIsShownTwiceAndMakesNothing)
{
    Installer installer(m_settings);
    // Replaces the correct password that the Installer constructor has just set.
    installer.form.setSuperuserPassword(dbtest::superuserPassword() + "-wrong");
    EXPECT_FALSE(installer.form.toCreateDatabaseSchema());
    EXPECT_FALSE(installer.form.installSucceeded());
    ASSERT_EQ(installer.shown.size(), 2);
    for (const Shown &s : installer.shown) {
        EXPECT_EQ(s.text, kCannotConnect);
        EXPECT_EQ(s.icon, QMessageBox::NoIcon);
    }
    // These checks still work, because rowsOf opens its own superuser connection and does not use
    // the form's wrong password.
    EXPECT_FALSE(roleExists());
    EXPECT_FALSE(databaseExists());
}

// A role of that name with another password: the pass goes on past the
// refused CREATE ROLE, makes the database, then cannot log in as the role.
TEST_F(SchemaCreation, FailedRoleConnectionLeavesTheEmptyDatabase)
{
    ASSERT_EQ(dbtest::superuserExec(
                  QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD 'not-the-setting'").arg(m_settings.loginRole)),
              "");
    Installer installer(m_settings);
    EXPECT_FALSE(installer.form.toCreateDatabaseSchema());
    EXPECT_FALSE(installer.form.installSucceeded());
    // One message only: the refused CREATE ROLE is not shown, just the failed login that follows.
    ASSERT_EQ(installer.shown.size(), 1);
    EXPECT_EQ(installer.shown[0].text, kCannotConnect);
    EXPECT_TRUE(databaseExists());
    EXPECT_EQ(rowsOf(m_settings.databaseName, "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"),
              (QList<QStringList>{{"0"}}));
}

TEST_F(SchemaCreation, SetupConnectionOpensClosesAndReportsFailure)
{
    Installer installer(m_settings);
    frm_Setup &form = installer.form;
    form.toCloseSetupConn(); // nothing open: no harm

    EXPECT_TRUE(form.toOpenSetupConn(dbtest::superuserPassword(), "postgres", "ignored DSN", "postgres"));
    // Opened again without a close in between, which must succeed and show no message.
    EXPECT_TRUE(form.toOpenSetupConn(dbtest::superuserPassword(), "postgres", "", "postgres")) << "replaces the last";
    form.toCloseSetupConn();
    form.toCloseSetupConn();
    EXPECT_TRUE(installer.shown.isEmpty());
    EXPECT_TRUE(form.installSucceeded());

    // The server and password are right and only the database is missing; that alone must clear
    // the success flag and show one message.
    EXPECT_FALSE(form.toOpenSetupConn(dbtest::superuserPassword(), "postgres", "", "no_such_database_here"));
    EXPECT_FALSE(form.installSucceeded());
    ASSERT_EQ(installer.shown.size(), 1);
    EXPECT_EQ(installer.shown[0].text, kCannotConnect);
    form.toCloseSetupConn();
}

// A second set-up finds the role in place; the statement that would create it
// again holds the password, and the server logs a failing statement in full.
TEST_F(SchemaCreation, ASecondSetUpLeavesNoPasswordInTheServerLog)
{
    const QString logPath = qEnvironmentVariable("CORVANTIS_PG_DATA") + QStringLiteral("/../server.log");
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "the cluster's log is not readable here";
    // Skips what the log already holds, so the checks see only lines written from here on.
    log.seek(log.size());

    // The process number makes the text distinctive, so a match in the log points to this run.
    m_settings.loginPassword = QStringLiteral("pw-%1-only-here").arg(QCoreApplication::applicationPid());
    // The first pass creates the role and the database; the second meets both and causes the
    // failing statements.
    for (int run = 0; run < 2; ++run) {
        Installer installer(m_settings);
        EXPECT_TRUE(installer.form.toCreateDatabaseSchema()) << "run " << run;
    }
    // The server writes its log a little after the statement failed.
    const QString passwordAt = QStringLiteral("PASSWORD");
    QByteArray written;
    corvantis::testsupport::waitFor([&] {
        // Each call returns only what was added since the last one, so the pieces are collected; a
        // single read could miss the line or catch half of it.
        written += log.readAll();
        return written.contains("CREATE DATABASE");
    });
    // Shows that failures did reach the log. Without it the two checks below would also pass on an
    // empty one.
    EXPECT_TRUE(written.contains("CREATE DATABASE")) << "the second set-up's failures were logged";
    EXPECT_FALSE(written.contains(m_settings.loginPassword.toUtf8())) << written.toStdString();
    // Looks for the keyword as well, which would reveal a logged role statement even if the
    // password in it were written in another form.
    EXPECT_FALSE(written.contains(passwordAt.toUtf8())) << written.toStdString();
}
