/*
 * Drives the yes/no dialog as a user would and checks its layout, its answer and what happens
 * around it while it is open. Title and question go in, and the answer comes out, through the
 * shared variables ConfirmTitle, ConfirmMessage and ConfirmAnswer, so the first two must be set
 * before a dialog is built. Asking blocks until the dialog closes; the fixture therefore starts a
 * timer first, which finds the open dialog through loaded() and acts on it. The layout and
 * dragging tests build the dialog directly instead.
 */
#include "snmp_agent/skin/FormConfirmYESNO.h"

#include "snmp_agent/skin/ConfirmTexts.h"
#include "snmp_agent/skin/UCTitleBar.h"
#include "snmp_agent/skin/UCtrlQVNButton.h"
#include "tests/snmp_agent/SkinTest.h"

#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace marlowin;

namespace {

// Three lines, the last being the longest; the layout test takes the dialog's width from that one
// and its height from the line count.
const QString ClosingQuestion =
    QStringLiteral("Closing SNMP Agent Setup.\r\n"
                   "[ YES ]  : Stop the servcie and close the application.\r\n"
                   "[ NO ]  : Keep the service running and hide application in system tray.");

class ConfirmTest : public SkinTest {
protected:
    void SetUp() override
    {
        SkinTest::SetUp();
        ConfirmTitle = QStringLiteral("  Close");
        ConfirmMessage = ClosingQuestion;
        // Cleared so that an answer left by an earlier test cannot pass for a new one.
        ConfirmAnswer = QString();
    }
    void TearDown() override
    {
        // Removes a dialog that a test left loaded, while the skin folder is still set. Deleting a
        // null pointer does nothing, so the usual case needs no check.
        delete FormConfirmYESNO::loaded();
        SkinTest::TearDown();
    }

    // Asks the question and, once the dialog is open and the condition
    // holds, lets the user act on it. Returns whether the dialog came.
    bool ask(
        const std::function<void(FormConfirmYESNO *)> &act, const std::function<bool()> &ready = [] { return true; })
    {
        bool acted = false;
        QTimer user;
        // Limits the wait for the condition to 30 seconds. After that the action runs anyway, so a
        // condition that stays false ends in a failed expectation and not in a dialog that nobody
        // closes.
        const QDeadlineTimer patience(30000);
        QObject::connect(&user, &QTimer::timeout, [&] {
            FormConfirmYESNO *dialog = FormConfirmYESNO::loaded();
            // Visibility is tested before ready(), so the condition is first asked when the dialog
            // is on screen. A loaded dialog that was not shown is passed over.
            if (dialog && dialog->isVisible() && !acted && (ready() || patience.hasExpired())) {
                // Set before acting, because the action may run events itself and the timer could
                // then fire into it a second time.
                acted = true;
                act(dialog);
            }
        });
        // Must start before askModal(), which does not return until the dialog is closed; the
        // ticks arrive through the dialog's own event loop.
        user.start(5);
        FormConfirmYESNO::askModal(&owner);
        return acted;
    }

    static QWidget *part(FormConfirmYESNO *dialog, const char *name) { return dialog->findChild<QWidget *>(name); }
    static void clickButton(FormConfirmYESNO *dialog, const char *name)
    {
        // The click goes to the caption label lying inside the button, not to the button widget
        // itself.
        QTest::mouseClick(part(dialog, name)->findChild<QLabel *>("labQVNCaption"), Qt::LeftButton, {}, QPoint(20, 5));
    }

    QWidget owner;
};

} // namespace

TEST_F(ConfirmTest, DialogSizesItselfToTheQuestion)
{
    FormConfirmYESNO dialog;
    auto *title = dialog.findChild<UCTitleBar *>("labFormTitle");
    auto *label = dialog.findChild<QLabel *>("Label1");
    auto *yes = dialog.findChild<UCtrlQVNButton *>("Command1");
    auto *no = dialog.findChild<UCtrlQVNButton *>("Command2");
    ASSERT_TRUE(title && label && yes && no);

    const QFontMetrics metrics(label->font());
    // Measured with the label's own font, so the expected size follows whichever font is
    // installed.
    const int longest =
        metrics.horizontalAdvance("[ NO ]  : Keep the service running and hide application in system tray.");
    EXPECT_EQ(label->geometry(), QRect(64, 40, longest, 3 * metrics.height()));
    EXPECT_EQ(label->text().count('\n'), 2);
    // 64 pixels to the left of the text, where the picture has its place, and 64 to its right.
    const int width = longest + 128;
    // Top margin, three text lines, 31 pixels of space, the button's height of 21 and a bottom
    // margin of 14.
    const int height = 40 + 3 * metrics.height() + 14 + 17 + 21 + 14;
    EXPECT_EQ(dialog.size(), QSize(width, height));

    EXPECT_EQ(yes->Caption(), "Yes");
    EXPECT_EQ(no->Caption(), "No");
    EXPECT_EQ(yes->ButtonStyleSet(), 0);
    EXPECT_EQ(yes->size(), QSize(73, 21));
    // For a window 600 wide, Yes starts at 300 - 73 - 8 = 219 and ends at 292, and No starts at
    // 308.
    EXPECT_EQ(yes->pos(), QPoint(width / 2 - 73 - 8, height - 21 - 14));
    // Side by side with a 16-pixel gap centred on the window's middle.
    EXPECT_EQ(no->pos(), QPoint(width / 2 + 8, yes->y()));

    EXPECT_EQ(title->Caption(), "  Close");
    EXPECT_EQ(title->FontName(), "Verdana");
    EXPECT_TRUE(title->FontBold());
    EXPECT_EQ(title->FontSize(), 10);
    EXPECT_EQ(part(&dialog, "Image1")->geometry(), QRect(16, 32, 34, 31));

    // The title bar's width is checked once the window is shown. It is 90 twips less than the
    // window, which is 6 pixels at 15 twips per pixel.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The fixed dialog frame takes 45 twips on either side.
    EXPECT_EQ(twipsFromPixels(title->width()), twipsFromPixels(width) - 90);
    EXPECT_EQ(title->pos(), QPoint(0, 0));
}

TEST_F(ConfirmTest, EmptyQuestionGivesAWindowForOneEmptyLine)
{
    ConfirmMessage = QString();
    FormConfirmYESNO dialog;
    const QFontMetrics metrics(dialog.findChild<QLabel *>("Label1")->font());
    // An empty text has no width, so the two 64-pixel margins remain, but it still takes the
    // height of one line.
    EXPECT_EQ(dialog.size(), QSize(128, 40 + metrics.height() + 14 + 17 + 21 + 14));
}

TEST_F(ConfirmTest, AnswerIsWhatTheUserChose)
{
    struct Case {
        const char *how;
        std::function<void(FormConfirmYESNO *)> act;
        QString answer;
    };
    // Runs through the ways to close the dialog, each with the answer it must leave.
    const Case cases[] = {
        {"Yes button", [](FormConfirmYESNO *d) { clickButton(d, "Command1"); }, "YES"},
        {"No button", [](FormConfirmYESNO *d) { clickButton(d, "Command2"); }, "NO"},
        {"close image",
         [](FormConfirmYESNO *d) {
             QTest::mouseClick(d->findChild<UCTitleBar *>("labFormTitle")->findChild<QLabel *>("Image2"),
                               Qt::LeftButton, {}, QPoint(8, 8));
         },
         "NO"},
        // Every other way of closing answers NO, so that only Yes closes the
        // agent.
        {"Escape key", [](FormConfirmYESNO *d) { QTest::keyClick(d, Qt::Key_Escape); }, "NO"},
        {"window closed", [](FormConfirmYESNO *d) { d->close(); }, "NO"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        // Four cases in a row expect "NO", so without this reset a way of closing that sets no
        // answer would pass on the previous one.
        ConfirmAnswer = QString();
        EXPECT_TRUE(ask(c.act));
        EXPECT_EQ(ConfirmAnswer, c.answer);
        // The dialog must be gone after its answer, or the next round would meet a leftover.
        EXPECT_EQ(FormConfirmYESNO::loaded(), nullptr);
    }
}

TEST_F(ConfirmTest, CallersTimerKeepsFiringWhileTheQuestionIsOpen)
{
    int ticks = 0;
    int ticksWhenShown = -1;
    QTimer supervisor;
    QObject::connect(&supervisor, &QTimer::timeout, [&] { ++ticks; });
    supervisor.start(10);
    EXPECT_TRUE(ask(
        [&](FormConfirmYESNO *d) {
            // Also catches the case where the action ran because the patience was used up and not
            // because the ticks came.
            EXPECT_GE(ticks - ticksWhenShown, 5);
            clickButton(d, "Command1");
        },
        [&] {
            // The first call notes the count at which the dialog appeared, with -1 meaning not yet
            // noted. If that was 3, the dialog is answered once the count reaches 8.
            if (ticksWhenShown < 0)
                ticksWhenShown = ticks;
            return ticks - ticksWhenShown >= 5;
        }));
    EXPECT_EQ(ConfirmAnswer, "YES");
}

TEST_F(ConfirmTest, LeftoverDialogIsReplacedByTheNewQuestion)
{
    ConfirmTitle = QStringLiteral("  Old");
    // Built but not shown or asked; constructing it is enough to make it the loaded dialog.
    QPointer<FormConfirmYESNO> leftover = new FormConfirmYESNO(&owner);
    EXPECT_EQ(FormConfirmYESNO::loaded(), leftover.data());

    ConfirmTitle = QStringLiteral("  New");
    ConfirmMessage = QStringLiteral("Second question");
    // Copied out while the dialog is open, because it no longer exists once ask() returns.
    QString shownTitle, shownText;
    EXPECT_TRUE(ask([&](FormConfirmYESNO *d) {
        shownTitle = d->findChild<UCTitleBar *>("labFormTitle")->Caption();
        shownText = d->findChild<QLabel *>("Label1")->text();
        clickButton(d, "Command2");
    }));
    // The guarded pointer turns null when its dialog is deleted, which shows that the old one was
    // destroyed and not used again with new texts.
    EXPECT_TRUE(leftover.isNull());
    EXPECT_EQ(shownTitle, "  New");
    EXPECT_EQ(shownText, "Second question");
    EXPECT_EQ(ConfirmAnswer, "NO");
}

TEST_F(ConfirmTest, SecondQuestionWhileOneIsOpenIsNotAskedAndTheFirstAnswerStands)
{
    ConfirmMessage = QStringLiteral("First question");
    // Starts as true so that the false expected below must come from askModal().
    bool secondAsked = true;
    QPointer<FormConfirmYESNO> first;
    EXPECT_TRUE(ask([&](FormConfirmYESNO *d) {
        first = d;
        EXPECT_TRUE(FormConfirmYESNO::asking());
        ConfirmMessage = QStringLiteral("Second question");
        // Called from inside the first question's event loop. It must return at once: replacing
        // the loaded dialog, as is done with a leftover, would destroy the one still waiting for
        // its answer.
        secondAsked = FormConfirmYESNO::askModal(&owner);
        // The open dialog is still there, still loaded, and answers.
        ASSERT_FALSE(first.isNull());
        EXPECT_EQ(FormConfirmYESNO::loaded(), d);
        EXPECT_EQ(d->findChild<QLabel *>("Label1")->text(), "First question");
        clickButton(d, "Command1");
    }));
    EXPECT_FALSE(secondAsked);
    EXPECT_EQ(ConfirmAnswer, "YES");
    EXPECT_FALSE(FormConfirmYESNO::asking());
}

TEST_F(ConfirmTest, DraggingTheTitleBarMovesTheDialog)
{
    FormConfirmYESNO dialog;
    dialog.move(200, 150);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto *title = dialog.findChild<UCTitleBar *>("labFormTitle");
    sendMouse(title, QEvent::MouseButtonPress, QPoint(30, 8), Qt::LeftButton, Qt::LeftButton);
    // The pointer moves from (30, 8) to (55, 18) in the title bar, 25 right and 10 down, so the
    // dialog goes from (200, 150) to (225, 160). A move event names no button of its own; the held
    // left button makes it a drag.
    sendMouse(title, QEvent::MouseMove, QPoint(55, 18), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(dialog.pos(), QPoint(225, 160));
}
