/*
 * Pins the widget look, captures a window from the X server and compares the picture with a stored
 * one. pinScreenshotLook belongs before the first capture, and the result of captureWindow is what
 * looksLikeReference takes. The two tolerances of the header apply in turn: one to each pixel, the
 * other to the share of pixels that failed the first.
 */
#include "tests/support/ScreenshotCompare.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace corvantis::testsupport {

testing::AssertionResult pinScreenshotLook()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return testing::AssertionFailure() << "run under tests/support/run_under_xvfb (the platform is "
                                           << QGuiApplication::platformName().toStdString() << ")";
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Must follow setStyle, since the palette is read from the style just set.
    QApplication::setPalette(QApplication::style()->standardPalette());
    return testing::AssertionSuccess();
}

QImage captureWindow(QWidget *window)
{
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    // The size check below compares the shot's device pixels with the window's logical size, and
    // these agree only at a ratio of 1.
    EXPECT_EQ(window->devicePixelRatioF(), 1.0);
    QImage last;
    // Two equal captures in a row count as settled; last starts out null, so the first shot cannot
    // match. After ten seconds the latest shot is returned even if the window is still changing,
    // and it may be null, which looksLikeReference reports.
    const QDeadlineTimer patience(10000);
    while (!patience.hasExpired()) {
        QTest::qWait(50);
        const QImage shot =
            window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        if (!shot.isNull() && shot == last && shot.size() == window->size())
            return shot;
        last = shot;
    }
    return last;
}

ScreenshotCompare::ScreenshotCompare(const QString &referenceFolder, const QString &captureFolder)
    : m_referenceFolder(referenceFolder)
    , m_captureFolder(captureFolder)
{
    QDir().mkpath(m_captureFolder);
}

testing::AssertionResult ScreenshotCompare::looksLikeReference(const QImage &shot, const QString &name) const
{
    const std::string what = name.toStdString();
    const QString saved = m_captureFolder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (shot.isNull())
        return testing::AssertionFailure() << what << ": nothing was captured";
    // Saved before the reference is loaded, so that a missing or outdated reference still leaves a
    // capture to copy.
    if (!shot.save(saved))
        return testing::AssertionFailure() << what << ": the capture cannot be saved as " << saved.toStdString();
    const QImage reference(m_referenceFolder + QLatin1Char('/') + name + QStringLiteral(".png"));
    if (reference.isNull())
        return testing::AssertionFailure()
            << "no reference picture for " << what << "; the capture is " << saved.toStdString();
    // Also guards the pixel loop, which reads both pictures with the capture's width and height.
    if (shot.size() != reference.size())
        return testing::AssertionFailure()
            << what << ": the capture is " << shot.width() << "x" << shot.height() << ", the reference "
            << reference.width() << "x" << reference.height() << "; see " << saved.toStdString();

    const QImage captured = shot.convertToFormat(QImage::Format_RGB32);
    const QImage expected = reference.convertToFormat(QImage::Format_RGB32);
    QImage diff(captured.size(), QImage::Format_RGB32);
    diff.fill(Qt::white);
    qint64 differing = 0;
    for (int y = 0; y < captured.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(captured.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
        for (int x = 0; x < captured.width(); ++x) {
            // The largest channel difference decides: red 100 against 141 gives 41 and counts,
            // against 140 it gives 40 and does not.
            const int delta = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                        std::abs(qBlue(a[x]) - qBlue(b[x]))});
            if (delta > ScreenshotChannelTolerance) {
                ++differing;
                diff.setPixel(x, y, qRgb(255, 0, 0));
            }
        }
    }
    const double share = double(differing) / (double(captured.width()) * captured.height());
    // An 800x600 picture has 480000 pixels, so up to 2400 may differ; the diff picture is written
    // only beyond that.
    if (share <= ScreenshotMaxDifferingShare)
        return testing::AssertionSuccess();
    const QString diffPath = m_captureFolder + QLatin1Char('/') + name + QStringLiteral("-diff.png");
    diff.save(diffPath);
    return testing::AssertionFailure() << what << ": " << differing << " pixels differ; see " << saved.toStdString()
                                       << " and " << diffPath.toStdString();
}

} // namespace corvantis::testsupport
