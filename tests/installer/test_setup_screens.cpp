// Screenshots of the wizard's pages on a real X server, compared with the
// committed reference pictures. Style, palette, fonts, pixel ratio and every
// text that varies (detection, folders, the proposed password) are set by
// the test, so a difference is a broken page; a small tolerance absorbs
// anti-aliasing noise.

#include "tests/installer/WizardFixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFontInfo>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

using namespace corvantis;

namespace {

// A pixel differs when one channel is off by more than this; a picture
// matches while at most kMaxDifferingShare of its pixels differ.
constexpr int kChannelTolerance = 40;
constexpr double kMaxDifferingShare = 0.005;

class WizardScreens : public WizardTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under tests/support/run_under_xvfb";
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication::setPalette(QApplication::style()->standardPalette());
        ASSERT_EQ(QFontInfo(QFont("Arial")).family(), "Liberation Sans") << "fonts-liberation is missing";
        qputenv("CORVANTIS_DB_HOST", "127.0.0.1");
        qputenv("CORVANTIS_DB_PORT", "1");
        QDir().mkpath(WIZARD_SCREENSHOT_DIR);
        WizardTest::SetUp();
    }

    // The window as the X server shows it, once two captures in a row agree.
    QImage capture()
    {
        wizard->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard));
        EXPECT_EQ(wizard->devicePixelRatioF(), 1.0);
        QImage last;
        const QDeadlineTimer patience(10000);
        while (!patience.hasExpired()) {
            QTest::qWait(50);
            const QImage shot =
                wizard->screen()->grabWindow(wizard->winId()).toImage().convertToFormat(QImage::Format_RGB32);
            if (!shot.isNull() && shot == last && shot.size() == wizard->size())
                return shot;
            last = shot;
        }
        return last;
    }

    // Saves the capture in the build folder and compares it with the reference.
    void expectLooksLikeReference(const QImage &shot, const QString &name)
    {
        const QString saved = QStringLiteral(WIZARD_SCREENSHOT_DIR "/") + name + ".png";
        ASSERT_TRUE(shot.save(saved));
        const QImage reference(QStringLiteral(WIZARD_REFERENCE_DIR "/") + name + ".png");
        ASSERT_FALSE(reference.isNull()) << "no reference picture for " << name.toStdString() << "; the capture is "
                                         << saved.toStdString();
        ASSERT_EQ(shot.size(), reference.size()) << name.toStdString();
        const QImage expected = reference.convertToFormat(QImage::Format_RGB32);
        qint64 differing = 0;
        for (int y = 0; y < shot.height(); ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
            for (int x = 0; x < shot.width(); ++x) {
                if (qAbs(qRed(a[x]) - qRed(b[x])) > kChannelTolerance ||
                    qAbs(qGreen(a[x]) - qGreen(b[x])) > kChannelTolerance ||
                    qAbs(qBlue(a[x]) - qBlue(b[x])) > kChannelTolerance)
                    ++differing;
            }
        }
        const double share = double(differing) / (double(shot.width()) * shot.height());
        EXPECT_LE(share, kMaxDifferingShare) << name.toStdString() << ": " << differing << " pixels differ; see "
                                             << saved.toStdString();
    }
};

TEST_F(WizardScreens, Welcome) { expectLooksLikeReference(capture(), "welcome"); }

TEST_F(WizardScreens, ComponentsNothingFound)
{
    machine->findAll(false);
    click("cmd_Next");
    expectLooksLikeReference(capture(), "components_new");
}

TEST_F(WizardScreens, ComponentsAllFound)
{
    machine->findAll(true);
    click("cmd_Next");
    expectLooksLikeReference(capture(), "components_existing");
}

TEST_F(WizardScreens, Processing)
{
    // The processing page shows while the install sequence runs; a rejected
    // port stops it with a message, at which moment the page is captured.
    machine->findAll(false);
    click("cmd_Next");
    box("txt_A2")->setText("0");
    QImage shot;
    wizard->setMessageSink([&](QWidget *, const QString &, QMessageBox::Icon) { shot = capture(); });
    click("cmd_Install");
    expectLooksLikeReference(shot, "processing");
}

TEST_F(WizardScreens, Failure)
{
    machine->findAll(true);
    click("cmd_Next");
    click("cmd_Install");
    ASSERT_EQ(page(), "fam_A3");
    expectLooksLikeReference(capture(), "failure");
}

} // namespace
