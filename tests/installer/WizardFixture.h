#pragma once

#include "installer/SetupPlatform.h"
#include "tests/installer/InstallerTestSupport.h"
#include "installer/frm_Setup.h"
#include "tests/support/TempFolderTest.h"

#include <QFrame>
#include <QPointer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

// Detection answers and folders set by the test.
class FakeSetupPlatform : public corvantis::SetupPlatform {
public:
    corvantis::FoundApache apache;
    corvantis::FoundComponent php;
    corvantis::FoundComponent postgreSQL;
    corvantis::ComponentFolders folders{"/etc/apache2/", "/var/www/html/", "/etc/php/8.2/apache2/",
                                        "/usr/lib/postgresql/15/"};
    int detections = 0;
    // Runs inside the detection, as an event handled while it waits would.
    std::function<void()> whileLookingForPostgreSQL;

    corvantis::FoundApache findApache() override
    {
        // Only the Apache look-up counts, so the number stands for whole detections as long as
        // each looks for Apache once.
        ++detections;
        return apache;
    }
    corvantis::FoundComponent findPHP() override { return php; }
    corvantis::FoundComponent findPostgreSQL() override
    {
        // An empty std::function throws when called. The answer is read after the hook, so a hook
        // that changes postgreSQL changes what this same look-up returns.
        if (whileLookingForPostgreSQL)
            whileLookingForPostgreSQL();
        return postgreSQL;
    }
    corvantis::ComponentFolders newComponentFolders() override { return folders; }
    bool driveReady(const QString &path) override { return path.startsWith('/'); }

    void findAll(bool found)
    {
        // Cleared first, so that folders from an earlier findAll(true) do not stay behind with
        // found set to false.
        apache = {};
        php = {};
        postgreSQL = {};
        apache.found = php.found = postgreSQL.found = found;
        if (found) {
            apache.folder = "/etc/apache2";
            apache.configFile = "/etc/apache2/apache2.conf";
            php.folder = "/etc/php/8.2/apache2";
            postgreSQL.folder = "/usr/lib/postgresql/15/bin";
        }
    }
};

// A wizard in a program folder of its own, with a scripted prompter: message
// boxes are recorded, questions answered from a list (an unexpected one
// fails the test and is answered No).
class WizardTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        standInServerParts();
        attach(new corvantis::frm_Setup);
    }

    void standInServerParts() { writeStandInServerParts(dir.path()); }

    // What the stand-in step scripts recorded.
    QString stepCalls() const { return QString::fromUtf8(contentOf("ServerParts/calls.log")); }

    // A new installation's folders inside the test's folder, so that what the
    // set-up creates stays there.
    void foldersInTestFolder()
    {
        machine->folders = {path("new/apache2/"), path("new/www/html/"), path("new/php/8.2/apache2/"),
                            path("new/postgresql/15/")};
        wizard->setSetupPlatform(machine);
    }

    void TearDown() override { delete wizard.data(); }

    void attach(corvantis::frm_Setup *form)
    {
        // The previous form is not deleted here: the caller does that first, or the pointer to it
        // is lost.
        wizard = form;
        wizard->setProgramFolder(dir.path());
        wizard->setSetupPlatform(machine);
        wizard->setMessageSink([this](QWidget *, const QString &text, QMessageBox::Icon icon) {
            shown.push_back({text, icon});
        });
        wizard->setQuestionSink([this](QWidget *, const QString &question) {
            asked.append(question);
            if (answers.empty()) {
                ADD_FAILURE() << "unexpected question " << question.toStdString();
                return false;
            }
            // Taken in the order of the questions: with {true, false} queued, the first gets Yes,
            // the second No and a third fails the test.
            const bool yes = answers.front();
            answers.pop_front();
            return yes;
        });
        QObject::connect(wizard, &corvantis::frm_Setup::setupClosed, wizard, [this](bool completed) {
            closedCount++;
            closedCompleted = completed;
        });
    }

    template<typename T>
    T *child(const char *name) const
    {
        // ASSERT_TRUE cannot be used in a function that returns a value, so a missing child is
        // reported by name and null goes back to the caller.
        T *w = wizard->template findChild<T *>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    QRadioButton *option(const char *name) const { return child<QRadioButton>(name); }
    QLineEdit *box(const char *name) const { return child<QLineEdit>(name); }
    QFrame *panel(const char *name) const { return child<QFrame>(name); }
    // isHidden tells the panel's own state; isVisible would also be false while the wizard's
    // window is not shown.
    bool panelShown(const char *name) const { return !panel(name)->isHidden(); }
    void click(const char *name) const { child<QAbstractButton>(name)->click(); }

    // Which of the four pages shows.
    QString page() const
    {
        // Names are joined, so two pages showing at once give "fam_A1fam_A2", which equals no
        // single page, and none gives an empty string.
        QString shownPages;
        for (const char *name : {"fam_A1", "fam_A2", "fam_A3", "fam_A4"})
            if (panelShown(name))
                shownPages += QString::fromLatin1(name);
        return shownPages;
    }

    std::shared_ptr<FakeSetupPlatform> machine = std::make_shared<FakeSetupPlatform>();
    QPointer<corvantis::frm_Setup> wizard;
    std::vector<Shown> shown;
    QStringList asked;
    std::deque<bool> answers;
    int closedCount = 0;
    bool closedCompleted = false;
};
