/*
 * Passes whole text files to and from the platform layer, joining the lines again on reading.
 */
#include "device_link/mGStxt.h"

#include "platform/TextFile.h"

namespace corvantis {

QString toGetTXT(const QString &path)
{
    QStringList lines;
    if (!platform::readTextLines(path, &lines))
        return {};
    QString text;
    // Lines "a" and "b" give six characters; no lines give the empty text, just as a failed read
    // does.
    for (const QString &line : lines)
        text += line + QLatin1String("\r\n");
    return text;
}

bool toSetTXT(const QString &path, const QString &text) { return platform::writeTextFile(path, text); }

bool toSetTXTLines(const QString &path, const QStringList &lines, bool append, QString *error)
{
    return platform::writeTextLines(path, lines, append, error);
}

} // namespace corvantis
