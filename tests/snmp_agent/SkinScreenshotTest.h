#pragma once

#include "snmp_agent/skin/SkinPictures.h"
#include "tests/snmp_agent/SkinTest.h"
#include "tests/support/ScreenshotCompare.h"

#include <QApplication>
#include <QFontInfo>

// Screenshots of the agent's skinned windows on the X server of
// run_under_xvfb: the fonts the controls name must be the ones the reference
// pictures were made with (scripts/setup installs them).
class ScreenshotTest : public SkinTest {
protected:
    void SetUp() override
    {
        SkinTest::SetUp();
        ASSERT_TRUE(corvantis::testsupport::pinScreenshotLook());
        marlowin::useMetricCompatibleFonts();
        ASSERT_EQ(QFontInfo(QFont("Arial")).family(), "Liberation Sans");
        ASSERT_EQ(QFontInfo(QFont("Verdana")).family(), "DejaVu Sans");
        ASSERT_EQ(QFontInfo(marlowin::fixedPitchFont(9)).family(), "Liberation Mono");
        QApplication::setFont(QFont("Arial", 9));
    }

    static QImage capture(QWidget *window) { return corvantis::testsupport::captureWindow(window); }

    static void expectLooksLikeReference(const QImage &shot, const QString &name)
    {
        static const corvantis::testsupport::ScreenshotCompare references(QStringLiteral(SKIN_REFERENCE_DIR),
                                                                          QStringLiteral(SKIN_SCREENSHOT_DIR));
        EXPECT_TRUE(references.looksLikeReference(shot, name));
    }

    // A frameless host window at a fixed place.
    static void place(QWidget &host, QSize size)
    {
        host.setWindowFlag(Qt::FramelessWindowHint);
        host.setGeometry(QRect(QPoint(40, 40), size));
        host.setAutoFillBackground(true);
    }
};
