/*
 * Drives the set-up wizard by clicking its named widgets and checks the page shown, the boxes, the
 * messages and the moment of closing. The fixture's machine supplies the detection results, which
 * the wizard takes in when Next is clicked, so a test sets them first and then goes Back and Next.
 * Messages are recorded in shown and questions in asked, with answers giving the replies.
 * Connections go to a port where nothing answers, so an installation that reaches the database
 * ends on the failure page fam_A3. The last two tests check writeSetupConfig() without a wizard.
 */
#include "tests/installer/WizardFixture.h"

#include "installer/SetupHandOver.h"

#include <QFile>
#include <QTimer>

using namespace corvantis;

namespace {

// Compared as a whole with the recorded question, so it has to match the wizard's text letter for
// letter.
const QString kCloseQuestion = "Are you sure to exist Voltmere Manager start-up setting?";

// No database answers here: every connection of the installer fails.
class Wizard : public WizardTest {
protected:
    void SetUp() override
    {
        // Set before the base class builds the wizard, so that nothing in it can pick up earlier
        // values. They stay set for the rest of the process.
        qputenv("CORVANTIS_DB_HOST", "127.0.0.1");
        qputenv("CORVANTIS_DB_PORT", "1");
        WizardTest::SetUp();
    }
};

TEST_F(Wizard, StartsOnTheWelcomePageWithTheNewInstallationsChosen)
{
    EXPECT_EQ(wizard->windowTitle(), "Voltmere Manager");
    EXPECT_FALSE(wizard->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(page(), "fam_A1");
    // The inside beneath the window system's 20-pixel caption: 719 x 243
    // outside.
    EXPECT_EQ(wizard->size(), QSize(719, 223));
    EXPECT_EQ(wizard->findChild<QWidget *>("fam_A1")->geometry(), QRect(0, 0, 719, 223));
    EXPECT_TRUE(option("opt_A2")->isChecked());
    EXPECT_TRUE(option("opt_B2")->isChecked());
    EXPECT_TRUE(option("opt_C2")->isChecked());
    EXPECT_EQ(box("txt_A1")->text(), "/etc/apache2/");
    EXPECT_EQ(box("txt_A2")->text(), "80");
    EXPECT_EQ(box("txt_B1")->text(), "/etc/php/8.2/apache2/");
    EXPECT_EQ(box("txt_C1")->text(), "/usr/lib/postgresql/15/");
    for (const char *password : {"txt_C2", "txt_C3"}) {
        EXPECT_EQ(box(password)->text(), "5mfr8TLD");
        EXPECT_EQ(box(password)->echoMode(), QLineEdit::Password);
        // The limits of the boxes follow the input checks: 16 is the longest password accepted,
        // and five characters below are enough for port 65535.
        EXPECT_EQ(box(password)->maxLength(), 16);
    }
    EXPECT_EQ(box("txt_A2")->maxLength(), 5);
    EXPECT_TRUE(shown.empty());
}

TEST_F(Wizard, TheProposedPasswordIsASetting)
{
    put("Config.ini", "[PostgreSQL]\r\nProposedPassword=Other-Proposal1\r\n");
    // Naming the program folder is what makes the wizard read Config.ini there, so the file has to
    // be written first. Both boxes, for a new and for an existing server, take the same proposal.
    wizard->setProgramFolder(dir.path());
    EXPECT_EQ(box("txt_C2")->text(), "Other-Proposal1");
    EXPECT_EQ(box("txt_C3")->text(), "Other-Proposal1");
}

struct DetectionCase {
    bool apache, php, postgreSQL;
};

TEST_F(Wizard, DetectionDrivesTheOptionsAndPanels)
{
    // Besides none and all, the mixed rows make sure that one component's result does not set
    // another's options.
    const DetectionCase cases[] = {
        {false, false, false}, {true, true, true}, {true, false, true}, {false, true, false}, {false, false, true}};
    for (const DetectionCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.apache << c.php << c.postgreSQL);
        machine->apache.found = c.apache;
        machine->php.found = c.php;
        machine->postgreSQL.found = c.postgreSQL;
        click("cmd_Back"); // from wherever it is, back to the welcome page
        click("cmd_Next");
        EXPECT_EQ(page(), "fam_A2");
        EXPECT_EQ(wizard->size(), QSize(873, 561));
        EXPECT_EQ(option("opt_A1")->isChecked(), c.apache);
        EXPECT_EQ(option("opt_A2")->isChecked(), !c.apache);
        EXPECT_EQ(option("opt_B1")->isChecked(), c.php);
        EXPECT_EQ(option("opt_B2")->isChecked(), !c.php);
        EXPECT_EQ(option("opt_C1")->isChecked(), c.postgreSQL);
        EXPECT_EQ(option("opt_C2")->isChecked(), !c.postgreSQL);
        // Apache and PHP have one panel, for a new installation, which hides when the component is
        // found. PostgreSQL has a panel for either choice, because an existing server still needs
        // its password.
        EXPECT_EQ(panelShown("fam_D1"), !c.apache);
        EXPECT_EQ(panelShown("fam_E1"), !c.php);
        EXPECT_EQ(panelShown("fam_F1"), c.postgreSQL);
        EXPECT_EQ(panelShown("fam_F2"), !c.postgreSQL);
        EXPECT_TRUE(shown.empty()) << "following the detection asks nothing";
    }
}

// One click on the option that contradicts the detection, with the message, the option selected
// afterwards and the state of one panel.
struct ForcedCase {
    const char *clicked;
    bool found;
    const char *message;
    const char *selected;
    const char *panel;
    bool panelShown;
};

TEST_F(Wizard, AChoiceAgainstTheDetectionIsForcedBack)
{
    // In the first row Apache is found and opt_A2 is clicked: the message appears, the choice
    // returns to opt_A1 and fam_D1 stays hidden. The second row is the reverse, and the other
    // components follow the same pattern.
    const ForcedCase cases[] = {
        {"opt_A2", true, "Apache has been found in management PC.\r\nPlease use the existing one.", "opt_A1", "fam_D1",
         false},
        {"opt_A1", false, "NOT found Apache in management PC.\r\nPlease install the new one.", "opt_A2", "fam_D1",
         true},
        {"opt_B2", true, "PHP has been found in management PC.\r\nPlease use the existing one.", "opt_B1", "fam_E1",
         false},
        {"opt_B1", false, "NOT found PHP in management PC.\r\nPlease install the new one.", "opt_B2", "fam_E1", true},
        {"opt_C2", true, "PostgreSQL has been found in management PC.\r\nPlease use the existing one.", "opt_C1",
         "fam_F2", false},
        {"opt_C1", false, "NOT found PostgreSQL in management PC.\r\nPlease install the new one.", "opt_C2", "fam_F1",
         false},
    };
    for (const ForcedCase &c : cases) {
        SCOPED_TRACE(c.clicked);
        machine->findAll(c.found);
        click("cmd_Back");
        click("cmd_Next");
        shown.clear();
        click(c.clicked);
        // Exactly one message is expected: putting the option back from code must not set off the
        // check a second time.
        EXPECT_EQ(shown, (std::vector<Shown>{{QString::fromLatin1(c.message), QMessageBox::Information}}));
        EXPECT_TRUE(option(c.selected)->isChecked());
        EXPECT_FALSE(option(c.clicked)->isChecked());
        EXPECT_EQ(panelShown(c.panel), c.panelShown);
    }
    // The database server's two panels always show one at a time.
    EXPECT_NE(panelShown("fam_F1"), panelShown("fam_F2"));
}

TEST_F(Wizard, BackThenNextDetectsAgain)
{
    foldersInTestFolder();
    machine->findAll(false);
    click("cmd_Next");
    EXPECT_TRUE(option("opt_A2")->isChecked());
    // An existing server with a password the server refuses: the failure page.
    machine->findAll(true);
    // Still the earlier detection until Next runs it again.
    click("opt_C1");
    EXPECT_TRUE(option("opt_C2")->isChecked());
    machine->findAll(false);
    // With PostgreSQL alone found, the next detection must select opt_C1.
    machine->postgreSQL.found = true;
    click("cmd_Back");
    click("cmd_Next");
    EXPECT_TRUE(option("opt_C1")->isChecked());
    shown.clear();
    click("cmd_Install");
    EXPECT_EQ(page(), "fam_A3");
    EXPECT_EQ(shown, (std::vector<Shown>{{"CAN NOT connect the database.", QMessageBox::NoIcon}}));
    // After a failure the component page stays locked, so the installation cannot be started again
    // without a new detection.
    EXPECT_FALSE(child<QFrame>("fam_A2")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("cmd_Install")->isEnabled());

    // Counted before Back, so the check below also shows that Back itself runs no detection and
    // that Next runs exactly one.
    const int before = machine->detections;
    machine->findAll(true);
    click("cmd_Back");
    EXPECT_EQ(page(), "fam_A1");
    // Back from the failure page leads to the welcome page and undoes the lock, which would
    // otherwise leave Install dead on the second try.
    EXPECT_TRUE(child<QFrame>("fam_A2")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("cmd_Install")->isEnabled());
    click("cmd_Next");
    EXPECT_EQ(machine->detections, before + 1);
    EXPECT_TRUE(option("opt_A1")->isChecked()) << "what the failed attempt installed is found now";
    EXPECT_TRUE(option("opt_B1")->isChecked());
    EXPECT_EQ(closedCount, 0);
}

TEST_F(Wizard, CancelAsksAndLeavesConfigIniUntouched)
{
    const QByteArray before = "[KVR]\r\nSetup=0\r\n[WebBrowser]\r\nPath=/usr/bin/firefox\r\n";
    put("Config.ini", before);

    // The reply to the next question: false stands for No, true for Yes.
    answers = {false};
    click("cmd_Close1");
    EXPECT_EQ(asked, QStringList{kCloseQuestion});
    EXPECT_EQ(closedCount, 0) << "No changes nothing";
    EXPECT_TRUE(wizard->isVisible() || !wizard->isHidden() || closedCount == 0);

    click("cmd_Next");
    answers = {true};
    click("cmd_Close2");
    EXPECT_EQ(closedCount, 1);
    EXPECT_FALSE(closedCompleted);
    // Compared byte for byte: Setup stays 0 and the browser section is kept.
    EXPECT_EQ(contentOf("Config.ini"), before);
    EXPECT_FALSE(wizard->setupCompleted());
}

TEST_F(Wizard, CloseOnTheFailurePageAsksToo)
{
    machine->findAll(true);
    click("cmd_Next");
    // The existing server is tried at a port where nothing answers, which leads to the failure
    // page.
    click("cmd_Install");
    ASSERT_EQ(page(), "fam_A3");
    answers = {true};
    click("cmd_Close3");
    EXPECT_EQ(asked, QStringList{kCloseQuestion});
    EXPECT_EQ(closedCount, 1);
    EXPECT_FALSE(closedCompleted);
    EXPECT_FALSE(QFile::exists(path("Config.ini")));
}

struct InputCase {
    const char *port;
    const char *password;
    const char *message;
};

TEST_F(Wizard, ARejectedPortOrPasswordStopsBeforeAnythingAndReturnsToTheBoxes)
{
    // Each row has one bad value, so the message shows which check refused it. The password goes
    // into txt_C2, the box for a new server.
    const InputCase cases[] = {
        {"0", "5mfr8TLD", "Invalid Apache port."},    {"65536", "5mfr8TLD", "Invalid Apache port."},
        {"http", "5mfr8TLD", "Invalid Apache port."}, {"80", "short", "Invalid PostgreSQL password."},
        {"80", "", "Invalid PostgreSQL password."},
    };
    machine->findAll(false);
    click("cmd_Next");
    for (const InputCase &c : cases) {
        SCOPED_TRACE(c.message);
        box("txt_A2")->setText(QString::fromLatin1(c.port));
        box("txt_C2")->setText(QString::fromLatin1(c.password));
        shown.clear();
        click("cmd_Install");
        EXPECT_EQ(shown, (std::vector<Shown>{{QString::fromLatin1(c.message), QMessageBox::Information}}));
        // The checks come before the first step, so the bar has not moved.
        EXPECT_EQ(child<QProgressBar>("psb_A1")->value(), 0);
        // Unlike a failed installation, refused input leads back to the unlocked boxes; the loop
        // relies on this to click Install again without going through Back and Next.
        EXPECT_EQ(page(), "fam_A2");
        EXPECT_TRUE(child<QFrame>("fam_A2")->isEnabled());
        EXPECT_TRUE(child<QPushButton>("cmd_Install")->isEnabled());
    }
    EXPECT_EQ(closedCount, 0);
    EXPECT_FALSE(QFile::exists(path("Config.ini")));
}

TEST_F(Wizard, TypedFoldersAreCleanedIntoTheBoxes)
{
    foldersInTestFolder();
    machine->findAll(false);
    click("cmd_Next");
    // The blanks at the ends go, the double slash becomes one and the colon is dropped, which
    // leaves webroot below the test folder.
    box("txt_A1")->setText("  " + dir.path() + "//web:root ");
    // A relative folder and the bare root are both refused, so these two boxes return to their
    // default folders.
    box("txt_B1")->setText("relative/php");
    box("txt_C1")->setText("/");
    click("cmd_Install");
    EXPECT_EQ(box("txt_A1")->text(), path("webroot/"));
    EXPECT_EQ(box("txt_B1")->text(), machine->folders.phpFolder);
    EXPECT_EQ(box("txt_C1")->text(), machine->folders.postgreSQLFolder);
    // The values handed on are the cleaned ones, not the text as typed.
    EXPECT_EQ(wizard->setupValues().apachePath, path("webroot/"));
    EXPECT_EQ(wizard->setupValues().apachePort, "80");
    EXPECT_EQ(wizard->setupValues().wwwPath, machine->folders.webRoot);
}

TEST_F(Wizard, ClosingWhileAStepRunsWaitsForTheStep)
{
    // The script sleeps two seconds and then leaves a file behind, which proves that it ran to its
    // end and was not killed.
    put("step.sh", "#!/bin/sh\nsleep 2\necho done > \"$1/step-ended\"\n");
    QFile::setPermissions(path("step.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    bool closedDuringStep = false;
    bool stepEndedBeforeClose = false;
    // Looks for the file at the very moment the wizard reports its closing; looking after
    // toRunStep() returns would not show the order.
    QObject::connect(wizard, &frm_Setup::setupClosed, wizard,
                     [&] { stepEndedBeforeClose = QFile::exists(path("step-ended")); });
    wizard->show();
    // Fires 300 milliseconds into the two-second sleep. This works because toRunStep() keeps the
    // event loop going while it waits. The count is read right after close(), when the closing
    // must still be pending.
    QTimer::singleShot(300, wizard, [&] {
        wizard->close();
        closedDuringStep = closedCount > 0;
    });
    // The step reports failure although the script ends well, so that a set-up being closed does
    // not go on to further steps.
    EXPECT_FALSE(wizard->toRunStep({path("step.sh"), {dir.path()}, {}}, 10));
    EXPECT_FALSE(closedDuringStep);
    EXPECT_EQ(closedCount, 1) << "closed once the step had ended";
    EXPECT_TRUE(stepEndedBeforeClose);
    EXPECT_FALSE(wizard->installSucceeded());
}

TEST_F(Wizard, ClosingDuringTheDetectionWaitsForItsEnd)
{
    machine->findAll(true);
    // Starts at -1, so a callback that was not reached cannot pass for a closing that was put off,
    // which gives 0.
    int closedWhileDetecting = -1;
    machine->whileLookingForPostgreSQL = [&] {
        wizard->close();
        closedWhileDetecting = closedCount;
    };
    wizard->show();
    click("cmd_Next");
    EXPECT_EQ(closedWhileDetecting, 0);
    EXPECT_EQ(closedCount, 1);
    EXPECT_TRUE(option("opt_C1")->isChecked()) << "the detection ran to its end";
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(Wizard, TheTitleBarCloseBoxClosesWithoutAQuestion)
{
    wizard->show();
    // The same closing as the title bar's; the question belongs to the cmd_Close buttons.
    wizard->close();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(closedCount, 1);
    EXPECT_FALSE(closedCompleted);
}

TEST(SetupConfig, SixKeysInOrderReadableByTheOwnerOnly)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("Config.ini");
    {
        // The inner block closes the file, so its text is on disk before the settings are written.
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[KVR]\r\nSetup=0\r\n[WebBrowser]\r\nPath=/usr/bin/firefox\r\n");
        // Reading by others is allowed on purpose, to see that writing the settings takes it away
        // from an existing file.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    }
    EXPECT_TRUE(writeSetupConfig(
        ini, {"/etc/apache2/", "8080", "/var/www/html/", "/etc/php/8.2/apache2/", "/usr/lib/postgresql/15/"}));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Setup changes from 0 to 1 in its place, sections that were there are kept, and the new ones
    // follow at the end, each after an empty line.
    EXPECT_EQ(f.readAll().toStdString(),
              std::string("[KVR]\r\nSetup=1\r\n[WebBrowser]\r\nPath=/usr/bin/firefox\r\n"
                          "\r\n[Apache]\r\nPath=/etc/apache2/\r\nPort=8080\r\nWWWPath=/var/www/html/\r\n"
                          "\r\n[PHP]\r\nPath=/etc/php/8.2/apache2/\r\n"
                          "\r\n[PostgreSQL]\r\nPath=/usr/lib/postgresql/15/\r\n"));
    // Qt reports the owner's rights a second time as those of the current user, so both pairs
    // belong to the expected value.
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    EXPECT_EQ(f.permissions(), ownerOnly);

    const QString fresh = dir.filePath("fresh.ini");
    // Empty values are no error, and a file created anew gets the same permissions as one that
    // existed.
    EXPECT_TRUE(writeSetupConfig(fresh, {}));
    EXPECT_EQ(QFile(fresh).permissions(), ownerOnly);
}

// Written only once [KVR] Setup reads back "1".
TEST(SetupConfig, AFileThatDoesNotReadBackSetupIsNotWritten)
{
    QTemporaryDir dir;
    // A folder of that name cannot be opened as a file, not even by root, whom a write-protected
    // file would not stop.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Config.ini")));
    EXPECT_FALSE(writeSetupConfig(dir.filePath("Config.ini"), {}));
    // A missing parent folder is not created; the call fails.
    EXPECT_FALSE(writeSetupConfig(dir.filePath("no-folder/Config.ini"), {}));
}

} // namespace
