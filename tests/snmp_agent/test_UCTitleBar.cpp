/*
 * Checks the title bar at two levels: the pure arithmetic that turns a bar width in twips into
 * rectangles, and the live widget inside a shown window. The widget tests find the bar's labels by
 * object name, feed them mouse events and read the outcome from the window position, the close
 * face and the signals. Twips and pixels meet at 15 to 1, so most expected pixel values are a
 * layout value divided by 15 and rounded.
 */
#include "snmp_agent/skin/UCTitleBar.h"

#include "tests/snmp_agent/SkinTest.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace marlowin;

namespace {

// One bar width with the two rectangles that depend on it, all in twips. The background and the
// left border follow simpler rules and are checked directly in the loop.
struct LayoutCase {
    int barWidth;
    QRect title;
    QRect closeImage;
};

// A window with a title bar across its top, as the agent's windows hold one.
struct TitledWindow {
    // The frame property is set before the bar exists and the geometry after it, so the bar has to
    // follow its window's resize to get the right width. The window is the bar's Qt parent and
    // destroys it, so nothing here deletes it.
    explicit TitledWindow(int widthPixels, bool fixedDialog = false)
    {
        window.setWindowFlag(Qt::FramelessWindowHint);
        if (fixedDialog)
            window.setProperty(BorderStyleProperty, FixedDialogBorderStyle);
        bar = new UCTitleBar(&window);
        window.setGeometry(100, 100, widthPixels, 120);
        window.show();
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QLabel *part(const char *name) const { return bar->findChild<QLabel *>(QLatin1String(name)); }
    QWidget window;
    UCTitleBar *bar;
};

} // namespace

TEST(UCTitleBarLayout, PartsLieWhereTheBarWidthPutsThem)
{
    // The title gets the bar's width less 315, and the close image starts at the width less 285:
    // 7245 gives 6930 and 6960. At 316 one twip is left for the title; at 315 nothing is left,
    // which is where the fallback begins.
    const LayoutCase cases[] = {
        {7245, QRect(120, 35, 6930, 300), QRect(6960, 0, 285, 300)},
        // The title no longer fits between border and close image: it gets
        // the whole bar's width.
        {315, QRect(120, 35, 315, 300), QRect(30, 0, 285, 300)},
        {300, QRect(120, 35, 300, 300), QRect(15, 0, 285, 300)},
        {316, QRect(120, 35, 1, 300), QRect(31, 0, 285, 300)},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.barWidth);
        const TitleBarLayout layout = arrangeTitleBar(c.barWidth);
        EXPECT_EQ(layout.background, QRect(0, 0, c.barWidth, 300));
        // The border is 15 twips taller than the bar, which is why its label comes out 21 pixels
        // high and not 20.
        EXPECT_EQ(layout.leftBorder, QRect(0, 0, 30, 315));
        EXPECT_EQ(layout.title, c.title);
        EXPECT_EQ(layout.closeImage, c.closeImage);
    }
}

TEST(UCTitleBarLayout, BarLeavesOutOnlyAFixedDialogFrame)
{
    // The frame takes 90 twips, or 6 pixels: 7335 - 90 = 7245.
    EXPECT_EQ(titleBarWidthFor(7335, true), 7245);
    EXPECT_EQ(titleBarWidthFor(7335, false), 7335);
}

TEST_F(SkinTest, TitleBarFollowsItsWindowsWidthInTwips)
{
    TitledWindow dialog(7335 / TwipsPerPixel, true);
    EXPECT_EQ(twipsFromPixels(dialog.bar->width()), 7245);
    EXPECT_EQ(twipsFromPixels(dialog.bar->height()), 300);
    // A resize after showing must reach the bar as well, still less the 6 pixels of the frame.
    dialog.window.resize(600, 120);
    EXPECT_EQ(dialog.bar->width(), 600 - 6);

    TitledWindow plain(7335 / TwipsPerPixel);
    EXPECT_EQ(twipsFromPixels(plain.bar->width()), 7335);
    // Parts at the twip positions, rounded to whole pixels.
    EXPECT_EQ(plain.part("labFormTitle")->geometry(), QRect(8, 2, (7335 - 315) / 15, 20));
    // The close image is 285 / 15 = 19 pixels wide and ends flush with the bar's right edge at
    // 7335 / 15 = 489.
    EXPECT_EQ(plain.part("Image2")->geometry(), QRect(489 - 19, 0, 19, 20));
    EXPECT_EQ(plain.part("Image1_0")->geometry(), QRect(0, 0, 489, 20));
    EXPECT_EQ(plain.part("Image1_1")->geometry(), QRect(0, 0, 2, 21));
}

TEST_F(SkinTest, TitleBarStartsWithItsDesignProperties)
{
    UCTitleBar bar;
    EXPECT_EQ(bar.Caption(), "UC Title Caption");
    EXPECT_EQ(bar.FontName(), "Verdana");
    EXPECT_TRUE(bar.FontBold());
    EXPECT_EQ(bar.FontSize(), 10);
    EXPECT_TRUE(bar.Enabled());
    EXPECT_TRUE(bar.EnableX());
    EXPECT_EQ(bar.closeFace(), UCTitleBar::NormalFace);
    EXPECT_FALSE(bar.findChild<QLabel *>("Image2")->pixmap().isNull());
    EXPECT_EQ(bar.findChild<QLabel *>("Image2")->cursor().shape(), Qt::PointingHandCursor);

    bar.setTitleEnabled(false);
    EXPECT_FALSE(bar.Enabled());
    EXPECT_FALSE(bar.findChild<QLabel *>("labFormTitle")->isEnabled());
    bar.setForeColor(Qt::darkRed);
    EXPECT_EQ(bar.ForeColor(), QColor(Qt::darkRed));
}

TEST_F(SkinTest, FontSizeReadsTheNearestWholePointsHalfToEven)
{
    UCTitleBar bar;
    // The two halves show the rule: 10.5 goes down to 10 and 11.5 goes up to 12, since both ties
    // end on the even number. Plain rounding would turn 10.5 into 11.
    const std::pair<double, int> cases[] = {{9.75, 10}, {10.5, 10}, {11.5, 12}, {8.25, 8}, {12, 12}};
    for (const auto &[points, whole] : cases) {
        // Starts from the bar's own font, so only the size differs from case to case.
        QFont font = bar.Font();
        font.setPointSizeF(points);
        bar.setTitleFont(font);
        EXPECT_EQ(bar.FontSize(), whole) << points;
    }
    bar.setFontSize(14);
    EXPECT_EQ(bar.Font().pointSizeF(), 14);
    bar.setFontName("Arial");
    bar.setFontBold(false);
    EXPECT_EQ(bar.FontName(), "Arial");
    EXPECT_FALSE(bar.FontBold());
}

TEST_F(SkinTest, DraggingTheBarWithTheLeftButtonMovesTheWindow)
{
    TitledWindow host(300);
    QWindow *window = host.window.windowHandle();
    const QPoint start = host.window.pos();
    // On the title text, which lets the press through to the bar.
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(40, 8));
    QTest::mouseMove(window, QPoint(70, 28));
    EXPECT_EQ(host.window.pos(), start + QPoint(30, 20));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(70, 28));

    // The window follows the cursor on the screen, step by step, however
    // late the window system reports where the window went.
    const QPoint pressed(500, 300);
    const QPoint before = host.window.pos();
    // The position inside the bar stays at (40, 8) while only the screen position changes, so a
    // drag worked out from local coordinates would not move the window at all.
    sendMouseAt(host.bar, QEvent::MouseButtonPress, QPoint(40, 8), pressed, Qt::LeftButton, Qt::LeftButton);
    // Each step is an offset from the press, not from the step before: the last one must land at
    // (-50, -5), whereas adding the steps up would give (-95, 8).
    for (const QPoint step : {QPoint(-10, 4), QPoint(-35, 9), QPoint(-50, -5)}) {
        sendMouseAt(host.bar, QEvent::MouseMove, QPoint(40, 8), pressed + step, Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(host.window.pos(), before + step);
    }
}

TEST_F(SkinTest, OnlyTheLeftButtonAloneDragsARestoredWindow)
{
    struct Case {
        const char *name;
        Qt::MouseButtons held;
        Qt::WindowStates state;
    };
    const Case cases[] = {
        {"right button", Qt::RightButton, Qt::WindowNoState},
        {"left and right", Qt::LeftButton | Qt::RightButton, Qt::WindowNoState},
        {"maximized", Qt::LeftButton, Qt::WindowMaximized},
        {"minimized", Qt::LeftButton, Qt::WindowMinimized},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so that no press or window state carries over into the next.
        TitledWindow host(300);
        host.window.setWindowState(c.state);
        // Read after the state change, so that a move caused by the state itself does not count as
        // a drag.
        const QPoint start = host.window.pos();
        // The event names the left button in every case; only the set of held buttons differs, so
        // that set has to be looked at too.
        sendMouse(host.bar, QEvent::MouseButtonPress, QPoint(40, 8), Qt::LeftButton, c.held);
        sendMouse(host.bar, QEvent::MouseMove, QPoint(90, 18), Qt::NoButton, c.held);
        EXPECT_EQ(host.window.pos(), start);
    }
}

TEST_F(SkinTest, CloseImageShowsItsFacesAndRaisesClickOnALeftClick)
{
    TitledWindow host(300);
    QLabel *close = host.part("Image2");
    QSignalSpy clicks(host.bar, &UCTitleBar::Click);
    QSignalSpy downs(host.bar, &UCTitleBar::MouseDown);
    QSignalSpy ups(host.bar, &UCTitleBar::MouseUp);
    const QPoint start = host.window.pos();

    QTest::mousePress(close, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 6));
    EXPECT_EQ(host.bar->closeFace(), UCTitleBar::PressedFace);
    // Fatal on failure, because the next lines index into the first recorded signal.
    ASSERT_EQ(downs.size(), 1);
    EXPECT_EQ(downs[0][0].value<qint16>(), 1);
    EXPECT_EQ(downs[0][1].value<qint16>(), 1);
    // Positions are reported in twips: 5 x 15 = 75 across and 6 x 15 = 90 down. The two arguments
    // before them are the button and the Shift key, both 1.
    EXPECT_EQ(downs[0][2].toFloat(), 75.0f);
    EXPECT_EQ(downs[0][3].toFloat(), 90.0f);
    EXPECT_EQ(clicks.size(), 0);
    QTest::mouseRelease(close, Qt::LeftButton, {}, QPoint(5, 6));
    EXPECT_EQ(host.bar->closeFace(), UCTitleBar::NormalFace);
    EXPECT_EQ(ups.size(), 1);
    EXPECT_EQ(clicks.size(), 1);
    // A press on the close image must not start a drag of the window.
    EXPECT_EQ(host.window.pos(), start);

    // Released away from the image, or with the right button: no click.
    QTest::mousePress(close, Qt::LeftButton, {}, QPoint(5, 6));
    QTest::mouseRelease(close, Qt::LeftButton, {}, QPoint(-40, 6));
    QTest::mouseClick(close, Qt::RightButton, {}, QPoint(5, 6));
    EXPECT_EQ(clicks.size(), 1);
    // MouseUp comes with every release, whether or not it makes a click: the first click, the
    // release off the image and the right button add up to 3.
    EXPECT_EQ(ups.size(), 3);
}

TEST_F(SkinTest, DisabledCloseImageShowsItsDisabledFaceAndRaisesNothing)
{
    TitledWindow host(300);
    QLabel *close = host.part("Image2");
    QSignalSpy clicks(host.bar, &UCTitleBar::Click);
    QSignalSpy downs(host.bar, &UCTitleBar::MouseDown);
    host.bar->setEnableX(false);
    EXPECT_FALSE(host.bar->EnableX());
    EXPECT_EQ(host.bar->closeFace(), UCTitleBar::DisabledFace);
    QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(5, 6));
    EXPECT_EQ(host.bar->closeFace(), UCTitleBar::DisabledFace);
    EXPECT_EQ(clicks.size(), 0);
    EXPECT_EQ(downs.size(), 0);
    host.bar->setEnableX(true);
    EXPECT_EQ(host.bar->closeFace(), UCTitleBar::NormalFace);
    QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(5, 6));
    EXPECT_EQ(clicks.size(), 1);
}

TEST_F(SkinTest, TitleBarWithoutItsPicturesShowsNoCloseFaceAndSaysSo)
{
    QTemporaryDir empty;
    // Set before the window is built, since the bar already looks for its normal face while it is
    // being set up.
    setSkinProgramFolder(empty.path());
    LoggedWarnings warnings;
    TitledWindow host(300);
    QLabel *close = host.part("Image2");
    EXPECT_TRUE(close->pixmap().isNull());
    EXPECT_TRUE(warnings.mention("TitleBar/BuClose20x21n.png"));
    QSignalSpy clicks(host.bar, &UCTitleBar::Click);
    QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(5, 6));
    EXPECT_EQ(clicks.size(), 1);
    // The pressed face is looked for by the time of the click, and its absence is logged without
    // holding back the Click signal.
    EXPECT_TRUE(warnings.mention("TitleBar/BuClose20x21mds.png"));
}
