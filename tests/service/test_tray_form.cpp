/*
 * Checks a tray icon's logic from callback number to signal without a real notification area.
 * Callback numbers are decoded into an event and a mouse button, and the form turns the same
 * numbers into Qt signals. A separate menu model holds captions, keys, enabled states and the
 * default index; the form shows such items as a popup menu and reports a chosen one by its index.
 * Items are addressed by position throughout, so adding and removing them decides what an index
 * means.
 */
#include "service/tray/TrayMenu.h"
#include "service/tray/frm_SystemTray.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace corvantis;

TEST(TrayCallbacks, DecodeTable)
{
    struct Case {
        int number;
        std::optional<TrayEvent> event;
        int button;
    };
    // Button is 0 for events that have none. In the rows without an event it is mere filler, since
    // the loop compares it only when something was decoded.
    const QList<Case> cases = {
        {512, TrayEvent::SysTrayMouseMove, 0},
        {513, std::nullopt, 0}, // left press raises nothing
        {514, TrayEvent::SysTrayMouseDown, 1}, // left release is the "down" event
        {515, TrayEvent::SysTrayDoubleClick, 1},
        {516, TrayEvent::SysTrayMouseDown, 2},
        {517, TrayEvent::SysTrayMouseUp, 2},
        {518, TrayEvent::SysTrayDoubleClick, 2},
        {519, std::nullopt, 0},
        {1024, std::nullopt, 0},
        {1025, std::nullopt, 0},
        {1026, TrayEvent::BalloonShow, 0},
        {1027, TrayEvent::BalloonHide, 0},
        {1028, TrayEvent::BalloonTimeOut, 0},
        {1029, TrayEvent::BalloonClicked, 0},
        {0, std::nullopt, 0},
    };
    for (const Case &c : cases) {
        const auto got = decodeTrayCallback(c.number);
        // Stops the test on a mismatch, so that the expected event read below is known to hold a
        // value.
        ASSERT_EQ(got.has_value(), c.event.has_value()) << c.number;
        if (got) {
            EXPECT_EQ(got->event, *c.event) << c.number;
            EXPECT_EQ(got->button, c.button) << c.number;
        }
    }
}

TEST(TrayMenu, ItemsIndexesAndDefault)
{
    TrayMenu menu;
    // Adding returns the new item's index. The first item is the default although its third
    // argument is false.
    EXPECT_EQ(menu.AddMenuItem("Open", "Open", false), 0);
    EXPECT_EQ(menu.AddMenuItem("-", "", false), 1);
    EXPECT_EQ(menu.AddMenuItem("Exit", "Exit", false), 2);
    EXPECT_EQ(menu.DefaultMenuIndex(), 0);

    menu.setDefaultMenuIndex(2);
    EXPECT_EQ(menu.DefaultMenuIndex(), 2);
    // An index outside the list does not keep the previous default of 2 but falls back to 0. With
    // three items, 3 is already one too far.
    menu.setDefaultMenuIndex(-1);
    EXPECT_EQ(menu.DefaultMenuIndex(), 0);
    menu.setDefaultMenuIndex(3);
    EXPECT_EQ(menu.DefaultMenuIndex(), 0);
    // True as the third argument makes the new item the default at once.
    EXPECT_EQ(menu.AddMenuItem("Status", "S", true), 3);
    EXPECT_EQ(menu.DefaultMenuIndex(), 3);
}

TEST(TrayMenu, RemoveKeepsItemZeroAndMovesTheOthersDown)
{
    TrayMenu menu;
    menu.AddMenuItem("Open", "Open", false);
    menu.AddMenuItem("-", "", false);
    menu.AddMenuItem("Exit", "Exit", false);

    // Removing the separator moves "Exit" from index 2 to 1, caption and key together. Callers
    // that remembered an index must adjust it.
    menu.RemoveMenuItem(1);
    ASSERT_EQ(menu.items().size(), 2);
    EXPECT_EQ(menu.items()[0].caption, "Open");
    EXPECT_EQ(menu.items()[0].key, "Open");
    EXPECT_EQ(menu.items()[1].caption, "Exit");
    EXPECT_EQ(menu.items()[1].key, "Exit");

    // Indexes outside the list are ignored.
    menu.RemoveMenuItem(7);
    menu.RemoveMenuItem(-1);
    EXPECT_EQ(menu.items().size(), 2);

    // Item 0 stays in the list: its caption is emptied, its key is kept, and the items behind it
    // do not move.
    menu.RemoveMenuItem(0);
    ASSERT_EQ(menu.items().size(), 2);
    EXPECT_EQ(menu.items()[0].caption, "");
    EXPECT_EQ(menu.items()[0].key, "Open");
}

TEST(TrayMenu, EnableFromTruthTexts)
{
    TrayMenu menu;
    menu.AddMenuItem("Open", "Open", false);
    struct Case {
        QString par;
        bool enabled;
    };
    // The order matters, because one item goes through the whole list. Case is ignored, and
    // numbers other than 0 count as true, negative ones too.
    const QList<Case> cases = {{"False", false}, {"TRUE", true},   {"0", false},     {"-1", true},
                               {"2", true},      {"false", false}, {"maybe", false}, {"", false}};
    // "maybe" and "" are no truth values and leave the last state.
    for (const Case &c : cases) {
        menu.enableItem(0, c.par);
        EXPECT_EQ(menu.items()[0].enabled, c.enabled) << c.par.toStdString();
    }
    // With one item, index 5 does not exist; both ways of enabling must pass over it without
    // effect.
    menu.enableItem(5, "true");
    menu.EnableMenuItem(5, true);
    menu.EnableMenuItem(0, true);
    EXPECT_TRUE(menu.items()[0].enabled);
}

TEST(TrayForm, ToolTipIsCutTo127Characters)
{
    frm_SystemTray tray;
    // 200 characters go in and the first 127 come out; the shorter text below is kept whole.
    tray.setToolTip(QString(200, 'x'));
    EXPECT_EQ(tray.ToolTip(), QString(127, 'x'));
    tray.setToolTip("Voltmere Manager (KVR-01-Q112V1)");
    EXPECT_EQ(tray.ToolTip(), "Voltmere Manager (KVR-01-Q112V1)");
}

TEST(TrayForm, CallbacksRaiseTheirEvents)
{
    frm_SystemTray tray;
    QSignalSpy down(&tray, &frm_SystemTray::SysTrayMouseDown);
    QSignalSpy up(&tray, &frm_SystemTray::SysTrayMouseUp);
    QSignalSpy clicked(&tray, &frm_SystemTray::BalloonClicked);
    QSignalSpy balloonShown(&tray, &frm_SystemTray::BalloonShow);
    // 514 and 516 give the two down events with buttons 1 and 2, 517 gives the up event, and 1026
    // and 1029 give the balloon events. 513 and 519 raise nothing, which the exact counts confirm.
    for (int n : {513, 514, 516, 517, 519, 1026, 1029})
        tray.Form_MouseMove(n);
    ASSERT_EQ(down.size(), 2);
    EXPECT_EQ(down[0][0].toInt(), 1);
    EXPECT_EQ(down[1][0].toInt(), 2);
    ASSERT_EQ(up.size(), 1);
    EXPECT_EQ(up[0][0].toInt(), 2);
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_EQ(balloonShown.size(), 1);
}

TEST(TrayForm, LoadGivesTheFormItsOwnPictureWhichTheProgramsIconReplaces)
{
    frm_SystemTray tray;
    tray.AddMenuItem("Open", "Open", false);
    // By the time the first item has been added, the form has a picture of its own. It is kept
    // here for comparison by cache key, since QIcon has no equality operator.
    const QIcon own = tray.IconHandle();
    ASSERT_FALSE(own.isNull());
    EXPECT_FALSE(own.pixmap(16, 16).isNull());

    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::blue);
    tray.setIconHandle(QIcon(pixmap));
    EXPECT_NE(tray.IconHandle().cacheKey(), own.cacheKey());
    // A second item does not bring the form's picture back.
    tray.AddMenuItem("Exit", "Exit", false);
    EXPECT_NE(tray.IconHandle().cacheKey(), own.cacheKey());
}

TEST(TrayForm, PopupHasTheItemsTheDefaultAndRaisesMenuClick)
{
    frm_SystemTray tray;
    tray.AddMenuItem("Open", "Open", false);
    tray.AddMenuItem("-", "", false);
    tray.AddMenuItem("Exit", "Exit", false);
    // Item 0 is disabled and is also the default, and the popup must show both at once.
    tray.EnableMenuItem(0, false);
    QSignalSpy clicks(&tray, &frm_SystemTray::MenuClick);

    const QList<QAction *> actions = tray.popup()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "Open");
    EXPECT_FALSE(actions[0]->isEnabled());
    // The caption "-" becomes a separator but still takes up an index, so "Exit" is reported as 2
    // and not as 1.
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(tray.popup()->defaultAction(), actions[0]);

    // Triggering the action directly raises the click without opening the menu on screen.
    actions[2]->trigger();
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0][0].toInt(), 2);
    EXPECT_EQ(clicks[0][1].toString(), "Exit");
}

TEST(TrayForm, SameIconTwiceChangesItOnce)
{
    frm_SystemTray tray;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    const QIcon icon(pixmap);
    tray.setIconHandle(icon);
    // Copies of one QIcon share a cache key, so an unchanged key after the second call shows that
    // the icon was not replaced.
    const qint64 key = tray.IconHandle().cacheKey();
    tray.setIconHandle(icon);
    EXPECT_EQ(tray.IconHandle().cacheKey(), key);
    EXPECT_FALSE(tray.iconShown()) << "the offscreen platform has no notification area";
}
