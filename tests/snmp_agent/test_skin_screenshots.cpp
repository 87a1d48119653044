// Screenshots of the skinned controls on a real X server, compared with the
// committed reference pictures; fonts and every text are pinned. The
// confirmation dialog is captured as the agent window asks it
// (test_form_screenshots.cpp).

#include "snmp_agent/skin/UCTitleBar.h"
#include "snmp_agent/skin/UCtrlQVNButton.h"
#include "tests/snmp_agent/SkinScreenshotTest.h"

#include <QFocusEvent>
#include <QLabel>

using namespace marlowin;

// Each test puts real controls on a plain host widget, brings them into the wanted states and
// compares a single capture of the host with a named reference. The controls are children of the
// host on the stack, which deletes them at the end of the test. Positions are set by hand, so
// moving a control changes the picture.
TEST_F(ScreenshotTest, TitleBars)
{
    QWidget host;
    place(host, QSize(320, 44));
    auto *bar = new UCTitleBar(&host);
    bar->setCaption("SNMP Agent Setup");
    auto *quiet = new UCTitleBar(&host);
    quiet->move(0, 24);
    quiet->setCaption("SNMP Test");
    quiet->setEnableX(false);
    quiet->setTitleEnabled(false);
    expectLooksLikeReference(capture(&host), "title_bars");
}

TEST_F(ScreenshotTest, ButtonStates)
{
    QWidget host;
    place(host, QSize(380, 40));
    const char *captions[] = {"Start", "Stop", "Test", "Close"};
    UCtrlQVNButton *buttons[4];
    for (int i = 0; i < 4; ++i) {
        buttons[i] = new UCtrlQVNButton(&host);
        buttons[i]->setCaption(captions[i]);
        buttons[i]->move(8 + i * 82, 10);
    }
    buttons[1]->setEnabled(false);
    // Sent straight to the button, so the focused look does not depend on the window system giving
    // the host focus.
    QFocusEvent focus(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(buttons[2], &focus);
    // The press goes to the caption label inside the button, and no release follows, so the button
    // is still pressed when captured.
    sendMouse(buttons[3]->findChild<QLabel *>("labQVNCaption"), QEvent::MouseButtonPress, QPoint(10, 5), Qt::LeftButton,
              Qt::LeftButton);
    ASSERT_EQ(buttons[2]->state(), UCtrlQVNButton::Focused);
    ASSERT_EQ(buttons[3]->state(), UCtrlQVNButton::Pressed);
    expectLooksLikeReference(capture(&host), "button_states");
}

TEST_F(ScreenshotTest, ButtonStyles)
{
    QWidget host;
    place(host, QSize(420, 40));
    int left = 6;
    // Runs up to StyleCount, so an added style also appears in the picture.
    for (qint16 style = 0; style < UCtrlQVNButton::StyleCount; ++style) {
        auto *button = new UCtrlQVNButton(&host);
        button->RefreshButton(style,
                              style == 1       ? "I/O ..>"
                                  : style == 6 ? "Apply"
                                  : style == 0 ? "OK"
                                               : "",
                              true, QColor());
        button->move(left, 10);
        // Read after RefreshButton, so that each button starts 6 pixels behind the actual right
        // edge of the one before.
        left += button->width() + 6;
    }
    expectLooksLikeReference(capture(&host), "button_styles");
}
