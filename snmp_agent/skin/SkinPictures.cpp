/*
 * Finds and loads the pictures and cursors of the skinned controls and sets up their fonts.
 * Picture paths start from the program folder or its override. A file that cannot be read is
 * logged and answered with a null pixmap or a standard cursor, so callers need no error path of
 * their own.
 */
#include "snmp_agent/skin/SkinPictures.h"

#include "snmp_agent/skin/SkinLogging.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <cmath>

namespace marlowin {

namespace {
// A local static is built at first use, so it is ready whatever the order of static
// initialisation.
QString &programFolderOverride()
{
    static QString folder;
    return folder;
}
} // namespace

QString skinProgramFolder()
{
    // Setting an empty folder therefore brings back the program's own, which Qt knows only once
    // the application object exists.
    const QString &folder = programFolderOverride();
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

void setSkinProgramFolder(const QString &folder) { programFolderOverride() = folder; }

QString skinImageFolder() { return skinProgramFolder() + QStringLiteral("/Img"); }

QString skinPictureFile(const QString &path)
{
    // The suffix matches in any case: "a.WMF" becomes "a.png".
    if (path.endsWith(QLatin1String(".wmf"), Qt::CaseInsensitive))
        return path.chopped(4) + QStringLiteral(".png");
    return path;
}

QPixmap loadSkinPicture(const QString &path)
{
    const QString file = skinPictureFile(path);
    QImageReader reader(file);
    // A picture whose name and content disagree still loads, as Windows did.
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        qCWarning(lcSkin) << "picture" << file << "cannot be read:" << reader.errorString();
        return {};
    }
    return QPixmap::fromImage(image);
}

QCursor loadSkinHandCursor(const QString &path)
{
    QFile in(path);
    QByteArray bytes;
    if (in.open(QIODevice::ReadOnly))
        bytes = in.readAll();
    QImage image;
    image.loadFromData(bytes, "ICO");
    // A cursor file is an icon directory of type 2 whose first entry holds
    // the hot spot where an icon keeps its planes and bit count.
    constexpr int EntryOffset = 6;
    // The directory header takes 6 bytes and its first entry 16, so at least 22 are needed. The
    // size is tested before the type at offset 2 is read, which keeps that read inside the data.
    if (image.isNull() || bytes.size() < EntryOffset + 16 || qFromLittleEndian<quint16>(bytes.constData() + 2) != 2) {
        qCWarning(lcSkin) << "cursor" << path << "cannot be read; using the pointing hand";
        return QCursor(Qt::PointingHandCursor);
    }
    // The hot spot lies at bytes 10 and 12 of the file, in pixels from the picture's top left
    // corner.
    const int hotX = qFromLittleEndian<quint16>(bytes.constData() + EntryOffset + 4);
    const int hotY = qFromLittleEndian<quint16>(bytes.constData() + EntryOffset + 6);
    return QCursor(QPixmap::fromImage(image), hotX, hotY);
}

void useMetricCompatibleFonts()
{
    // The initialiser of a static runs once, however many controls call this.
    static const bool done = [] {
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"));
        QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
        return true;
    }();
    Q_UNUSED(done);
}

QFont fixedPitchFont(double pointSize)
{
    useMetricCompatibleFonts();
    QFont font(QStringLiteral("Courier New"));
    font.setPointSizeF(pointSize);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

// For example, 9.75 gives 10, while the halves 8.5 and 9.5 give 8 and 10.
qint16 wholePointSize(double pointSize)
{
    // The default rounding mode rounds a half to the even neighbour.
    return static_cast<qint16>(std::nearbyint(pointSize));
}

} // namespace marlowin
