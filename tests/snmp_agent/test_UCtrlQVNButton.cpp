/*
 * Drives the picture button through its styles, states and signals. A style picks a set of face
 * pictures, the state picks one of them, and the shown face dictates the widget's size and mask.
 * Mouse events go to the two labels inside the button, the caption and the face beneath it,
 * because that is where a user's click lands; the results are read from the button's state and its
 * signals. Style 7 stands apart: it shows a warning picture in place of face and caption.
 */
#include "snmp_agent/skin/UCtrlQVNButton.h"

#include "tests/snmp_agent/SkinTest.h"

#include <QBitmap>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace marlowin;

namespace {

// A window holding two buttons, so that the focus has somewhere to go.
struct ButtonWindow {
    // Keyboard focus only takes effect in an active window, so the constructor waits for
    // activation as well as for exposure; without it the focus tests would depend on timing.
    ButtonWindow()
    {
        first = new UCtrlQVNButton(&window);
        second = new UCtrlQVNButton(&window);
        first->move(10, 10);
        second->move(100, 10);
        window.resize(200, 50);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Both lookups go by object name and give null if no such label exists, so renaming a label in
    // the button breaks the tests here.
    static QLabel *face(UCtrlQVNButton *button) { return button->findChild<QLabel *>("picQVNButton"); }
    static QLabel *caption(UCtrlQVNButton *button) { return button->findChild<QLabel *>("labQVNCaption"); }
    QWidget window;
    UCtrlQVNButton *first;
    UCtrlQVNButton *second;
};

// The pixel size a face file names ("Button73x21n" is 73 x 21).
QSize sizeNamedBy(const QString &face)
{
    // Finds the first pair of digits around an x, so the 0 of the folder S0 is passed over and
    // 73x21 is found. A name without such a pair gives 0 x 0, which no shown face matches.
    const auto match = QRegularExpression("(\\d+)x(\\d+)").match(face);
    return QSize(match.captured(1).toInt(), match.captured(2).toInt());
}

} // namespace

TEST_F(SkinTest, NewButtonShowsItsNormalFaceAtTheFacesSize)
{
    UCtrlQVNButton button;
    EXPECT_EQ(button.Caption(), "OK");
    EXPECT_EQ(button.ButtonCaption(), "OK");
    EXPECT_EQ(button.ButtonStyleSet(), 0);
    // The alignment numbers are 0 for left, 1 for right and 2 for centred, as the checks below
    // show.
    EXPECT_EQ(button.CaptionTextAliagn(), 2);
    EXPECT_EQ(button.ToolTipText(), "");
    EXPECT_EQ(button.state(), UCtrlQVNButton::Normal);
    EXPECT_EQ(button.currentFace(), "/ButtonFace/S0/Button73x21n.wmf");
    EXPECT_EQ(button.size(), QSize(73, 21));
    // The caption lies 45 twips down, as large as the face.
    EXPECT_EQ(ButtonWindow::caption(&button)->geometry(), QRect(0, 3, 73, 21));
    // The caption alignment keeps the text on the top line.
    EXPECT_EQ(ButtonWindow::caption(&button)->alignment(), Qt::AlignHCenter | Qt::AlignTop);
    button.setCaptionTextAliagn(0);
    EXPECT_EQ(ButtonWindow::caption(&button)->alignment(), Qt::AlignLeft | Qt::AlignTop);
    button.setCaptionTextAliagn(1);
    EXPECT_EQ(ButtonWindow::caption(&button)->alignment(), Qt::AlignRight | Qt::AlignTop);
}

TEST_F(SkinTest, ButtonKeepsTheSizeOfItsFace)
{
    UCtrlQVNButton button;
    // The width and height of a resize are overruled by the face; setGeometry below still moves
    // the button to (5, 6) but cannot stretch it.
    button.resize(57, 25);
    EXPECT_EQ(button.size(), QSize(73, 21));
    button.setGeometry(5, 6, 200, 200);
    EXPECT_EQ(button.geometry(), QRect(5, 6, 73, 21));
}

TEST_F(SkinTest, EveryStyleShowsItsOwnFacesAndTakesTheirSize)
{
    // Stops before 7, the style without a face set, which has its own test; 8 and above are
    // refused.
    for (qint16 style = 0; style < 7; ++style) {
        SCOPED_TRACE(style);
        UCtrlQVNButton button;
        button.setButtonStyleSet(style);
        const auto faces = UCtrlQVNButton::facesOf(style);
        EXPECT_EQ(button.currentFace(), faces[UCtrlQVNButton::Normal]);
        // Ties the real picture to its file name: a picture replaced by one of another size fails
        // here even though it loads.
        EXPECT_EQ(button.size(), sizeNamedBy(faces[0]));
        for (const QString &face : faces)
            EXPECT_FALSE(loadSkinPicture(skinImageFolder() + face).isNull()) << face.toStdString();
        // The corners are the face's transparent colour: outside the button.
        EXPECT_FALSE(button.mask().isEmpty());
        EXPECT_FALSE(button.mask().contains(QPoint(0, 0)));
        EXPECT_TRUE(button.mask().contains(QPoint(10, 10)));
    }
}

TEST_F(SkinTest, StyleOutsideTheTableFailsAndLeavesTheFaces)
{
    UCtrlQVNButton button;
    // Moves away from the default style 0 first, so that a failed call which falls back to the
    // default can be told from one that changes nothing.
    button.setButtonStyleSet(1);
    EXPECT_THROW(button.setButtonStyleSet(8), std::out_of_range);
    EXPECT_THROW(button.setButtonStyleSet(-1), std::out_of_range);
    // The style has to be checked before anything is stored: the caption must still be OK
    // afterwards, not Later.
    EXPECT_THROW(button.RefreshButton(9, "Later", true, Qt::red), std::out_of_range);
    EXPECT_EQ(button.ButtonStyleSet(), 1);
    EXPECT_EQ(button.currentFace(), "/ButtonFace/S1/Button97x21n.wmf");
    EXPECT_EQ(button.Caption(), "OK");
}

TEST_F(SkinTest, RefreshButtonSetsStyleAndCaptionButNotTheColour)
{
    UCtrlQVNButton button;
    button.setForeColor(Qt::darkBlue);
    // The last two arguments, the enabled flag and the colour, have no effect: the button stays
    // Normal despite false and dark blue despite red.
    button.RefreshButton(6, "Start", false, Qt::red);
    EXPECT_EQ(button.ButtonStyleSet(), 6);
    EXPECT_EQ(button.Caption(), "Start");
    EXPECT_EQ(button.ButtonCaption(), "Start");
    EXPECT_EQ(button.size(), QSize(60, 21));
    // The enabled flag gives way to the button's own state.
    EXPECT_EQ(button.state(), UCtrlQVNButton::Normal);
    EXPECT_EQ(button.ForeColor(), QColor(Qt::darkBlue));
    // The two colour properties are views of one value, so setting either must show in both.
    button.setCaptionForeColor(Qt::darkGreen);
    EXPECT_EQ(button.ForeColor(), QColor(Qt::darkGreen));
    EXPECT_EQ(button.CaptionForeColor(), QColor(Qt::darkGreen));
}

TEST_F(SkinTest, PressAndReleaseShowPressedThenNormalFaceAndClickOnce)
{
    ButtonWindow host;
    QSignalSpy clicks(host.first, &UCtrlQVNButton::Click);
    QSignalSpy downs(host.first, &UCtrlQVNButton::MouseDown);
    QSignalSpy ups(host.first, &UCtrlQVNButton::MouseUp);
    QLabel *caption = ButtonWindow::caption(host.first);

    // The press goes to the caption label, which covers most of the face, and the button has to
    // take it as its own.
    QTest::mousePress(caption, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 4));
    EXPECT_EQ(host.first->state(), UCtrlQVNButton::Pressed);
    EXPECT_EQ(host.first->currentFace(), "/ButtonFace/S0/Button73x21mds.wmf");
    ASSERT_EQ(downs.size(), 1);
    EXPECT_EQ(downs[0][0].value<qint16>(), 1);
    // The shift argument is 2 for Control, where the title bar reports 1 for Shift. The position
    // is in twips again: 20 x 15 = 300.
    EXPECT_EQ(downs[0][1].value<qint16>(), 2);
    EXPECT_EQ(downs[0][2].toFloat(), 300.0f);
    EXPECT_EQ(clicks.size(), 0);
    QTest::mouseRelease(caption, Qt::LeftButton, {}, QPoint(20, 4));
    EXPECT_EQ(host.first->state(), UCtrlQVNButton::Normal);
    EXPECT_EQ(ups.size(), 1);
    EXPECT_EQ(clicks.size(), 1);

    // The face's top edge above the caption clicks too.
    QTest::mouseClick(ButtonWindow::face(host.first), Qt::LeftButton, {}, QPoint(20, 1));
    EXPECT_EQ(clicks.size(), 2);
    // Released off the button, or a right click: no Click.
    QTest::mousePress(caption, Qt::LeftButton, {}, QPoint(20, 4));
    // Qt sends the release to the label that took the press even when the cursor has left it. The
    // position 200 lies beyond the 73 pixel width, so the button must compare the position itself.
    QTest::mouseRelease(caption, Qt::LeftButton, {}, QPoint(200, 4));
    QTest::mouseClick(caption, Qt::RightButton, {}, QPoint(20, 4));
    EXPECT_EQ(clicks.size(), 2);
    EXPECT_EQ(host.first->state(), UCtrlQVNButton::Normal);
}

TEST_F(SkinTest, FocusShowsTheFocusedFaceAndKeysNeverClick)
{
    ButtonWindow host;
    QSignalSpy clicks(host.first, &UCtrlQVNButton::Click);
    host.first->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(host.first->state(), UCtrlQVNButton::Focused);
    EXPECT_EQ(host.first->currentFace(), "/ButtonFace/S0/Button73x21mc.wmf");
    // The usual Qt buttons click on Space; this one must ignore both keys even while it shows the
    // focused face.
    QTest::keyClick(host.first, Qt::Key_Space);
    QTest::keyClick(host.first, Qt::Key_Return);
    EXPECT_EQ(clicks.size(), 0);

    QTest::keyClick(&host.window, Qt::Key_Tab);
    EXPECT_TRUE(host.second->hasFocus());
    EXPECT_EQ(host.first->state(), UCtrlQVNButton::Normal);
    EXPECT_EQ(host.second->state(), UCtrlQVNButton::Focused);

    // Pressing a focused button shows the pressed face, releasing the normal one.
    QTest::mousePress(ButtonWindow::caption(host.second), Qt::LeftButton, {}, QPoint(10, 4));
    EXPECT_EQ(host.second->state(), UCtrlQVNButton::Pressed);
    QTest::mouseRelease(ButtonWindow::caption(host.second), Qt::LeftButton, {}, QPoint(10, 4));
    EXPECT_EQ(host.second->state(), UCtrlQVNButton::Normal);
    // The state after a click is Normal although the focus stays, so the state cannot be used to
    // tell whether the button has the focus.
    EXPECT_TRUE(host.second->hasFocus());
}

TEST_F(SkinTest, DisabledButtonIsGreyedAndDeaf)
{
    ButtonWindow host;
    QSignalSpy clicks(host.first, &UCtrlQVNButton::Click);
    QSignalSpy downs(host.first, &UCtrlQVNButton::MouseDown);
    QLabel *caption = ButtonWindow::caption(host.first);
    // The cursor comes from a file and is therefore a bitmap cursor; when the file is missing, the
    // button falls back to Qt's pointing hand.
    EXPECT_EQ(caption->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(caption->cursor().hotSpot(), QPoint(12, 1));

    host.first->setEnabledButton(false);
    EXPECT_FALSE(host.first->EnabledButton());
    EXPECT_EQ(host.first->state(), UCtrlQVNButton::Disabled);
    EXPECT_EQ(host.first->currentFace(), "/ButtonFace/S0/Button73x21d.wmf");
    EXPECT_FALSE(caption->isEnabled());
    EXPECT_EQ(caption->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(caption, Qt::LeftButton, {}, QPoint(20, 4));
    // The face label is tried as well as the caption, as either of them could let a click through.
    QTest::mouseClick(ButtonWindow::face(host.first), Qt::LeftButton, {}, QPoint(20, 1));
    EXPECT_EQ(host.first->state(), UCtrlQVNButton::Disabled);
    EXPECT_EQ(clicks.size(), 0);
    EXPECT_EQ(downs.size(), 0);

    // Disabled through the button's own property but enabled through QWidget, so both ways must
    // lead to the same state, caption and cursor.
    host.first->setEnabled(true);
    EXPECT_EQ(host.first->state(), UCtrlQVNButton::Normal);
    EXPECT_TRUE(caption->isEnabled());
    EXPECT_EQ(caption->cursor().shape(), Qt::BitmapCursor);
    QTest::mouseClick(caption, Qt::LeftButton, {}, QPoint(20, 4));
    EXPECT_EQ(clicks.size(), 1);
}

TEST_F(SkinTest, WarningStyleShowsOnlyItsPictureAndRaisesNothing)
{
    ButtonWindow host;
    QSignalSpy clicks(host.first, &UCtrlQVNButton::Click);
    host.first->setButtonStyleSet(7);
    EXPECT_FALSE(host.first->FaceVisible());
    EXPECT_EQ(host.first->size(), QSize(24, 22));
    // White is the warning picture's transparent colour.
    EXPECT_FALSE(host.first->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(host.first->mask().contains(QPoint(12, 12)));
    // Aimed at (12, 12), which the mask includes, so the silence comes from the style and not from
    // missing the button.
    QTest::mouseClick(host.first, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_EQ(clicks.size(), 0);
    // Another style afterwards leaves face and caption hidden.
    host.first->setButtonStyleSet(0);
    EXPECT_FALSE(host.first->FaceVisible());
    // Choosing a style with faces does not undo the hiding; a caller who reuses the button must
    // make the face visible again.
    host.first->setFaceVisible(true);
    EXPECT_TRUE(host.first->FaceVisible());
}

TEST_F(SkinTest, ButtonWithoutItsPicturesShowsItsCaptionAndSaysSo)
{
    QTemporaryDir empty;
    // The empty folder and the log capture both come before the window, because the buttons look
    // for their pictures and cursor while being created.
    setSkinProgramFolder(empty.path());
    LoggedWarnings warnings;
    ButtonWindow host;
    QSignalSpy clicks(host.first, &UCtrlQVNButton::Click);
    EXPECT_TRUE(ButtonWindow::face(host.first)->pixmap().isNull());
    // The warning names a png while currentFace gives the same face with the ending wmf, so the
    // file on disk is not the name that the button reports.
    EXPECT_TRUE(warnings.mention("ButtonFace/S0/Button73x21n.png"));
    EXPECT_TRUE(warnings.mention("HandPoint.cur"));
    EXPECT_EQ(ButtonWindow::caption(host.first)->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(ButtonWindow::caption(host.first)->text(), "OK");
    // With no picture to take a size from, the button must still have an area, or it could be
    // neither seen nor clicked.
    EXPECT_FALSE(host.first->size().isEmpty());
    QTest::mouseClick(ButtonWindow::caption(host.first), Qt::LeftButton, {}, QPoint(20, 4));
    EXPECT_EQ(clicks.size(), 1);
}

TEST_F(SkinTest, StatePicturesAreSeventeenPixelsSquare)
{
    for (const char *name : {"/IconV17x17.bmp", "/IconX17x17.bmp"}) {
        const QPixmap picture = loadSkinPicture(skinImageFolder() + name);
        // A picture that fails to load is 0 x 0, so this also proves that both files are there.
        EXPECT_EQ(picture.size(), QSize(17, 17)) << name;
    }
}
