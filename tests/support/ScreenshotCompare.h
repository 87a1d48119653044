#pragma once

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

class QWidget;

// Screenshots of windows on the X server of support/run_under_xvfb, compared
// with committed reference pictures. The test pins style, palette, fonts and
// every text that varies between machines, so that a difference is a broken
// face or layout; a small tolerance absorbs anti-aliasing noise.
namespace corvantis::testsupport {

// A pixel differs when one channel is off by more than this; a picture
// matches while at most ScreenshotMaxDifferingShare of its pixels differ.
constexpr int ScreenshotChannelTolerance = 40;
constexpr double ScreenshotMaxDifferingShare = 0.005;

// Fusion style with its own palette, so that no desktop theme shows through;
// fails when the test does not run on an X server.
testing::AssertionResult pinScreenshotLook();

// The window as the X server shows it, once two captures in a row agree and
// have the window's size.
QImage captureWindow(QWidget *window);

// Compares captures with the pictures of one folder and saves each capture
// (and, for a mismatch, a picture of the differing pixels in red) in another,
// from where a new or changed reference is copied by hand.
class ScreenshotCompare {
public:
    ScreenshotCompare(const QString &referenceFolder, const QString &captureFolder);

    testing::AssertionResult looksLikeReference(const QImage &shot, const QString &name) const;

private:
    QString m_referenceFolder;
    QString m_captureFolder;
};

} // namespace corvantis::testsupport
