/*
 * Reads and writes whole Latin-1 text files through byte arrays held in memory. Reading loads all
 * bytes, then splits them into lines. Writing joins the lines first, then replaces the file
 * through a temporary one or appends to it directly. Failures come back as false.
 */
#include "platform/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {

namespace {

QByteArray linesWithCrLf(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines) {
        bytes += line.toLatin1();
        bytes += "\r\n";
    }
    return bytes;
}

// Returns false in every case, so a caller can record the reason and fail in one statement.
bool failed(const QFileDevice &file, QString *error)
{
    if (error)
        *error = file.errorString();
    return false;
}

bool replaceFile(const QString &path, const QByteArray &bytes, QString *error = nullptr)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return failed(out, error);
    if (out.write(bytes) != bytes.size()) {
        // The reason is read first, because cancelWriting sets an error of its own.
        failed(out, error);
        out.cancelWriting();
        return false;
    }
    return out.commit() || failed(out, error);
}

} // namespace

bool readTextLines(const QString &path, QStringList *lines)
{
    lines->clear();
    QFile in(path);
    if (QFileInfo(path).isDir() || !in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    *lines = toTextLines(bytes);
    return true;
}

QStringList toTextLines(const QByteArray &bytes)
{
    QStringList lines;
    const QString text = QString::fromLatin1(bytes);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r'))
            ++end;
        lines.append(text.mid(start, end - start));
        // CR LF is one line end: in "a\r\nb" end moves from 1 to 2 and the next line starts at 3.
        // Without this step an empty line would appear between them.
        if (end < text.size() && text.at(end) == QLatin1Char('\r') && end + 1 < text.size()
            && text.at(end + 1) == QLatin1Char('\n')) {
            ++end;
        }
        start = end + 1;
    }
    return lines;
}

bool writeTextFile(const QString &path, const QString &text) { return replaceFile(path, text.toLatin1()); }

bool writeTextLines(const QString &path, const QStringList &lines, bool append, QString *error)
{
    const QByteArray bytes = linesWithCrLf(lines);
    if (!append)
        return replaceFile(path, bytes, error);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        return failed(out, error);
    const bool written = out.write(bytes) == bytes.size();
    // Closing flushes what is still buffered, so a failed write may show only in the error checked
    // afterwards.
    out.close();
    return (written && out.error() == QFileDevice::NoError) || failed(out, error);
}

} // namespace platform
