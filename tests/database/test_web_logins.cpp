/*
 * Plays both sides of a web login through the table tb_SystemUserLoggedin. The web connection
 * stands for the front end and writes a passport row without a user; the ado connection then
 * authenticates and either assigns the row to the user with status 1 or deletes it. The passport
 * row has to exist before login() runs, because a login fills an existing row and adds none.
 */
#include "tests/database/WebFrontEndFixture.h"
#include "platform/TextFormats.h"

#include <QDateTime>
#include <QRegularExpression>

using namespace corvantis;

namespace {

// Must be in upper case: login() converts what it receives to upper case, and the stored digest is
// compared exactly.
const QString kDigest = QStringLiteral("0CC175B9C0F1B6A831C399E269772661");

class WebLogins : public WebFrontEndFixture {
protected:
    void SetUp() override
    {
        WebFrontEndFixture::SetUp();
        // A skip or fatal failure in the base SetUp leaves just that function, so without this
        // check the setup would continue without a usable database.
        if (IsSkipped() || HasFatalFailure())
            return;
        setUser("02", "operator", kDigest);
    }

    // Updates an existing row, so the key must be one of the default users; an unknown key would
    // change nothing and report nothing.
    void setUser(const QString &key, const QString &name, const QString &digest)
    {
        web.runStatement("UPDATE \"tb_SystemUser\" SET \"UserID\" = ?, \"Password\" = ? WHERE \"SystemUserID\" = ?",
                         {name, digest, key});
    }

    // The front end writes a passport row without a user before it asks.
    void writePassport(const QString &passport, const QString &key = QString())
    {
        web.runStatement("INSERT INTO \"tb_SystemUserLoggedin\" VALUES (?, ?, ?, ?)",
                         {passport, key, "0", "2024/05/01 10:00:00"});
    }

    // SystemUserID and Status of each passport row, by passport.
    QMap<QString, QString> passports()
    {
        QMap<QString, QString> rows;
        for (const auto &row :
             web.runStatement("SELECT \"Passport\", \"SystemUserID\", \"Status\" FROM \"tb_SystemUserLoggedin\"").rows)
            rows.insert(row.text(0), row.text(1) + "/" + row.text(2));
        return rows;
    }

    // The login request as the service carries it out.
    void login(const QString &name, const QString &digest, const QString &passport)
    {
        QString key;
        if (ado.toAuthenticateUserLogin(name, digest.toUpper(), key)) {
            // The order matters. This call deletes the rows that already name the user, so running
            // it after toCreatePassport would also delete the passport just logged in.
            ado.toDeleteTimeoutLogin(key);
            ado.toCreatePassport(key, passport);
        } else {
            ado.toDeletePassport(passport);
        }
    }
};

} // namespace

TEST_F(WebLogins, OnlyTheExactNameAndDigestAreAUser)
{
    struct Case {
        const char *what;
        QString name;
        QString digest;
        bool user;
    };
    // Unused user rows hold an empty name and an empty digest. An empty login would match one of
    // them if it were not refused.
    const QList<Case> cases{
        {"right", "operator", kDigest, true},
        {"digest in lower case", "operator", kDigest.toLower(), false},
        {"name in another case", "Operator", kDigest, false},
        {"wrong digest", "operator", QString(kDigest).replace(0, 1, "1"), false},
        {"another user's digest", "admin", kDigest, false},
        {"free slot: empty name and digest", "", "", false},
        {"empty digest", "operator", "", false},
        {"quote in the name", "operator' OR '1'='1", kDigest, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The marker shows that a refused login leaves the caller's key untouched.
        QString key = "unchanged";
        EXPECT_EQ(ado.toAuthenticateUserLogin(c.name, c.digest, key), c.user);
        EXPECT_EQ(key, c.user ? "02" : "unchanged");
    }
}

TEST_F(WebLogins, TwoUsersWithTheSameNameAndDigestGiveTheFirstKey)
{
    // Row 02 from SetUp matches too. Row 01 is set last, so its key is not returned merely for
    // having been written first.
    setUser("04", "operator", kDigest);
    setUser("01", "operator", kDigest);
    QString key;
    ASSERT_TRUE(ado.toAuthenticateUserLogin("operator", kDigest, key));
    EXPECT_EQ(key, "01");
}

TEST_F(WebLogins, GoodLoginLogsInItsPassportAndEndsTheUsersOthers)
{
    // A row of another user, which must survive both logins below.
    writePassport("P-other-user", "00");
    writePassport("P-first");
    login("operator", kDigest.toLower(), "P-first");
    EXPECT_EQ(passports(), (QMap<QString, QString>{{"P-other-user", "00/0"}, {"P-first", "02/1"}}));

    const auto stamp = web.runStatement("SELECT \"LastDateModified\" FROM \"tb_SystemUserLoggedin\" "
                                        "WHERE \"Passport\" = 'P-first'")
                           .rows.at(0)
                           .text(0);
    const QDateTime loggedIn = platform::fromStampText(stamp);
    ASSERT_TRUE(loggedIn.isValid()) << stamp.toStdString();
    // writePassport stores a fixed old stamp, so a recent time proves that the login renewed it.
    // One minute either way allows for slow runs.
    EXPECT_LE(qAbs(loggedIn.secsTo(QDateTime::currentDateTime())), 60);

    writePassport("P-second");
    login("operator", kDigest, "P-second");
    EXPECT_EQ(passports(), (QMap<QString, QString>{{"P-other-user", "00/0"}, {"P-second", "02/1"}}))
        << "a second login ends the first";
}

TEST_F(WebLogins, WrongLoginAndLogoutDeleteThePassport)
{
    writePassport("P-good");
    login("operator", kDigest, "P-good");
    writePassport("P-wrong");
    // A failed login removes just the passport it came with; the user's valid login stays.
    login("operator", "00000000000000000000000000000000", "P-wrong");
    EXPECT_EQ(passports(), (QMap<QString, QString>{{"P-good", "02/1"}}));

    ado.toDeletePassport("P-good");
    EXPECT_TRUE(passports().isEmpty());
    // Logging out twice is harmless: the second delete matches no row and raises nothing.
    EXPECT_NO_THROW(ado.toDeletePassport("P-good"));
}

TEST_F(WebLogins, LoginWithoutItsPassportRowStaysLoggedOut)
{
    login("operator", kDigest, "P-never-written");
    EXPECT_TRUE(passports().isEmpty());

    // A row that already names the user goes with the user's other logins.
    writePassport("P-with-key", "02");
    // Authentication succeeds, but the clean-up deletes this row because it names user 02.
    // toCreatePassport then finds no row to fill, so the user ends up logged out.
    login("operator", kDigest, "P-with-key");
    EXPECT_TRUE(passports().isEmpty());
}

TEST_F(WebLogins, ChangingAUserEndsEveryLoginOfThatUserOnly)
{
    // Both users share a digest, so the user key is what keeps their logins apart.
    setUser("03", "viewer", kDigest);
    for (const auto &[passport, name] :
         QList<std::pair<QString, QString>>{{"P-op", "operator"}, {"P-view", "viewer"}}) {
        writePassport(passport);
        login(name, kDigest, passport);
    }
    // Called directly, as after a change to user 02: the row of 02 goes and that of 03 stays
    // logged in.
    ado.toDeleteTimeoutLogin("02");
    EXPECT_EQ(passports(), (QMap<QString, QString>{{"P-view", "03/1"}}));
}
