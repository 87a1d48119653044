#pragma once

#include <QCursor>
#include <QFont>
#include <QPixmap>
#include <QString>

// What the skinned controls share: the twip unit they lay themselves out in,
// the Img folder beside the agent program, and loading its pictures.

namespace marlowin {

// Always 15 twips to a logical pixel, whatever the screen's resolution.
constexpr int TwipsPerPixel = 15;

// Whole pixels of a twip length, rounded to the nearest pixel.
constexpr int pixelsFromTwips(int twips)
{
    return twips >= 0 ? (twips + TwipsPerPixel / 2) / TwipsPerPixel : -((-twips + TwipsPerPixel / 2) / TwipsPerPixel);
}
constexpr int twipsFromPixels(int pixels) { return pixels * TwipsPerPixel; }

// The folder whose "Img" the controls read: the agent program's folder unless
// another was set (tests and an installed copy elsewhere).
QString skinProgramFolder();
void setSkinProgramFolder(const QString &folder);
// skinProgramFolder() + "/Img"
QString skinImageFolder();

// The file a picture name stands for: a Windows metafile name (*.wmf) is
// looked up under the same base name as PNG; other names are kept.
QString skinPictureFile(const QString &path);

// The picture of a file, or a null pixmap (logged) when it is missing or
// unreadable: a control then shows without that picture.
QPixmap loadSkinPicture(const QString &path);

// The cursor of a Windows cursor file (.cur) with its own hot spot; Qt's
// pointing hand when the file is missing or unreadable (logged).
QCursor loadSkinHandCursor(const QString &path);

// Makes the fonts the controls name (Arial, Verdana, Courier New) resolve to
// Debian's metric-compatible fonts (Liberation Sans, DejaVu Sans, Liberation
// Mono), so that texts keep their width. Called by every control; idempotent.
void useMetricCompatibleFonts();

// The fixed-pitch font of the dump boxes (Courier New), any fixed-pitch font
// where that has no stand-in.
QFont fixedPitchFont(double pointSize);

// Round half to even, as a font's point size reads back as a whole number.
qint16 wholePointSize(double pointSize);

} // namespace marlowin
