// The login and web user requests against the real server, written by psql
// as the web front end writes them and carried out by the request tick.

#include "database/LogEventCodes.h"
#include "device_link/mPasswordEncryption.h"
#include "tests/service/HandlerRig.h"

#include <QMap>

using namespace corvantis;

namespace {

class LoginHandlers : public HandlerRig {
protected:
    void SetUp() override
    {
        HandlerRig::SetUp();
        if (!databaseReady())
            return;
        // An operator in slot 2 and a disabled account that still holds a
        // name and password in slot 3.
        m_ado.runStatement("UPDATE \"tb_SystemUser\" SET \"Enable\" = ?, \"UserID\" = ?, \"Password\" = ? "
                           "WHERE \"SystemUserID\" = ?",
                           {"1", "oper", toEncryptPassword("pw-oper"), "02"});
        m_ado.runStatement("UPDATE \"tb_SystemUser\" SET \"Enable\" = ?, \"UserID\" = ?, \"Password\" = ? "
                           "WHERE \"SystemUserID\" = ?",
                           {"0", "gone", toEncryptPassword("pw-gone"), "03"});
        m_ado.runStatement("UPDATE \"tb_SystemUser\" SET \"Password\" = ? WHERE \"SystemUserID\" = '00'",
                           {toEncryptPassword("pw-admin")});
        m_ado.toGETSystemUser();
    }

    // A login as the front end makes it: its passport row first, then the
    // request with the password's digest (lower-case, as a browser may send it).
    void login(const QString &name, const QString &password, const QString &passport)
    {
        request(QStringLiteral("0x019"), {name, toEncryptPassword(password).toLower(), passport},
                QStringLiteral("INSERT INTO \"tb_SystemUserLoggedin\" VALUES (%1, '', '0', '2026/03/01 09:59:00');\n")
                    .arg(dbtest::PsqlFrontEnd::literal(passport)));
    }

    // SystemUserID/Status of each login row, by passport.
    QMap<QString, QString> logins()
    {
        QMap<QString, QString> out;
        for (const QStringList &row :
             rows("SELECT \"Passport\", \"SystemUserID\", \"Status\" FROM \"tb_SystemUserLoggedin\""))
            out.insert(row.at(0), row.at(1) + '/' + row.at(2));
        return out;
    }

    QStringList userRow(const QString &key)
    {
        return rows("SELECT \"Enable\", \"UserID\", \"Password\" FROM \"tb_SystemUser\" WHERE \"SystemUserID\" = ?",
                    {key})
            .value(0);
    }

    static QStringList logRow(SystemEvent code, const QString &extra)
    {
        const auto text = systemEventText(code, QStringLiteral("webadmin"), extra);
        return {text->Event, text->Description};
    }
};

} // namespace

TEST_F(LoginHandlers, OnlyAnEnabledUserWithTheRightPasswordLogsIn)
{
    struct Case {
        const char *name;
        const char *password;
        const char *passport;
        const char *outcome; // the login row afterwards, empty: deleted
    };
    const Case cases[] =
        {
            {"oper", "pw-oper", "P-good", "02/1"},
            {"oper", "wrong", "P-wrong", ""},
            {"gone", "pw-gone", "P-disabled", ""},
            {"nobody", "pw-oper", "P-unknown", ""},
            {"", "", "P-empty", ""}, // the free slots hold an empty name and password
        };
    for (const Case &c : cases)
        login(c.name, c.password, c.passport);
    QMap<QString, QString> expected;
    for (const Case &c : cases) {
        if (*c.outcome)
            expected.insert(c.passport, c.outcome);
    }
    EXPECT_EQ(logins(), expected);
    EXPECT_TRUE(systemLog().isEmpty()) << "a login writes no log row";

    // A second login of the user ends the first; a logout ends the second.
    login("oper", "pw-oper", "P-again");
    EXPECT_EQ(logins(), (QMap<QString, QString>{{"P-again", "02/1"}}));
    request("0x020", {"P-again"});
    EXPECT_TRUE(logins().isEmpty());
}

TEST_F(LoginHandlers, AChangedUserIsLoggedOut)
{
    login("oper", "pw-oper", "P-oper");
    login("admin", "pw-admin", "P-admin");
    ASSERT_EQ(logins().value("P-oper"), "02/1");

    // A new password ends the login and takes effect at once.
    request("0x040", {"2", "pw-new"});
    EXPECT_FALSE(logins().contains("P-oper"));
    EXPECT_EQ(userRow("02"), QStringList({"1", "oper", toEncryptPassword("pw-new")}));
    EXPECT_EQ(SystemUserTable[2].Password, toEncryptPassword("pw-new"));
    login("oper", "pw-oper", "P-old");
    login("oper", "pw-new", "P-new");
    EXPECT_EQ(logins().value("P-new"), "02/1");
    EXPECT_FALSE(logins().contains("P-old"));
    // The same password again: nothing.
    request("0x040", {"2", "pw-new"});
    EXPECT_EQ(logins().value("P-new"), "02/1");

    // A new name with its password.
    request("0x039", {"2", "operator", "pw-3"});
    EXPECT_FALSE(logins().contains("P-new"));
    EXPECT_EQ(userRow("02"), QStringList({"1", "operator", toEncryptPassword("pw-3")}));
    // The same name with another password: 0x039 changes nothing.
    request("0x039", {"2", "operator", "pw-4"});
    EXPECT_EQ(userRow("02").at(2), toEncryptPassword("pw-3"));

    // Disabled: logged out, the slot emptied.
    login("operator", "pw-3", "P-3");
    request("0x041", {"2", "0", "", ""});
    EXPECT_FALSE(logins().contains("P-3"));
    EXPECT_EQ(userRow("02"), QStringList({"0", "", ""}));
    login("operator", "pw-3", "P-4");
    EXPECT_FALSE(logins().contains("P-4"));
    // Enabled again with a new account; an enabled user is not re-enabled.
    request("0x041", {"2", "1", "clerk", "pw-c"});
    request("0x041", {"2", "1", "other", "pw-o"});
    EXPECT_EQ(userRow("02"), QStringList({"1", "clerk", toEncryptPassword("pw-c")}));

    // The administrator's name: codes 23 then 22, and its login ends.
    request("0x039", {"0", "root", "pw-root"});
    EXPECT_FALSE(logins().contains("P-admin"));
    EXPECT_EQ(userRow("00"), QStringList({"1", "root", toEncryptPassword("pw-root")}));

    EXPECT_EQ(systemLog(),
              QList<QStringList>(
                  {logRow(SystemEvent::LoginPasswordChanged, "oper"), logRow(SystemEvent::OperatorDeleted, "oper"),
                   logRow(SystemEvent::OperatorAdded, "operator"), logRow(SystemEvent::OperatorDeleted, "operator"),
                   logRow(SystemEvent::OperatorAdded, "clerk"), logRow(SystemEvent::AdministratorDeleted, "admin"),
                   logRow(SystemEvent::AdministratorAdded, "root")}));
}

TEST_F(LoginHandlers, UserIndexesOutOfBoundsChangeNothing)
{
    const auto before = SystemUserTable;
    const QList<QStringList> usersBefore = rows("SELECT * FROM \"tb_SystemUser\" ORDER BY 1");
    for (const char *index : {"5", "-1", "01x", "", " 1", "99999999999"}) {
        request("0x039", {index, "x", "y"});
        request("0x040", {index, "y"});
        request("0x041", {index, "0", "", ""});
    }
    request("0x041", {"1", "2", "x", "y"}); // neither "1" nor "0"
    EXPECT_TRUE(SystemUserTable == before);
    EXPECT_EQ(rows("SELECT * FROM \"tb_SystemUser\" ORDER BY 1"), usersBefore);
    EXPECT_TRUE(systemLog().isEmpty());
}

TEST_F(LoginHandlers, DisablingTheAdministratorLogsAnOperatorDeletion)
{
    request("0x041", {"0", "0", "", ""});
    EXPECT_EQ(userRow("00"), QStringList({"0", "", ""}));
    EXPECT_EQ(systemLog(), QList<QStringList>({logRow(SystemEvent::OperatorDeleted, "admin")}));
}
