// Screenshots of the skinned controls and the confirmation dialog on a real
// X server, compared with the committed reference pictures. Fonts, style,
// palette, pixel ratio and every text are pinned, so that a difference is a
// broken face or layout; a small tolerance absorbs anti-aliasing noise.

#include "snmp_agent/skin/ConfirmTexts.h"
#include "snmp_agent/skin/FormConfirmYESNO.h"
#include "snmp_agent/skin/UCTitleBar.h"
#include "snmp_agent/skin/UCtrlQVNButton.h"
#include "tests/snmp_agent/SkinTest.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFocusEvent>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

using namespace marlowin;

namespace {

// A pixel differs when one channel is off by more than this; a picture
// matches while at most MaxDifferingShare of its pixels differ.
constexpr int ChannelTolerance = 40;
constexpr double MaxDifferingShare = 0.005;

class ScreenshotTest : public SkinTest {
protected:
    void SetUp() override
    {
        SkinTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under tests/support/run_under_xvfb";
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication::setPalette(QApplication::style()->standardPalette());
        useMetricCompatibleFonts();
        // The fonts the controls name must be the ones the references were
        // made with (scripts/setup installs them).
        ASSERT_EQ(QFontInfo(QFont("Arial")).family(), "Liberation Sans");
        ASSERT_EQ(QFontInfo(QFont("Verdana")).family(), "DejaVu Sans");
        QApplication::setFont(QFont("Arial", 9));
        QDir().mkpath(SKIN_SCREENSHOT_DIR);
    }

    // The window as the X server shows it, once two captures in a row agree.
    static QImage capture(QWidget *window)
    {
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_EQ(window->devicePixelRatioF(), 1.0);
        QImage last;
        const QDeadlineTimer patience(10000);
        while (!patience.hasExpired()) {
            QTest::qWait(50);
            const QImage shot =
                window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
            if (!shot.isNull() && shot == last)
                return shot;
            last = shot;
        }
        return last;
    }

    // Saves the capture in the build folder and compares it with the reference.
    static void expectLooksLikeReference(const QImage &shot, const QString &name)
    {
        const QString saved = QStringLiteral(SKIN_SCREENSHOT_DIR "/") + name + ".png";
        ASSERT_TRUE(shot.save(saved));
        const QImage reference(QStringLiteral(SKIN_REFERENCE_DIR "/") + name + ".png");
        ASSERT_FALSE(reference.isNull()) << "no reference picture for " << name.toStdString() << "; the capture is "
                                         << saved.toStdString();
        ASSERT_EQ(shot.size(), reference.size()) << name.toStdString();
        const QImage expected = reference.convertToFormat(QImage::Format_RGB32);
        QImage diff(shot.size(), QImage::Format_RGB32);
        diff.fill(Qt::white);
        qsizetype differing = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb a = shot.pixel(x, y), b = expected.pixel(x, y);
                const int delta = std::max(
                    {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                if (delta > ChannelTolerance) {
                    ++differing;
                    diff.setPixel(x, y, qRgb(255, 0, 0));
                }
            }
        const qsizetype allowed = qsizetype(MaxDifferingShare * shot.width() * shot.height());
        if (differing > allowed)
            diff.save(QStringLiteral(SKIN_SCREENSHOT_DIR "/") + name + "-diff.png");
        EXPECT_LE(differing, allowed) << name.toStdString() << ": " << differing << " pixels differ; see "
                                      << saved.toStdString();
    }

    // A frameless host window at a fixed place.
    static void place(QWidget &host, QSize size)
    {
        host.setWindowFlag(Qt::FramelessWindowHint);
        host.setGeometry(QRect(QPoint(40, 40), size));
        host.setAutoFillBackground(true);
    }
};

} // namespace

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
    QFocusEvent focus(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(buttons[2], &focus);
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
    for (qint16 style = 0; style < UCtrlQVNButton::StyleCount; ++style) {
        auto *button = new UCtrlQVNButton(&host);
        button->RefreshButton(style,
                              style == 1       ? "I/O ..>"
                                  : style == 6 ? "Apply"
                                  : style == 0 ? "OK"
                                               : "",
                              true, QColor());
        button->move(left, 10);
        left += button->width() + 6;
    }
    expectLooksLikeReference(capture(&host), "button_styles");
}

TEST_F(ScreenshotTest, ConfirmationDialog)
{
    ConfirmTitle = QStringLiteral("  Close");
    ConfirmMessage = QStringLiteral("Closing SNMP Agent Setup.\r\n"
                                    "[ YES ]  : Stop the servcie and close the application.\r\n"
                                    "[ NO ]  : Keep the service running and hide application in system tray.");
    FormConfirmYESNO dialog;
    dialog.move(40, 40);
    expectLooksLikeReference(capture(&dialog), "confirm_dialog");
}
