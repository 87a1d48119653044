// Screenshots of the wizard's pages on a real X server, compared with the
// committed reference pictures; every text that varies (detection, folders,
// the proposed password) is set by the test.

#include "tests/installer/WizardFixture.h"
#include "tests/support/ScreenshotCompare.h"

#include <QApplication>
#include <QFontInfo>

using namespace corvantis;

namespace {

class WizardScreens : public WizardTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::pinScreenshotLook());
        ASSERT_EQ(QFontInfo(QFont("Arial")).family(), "Liberation Sans") << "fonts-liberation is missing";
        qputenv("CORVANTIS_DB_HOST", "127.0.0.1");
        qputenv("CORVANTIS_DB_PORT", "1");
        WizardTest::SetUp();
    }

    QImage capture() { return testsupport::captureWindow(wizard); }

    void expectLooksLikeReference(const QImage &shot, const QString &name)
    {
        static const testsupport::ScreenshotCompare references(QStringLiteral(WIZARD_REFERENCE_DIR),
                                                               QStringLiteral(WIZARD_SCREENSHOT_DIR));
        EXPECT_TRUE(references.looksLikeReference(shot, name));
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
