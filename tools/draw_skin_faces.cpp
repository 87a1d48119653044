// Draws the agent's skin pictures into an Img folder: the title bar's close
// faces, the button faces of styles 0 to 7 with the hand cursor, and the two
// 17 x 17 state pictures. The pictures under snmp_agent/skin/Img/ were made
// with it:  draw_skin_faces snmp_agent/skin/Img

#include "snmp_agent/skin/SkinLook.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

#include <cstdio>

namespace look = marlowin::skinlook;

namespace {

// Focused has no branch of its own in fillShade, where it takes the Normal gradient, nor in
// edgeOf, where it shares the accent edge with Pressed. A new state would fall into those same
// default branches, so check both.
enum class Face { Normal, Disabled, Focused, Pressed };
enum class Glyph { None, Close, Minimize, Refresh };

const QColor WindowGrey(0xef, 0xef, 0xef);

// Sets only the painter's brush; the caller draws the shape afterwards. The gradient is laid out
// in the coordinates of `area`, so the shape has to be drawn over that same area or its shade
// shifts.
void fillShade(QPainter &painter, const QRectF &area, Face face)
{
    QLinearGradient shade(area.topLeft(), area.bottomLeft());
    switch (face) {
    case Face::Disabled:
        painter.setBrush(look::GreyFill);
        return;
    // Dark at the top and lighter below, the reverse of the raised look in the default branch, so
    // the face seems pushed in.
    case Face::Pressed:
        shade.setColorAt(0, look::Deep);
        shade.setColorAt(1, look::Mid);
        break;
    default:
        shade.setColorAt(0, look::Light);
        shade.setColorAt(0.6, look::Mid);
        shade.setColorAt(1, look::Deep);
        break;
    }
    painter.setBrush(shade);
}

QColor edgeOf(Face face)
{
    switch (face) {
    case Face::Disabled:
        return look::GreyEdge;
    case Face::Normal:
        return look::Edge;
    default:
        return look::Accent;
    }
}

// Replaces the painter's pen and brush and does not restore them, so the faces call it last.
// Offsets are in pixels from the centre of `area` and do not scale with it.
void drawGlyph(QPainter &painter, const QRectF &area, Glyph glyph, Face face)
{
    const QColor ink = face == Face::Disabled ? look::GreyInk : look::Ink;
    painter.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // A pressed face moves its glyph half a pixel right and down along with the reversed shade.
    const QPointF c = area.center() + (face == Face::Pressed ? QPointF(0.5, 0.5) : QPointF());
    switch (glyph) {
    case Glyph::Close:
        painter.drawLine(c + QPointF(-3.5, -3.5), c + QPointF(3.5, 3.5));
        painter.drawLine(c + QPointF(-3.5, 3.5), c + QPointF(3.5, -3.5));
        break;
    case Glyph::Minimize:
        painter.drawLine(c + QPointF(-4, 3.5), c + QPointF(4, 3.5));
        break;
    case Glyph::Refresh: {
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc runs from 60 to 340 degrees and leaves an 80 degree gap; the arrow head sits at its
        // 60 degree end.
        painter.drawArc(QRectF(c.x() - 4, c.y() - 4, 8, 8), 60 * 16, 280 * 16);
        QPainterPath head;
        head.moveTo(c + QPointF(2.2, -6));
        head.lineTo(c + QPointF(4.6, -3.2));
        head.lineTo(c + QPointF(1.2, -2.2));
        painter.setBrush(ink);
        painter.setPen(Qt::NoPen);
        painter.drawPath(head);
        break;
    }
    case Glyph::None:
        break;
    }
}

// A button face: a rounded body whose corners are the control's transparent
// colour, so that the button takes the body's outline.
QImage buttonFace(QSize size, Face face, Glyph glyph)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(WindowGrey);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel pen on pixel centres, so straight edges fill one
    // whole pixel row or column instead of blurring over two.
    const QRectF body = QRectF(image.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(body, 3, 3);
    fillShade(painter, body, face);
    painter.setPen(QPen(edgeOf(face), 1));
    painter.drawPath(outline);
    if (face == Face::Focused) {
        painter.setPen(QPen(look::Light, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(body.adjusted(1, 1, -1, -1), 2, 2);
    }
    drawGlyph(painter, body, glyph, face);
    // The mask goes in after painting, pixel by pixel, because antialiasing would blend it with
    // its neighbours and a blended pixel no longer equals the transparent colour.
    painter.end();
    QPainterPath inside;
    inside.addRoundedRect(QRectF(image.rect()), 3, 3);
    // Tests pixel centres against the full rectangle with radius 3. At the top left, pixel (0,0)
    // lies about 3.54 from the arc's centre (3,3) and is masked, while (1,0) lies about 2.92 away
    // and stays, so each corner loses one pixel.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!inside.contains(QPointF(x + 0.5, y + 0.5)))
                image.setPixelColor(x, y, look::FaceMask);
    return image;
}

// The title bar's close face: no transparent colour, its corners show the
// bar's own shade.
QImage titleCloseFace(Face face)
{
    QImage image(19, 20, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), look::titleBarShade(image.height()));
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline covers pixels 2 to 16 both ways, which leaves the bar's shade two pixels wide at
    // the left, right and top and three at the bottom.
    const QRectF body = QRectF(2.5, 2.5, 14, 14);
    fillShade(painter, body, face);
    painter.setPen(QPen(edgeOf(face), 1));
    painter.drawRoundedRect(body, 3, 3);
    drawGlyph(painter, body, Glyph::Close, face);
    return image;
}

// Draws a tick on the good colour or a cross on the bad one. The disc is blended into the window
// grey, so the picture suits only a background of that colour.
QImage stateIcon(bool good)
{
    QImage image(17, 17, QImage::Format_RGB32);
    image.fill(WindowGrey);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(good ? look::Good.darker(130) : look::Bad.darker(130), 1));
    painter.setBrush(good ? look::Good : look::Bad);
    painter.drawEllipse(QRectF(1, 1, 15, 15));
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (good) {
        painter.drawPolyline(QPolygonF({QPointF(5, 8.8), QPointF(7.6, 11.4), QPointF(12, 6)}));
    } else {
        painter.drawLine(QPointF(6, 6), QPointF(11, 11));
        painter.drawLine(QPointF(6, 11), QPointF(11, 6));
    }
    return image;
}

// The warning face of style 7, on white, which the button leaves transparent.
QImage warningFace()
{
    QImage image(24, 22, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Antialiasing stays off here: the white around the triangle must remain exact to be left
    // transparent, and the picture keeps to three colours at most, well within gifFile's limit.
    QPainter painter(&image);
    QPolygon triangle({QPoint(12, 1), QPoint(23, 20), QPoint(0, 20)});
    painter.setPen(look::Ink);
    painter.setBrush(look::Warning);
    painter.drawPolygon(triangle);
    painter.fillRect(QRect(11, 7, 2, 8), look::Ink);
    painter.fillRect(QRect(11, 16, 2, 2), look::Ink);
    return image;
}

QImage handCursor()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath hand;
    hand.addRoundedRect(QRectF(9.5, 0.5, 5, 17), 2.5, 2.5); // the pointing finger
    hand.addRoundedRect(QRectF(14.5, 8.5, 4, 10), 2, 2);
    hand.addRoundedRect(QRectF(18.5, 9.5, 4, 9), 2, 2);
    hand.addRoundedRect(QRectF(22.5, 10.5, 4, 9), 2, 2);
    hand.addRoundedRect(QRectF(4.5, 13.5, 6, 5), 2.5, 2.5); // the thumb
    hand.addRoundedRect(QRectF(7.5, 14.5, 19, 13), 4, 4); // the palm
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    // Merging the overlapping parts first leaves one outer outline; otherwise the pen would also
    // trace the edges where fingers and palm overlap.
    painter.drawPath(hand.simplified());
    return image;
}

// Creates missing parent folders first. A short write counts as a failure, just as a failed open
// does.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool savePicture(const QImage &image, const QString &path, const char *format)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path, format)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Callers name T explicitly, since it alone decides how many bytes the field takes. The bytes are
// little-endian on any host, as both the cursor and GIF formats require.
template<typename T>
void put(QByteArray &bytes, T value)
{
    char raw[sizeof(T)];
    qToLittleEndian(value, raw);
    bytes.append(raw, sizeof(T));
}

// A Windows cursor file: one 32-bit entry with its hot spot and AND mask.
QByteArray curFile(const QImage &cursor, int hotX, int hotY)
{
    const QImage image = cursor.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    const int maskStride = ((w + 31) / 32) * 4;
    QByteArray dib;
    put<quint32>(dib, 40);
    put<qint32>(dib, w);
    // The height field counts the colour rows and the mask rows together, hence twice the
    // picture's height.
    put<qint32>(dib, 2 * h);
    put<quint16>(dib, 1);
    put<quint16>(dib, 32);
    put<quint32>(dib, 0);
    // For the 32 x 32 hand, maskStride is 4, so this is 4096 bytes of colour plus 128 of mask.
    put<quint32>(dib, quint32(w * h * 4 + maskStride * h));
    for (int i = 0; i < 4; ++i)
        put<qint32>(dib, 0);
    // Rows go bottom to top, as the bitmap format expects. A little-endian ARGB value comes out as
    // blue, green, red, alpha.
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x)
            put<quint32>(dib, image.pixel(x, y));
    // A set mask bit leaves the screen showing. Only fully transparent pixels get one; partly
    // transparent edge pixels rely on their alpha. The leftmost pixel is the highest bit of its
    // byte.
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < w; ++x)
            if (qAlpha(image.pixel(x, y)) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        dib.append(row);
    }
    QByteArray file;
    put<quint16>(file, 0);
    put<quint16>(file, 2);
    put<quint16>(file, 1);
    // Width and height have one byte each, so 256 would be stored as 0, which the format reads as
    // 256; larger pictures do not fit.
    file.append(char(w));
    file.append(char(h));
    file.append('\0');
    file.append('\0');
    put<quint16>(file, quint16(hotX));
    put<quint16>(file, quint16(hotY));
    put<quint32>(file, quint32(dib.size()));
    // The picture data starts right after the 6-byte file header and this single 16-byte entry.
    put<quint32>(file, 22);
    return file + dib;
}

// A GIF of at most 256 colours. Qt reads GIF but does not write it; the
// codes go out at a fixed 9-bit width with a clear code often enough that
// the table never grows past it.
QByteArray gifFile(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    // Colours are numbered in order of first appearance, and that number is both the palette
    // position and the code written for the pixel.
    QList<QRgb> colours;
    QHash<QRgb, int> index;
    QList<int> pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb rgb = image.pixel(x, y) | 0xff000000u;
            if (!index.contains(rgb)) {
                index.insert(rgb, int(colours.size()));
                colours.append(rgb);
            }
            pixels.append(index.value(rgb));
        }
    // An empty result means too many colours; nothing is reduced or dithered.
    if (colours.size() > 256)
        return {};
    QByteArray file("GIF89a");
    put<quint16>(file, quint16(image.width()));
    put<quint16>(file, quint16(image.height()));
    file.append(char(0xf7)); // global table of 256 entries
    file.append('\0');
    file.append('\0');
    // The header promises 256 entries, so unused ones are filled with black.
    for (int i = 0; i < 256; ++i) {
        const QRgb rgb = i < colours.size() ? colours[i] : 0;
        file.append(char(qRed(rgb)));
        file.append(char(qGreen(rgb)));
        file.append(char(qBlue(rgb)));
    }
    file.append(',');
    put<quint16>(file, 0);
    put<quint16>(file, 0);
    put<quint16>(file, quint16(image.width()));
    put<quint16>(file, quint16(image.height()));
    file.append('\0');
    file.append(char(8));
    QByteArray codes;
    quint32 bits = 0;
    int bitCount = 0;
    // Packs codes lowest bit first. At most 7 bits wait between calls, so 16 are held at most. The
    // first Clear (256) writes byte 00 and keeps a single 1 bit; a following code 0 then completes
    // byte 01.
    auto emitCode = [&](int code) {
        bits |= quint32(code) << bitCount;
        bitCount += 9;
        while (bitCount >= 8) {
            codes.append(char(bits & 0xff));
            bits >>= 8;
            bitCount -= 8;
        }
    };
    constexpr int Clear = 256, End = 257;
    for (int i = 0; i < pixels.size(); ++i) {
        // A decoder adds one table entry for each code after the first since a clear. 250 pixels
        // fill entries 258 to 506, short of the 512 at which codes would widen to 10 bits. Raising
        // 250 much further would garble the picture.
        if (i % 250 == 0)
            emitCode(Clear);
        emitCode(pixels[i]);
    }
    emitCode(End);
    if (bitCount > 0)
        codes.append(char(bits & 0xff));
    // Data goes out in blocks of at most 255 bytes, each led by its length. The 24 x 22 warning
    // face gives 528 pixels, 3 clears and an end code: 532 codes, 599 bytes, in blocks of 255, 255
    // and 89.
    for (int at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        file.append(char(block.size()));
        file.append(block);
    }
    // A block of length zero ends the picture data; the semicolon ends the file.
    file.append('\0');
    file.append(';');
    return file;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_skin_faces IMG_FOLDER\n");
        return 2;
    }
    const QString img = QString::fromLocal8Bit(argv[1]);
    // Results are gathered with &=, which does not short-circuit, so one failed file is reported
    // and the rest are still written.
    bool ok = true;
    // The suffixes become part of the file names: style S3 focused is
    // ButtonFace/S3/BuClose20x21mc.png.
    const QList<std::pair<Face, QString>> states = {
        {Face::Normal, "n"}, {Face::Disabled, "d"}, {Face::Focused, "mc"}, {Face::Pressed, "mds"}};
    struct Style {
        QString folder, base;
        QSize size;
        Glyph glyph;
    };
    const QList<Style> styles = {
        {"S0", "Button73x21", {73, 21}, Glyph::None},     {"S1", "Button97x21", {97, 21}, Glyph::None},
        {"S2", "Button20x20", {20, 20}, Glyph::None},     {"S3", "BuClose20x21", {20, 21}, Glyph::Close},
        {"S4", "BuMini20x21", {20, 21}, Glyph::Minimize}, {"S5", "BuRefresh20x21", {20, 21}, Glyph::Refresh},
        {"S6", "Button60x21", {60, 21}, Glyph::None},
    };
    for (const Style &style : styles)
        for (const auto &[face, suffix] : states)
            ok &= savePicture(buttonFace(style.size, face, style.glyph),
                              img + "/ButtonFace/" + style.folder + "/" + style.base + suffix + ".png", "PNG");
    ok &= writeFile(img + "/ButtonFace/S7/ButtonWarning.gif", gifFile(warningFace()));
    // The hot spot (12, 1) is the tip of the pointing finger, which handCursor centres on x = 12;
    // move both together.
    ok &= writeFile(img + "/ButtonFace/HandPoint.cur", curFile(handCursor(), 12, 1));
    for (const auto &[face, suffix] : states)
        if (face != Face::Focused)
            ok &= savePicture(titleCloseFace(face), img + "/TitleBar/BuClose20x21" + suffix + ".png", "PNG");
    ok &= savePicture(stateIcon(true), img + "/IconV17x17.bmp", "BMP");
    ok &= savePicture(stateIcon(false), img + "/IconX17x17.bmp", "BMP");
    return ok ? 0 : 1;
}
