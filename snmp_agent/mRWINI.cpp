/*
 * Gives the agent its INI reads and writes, the layout of its debug-log lines and two path
 * helpers. The INI functions pass straight to the platform layer; WriteDebugLog stores a log line
 * as an ordinary key and value through WriteINI. Nothing is kept between calls.
 */
#include "snmp_agent/mRWINI.h"

#include "platform/IniFile.h"

#include <QFileInfo>
#include <QLocale>

namespace marlowin {

namespace {
// Zero and negative sizes both mean the default of 1000.
int bufferOf(qint16 size) { return size <= 0 ? 1000 : size; }
} // namespace

QString ReadINI(const QString &section, const QString &key, const QString &path, qint16 bufferSize)
{
    return platform::readIniString(path, section, key, QString(), bufferOf(bufferSize));
}

QString ReadINIDefault0(const QString &section, const QString &key, const QString &path, qint16 bufferSize)
{
    return platform::readIniString(path, section, key, QStringLiteral("0"), bufferOf(bufferSize));
}

int WriteINI(const QString &section, const QString &key, const QString &value, const QString &path)
{
    return platform::writeIniString(path, section, key, value) ? 1 : 0;
}

void DeleteINISection(const QString &section, const QString &path) { platform::deleteIniSection(path, section); }

// Surrounding blanks are allowed, so " 7 " gives 7. "12abc" and "40000" both give 0, the latter
// because it does not fit in 16 bits.
qint16 iniNumber16(const QString &value)
{
    bool ok = false;
    const qint16 n = value.trimmed().toShort(&ok);
    return ok ? n : 0;
}

QString debugLogKey(const QDateTime &when, qint32 lineNumber)
{
    // Month names in English whatever the machine's language, as the log
    // has always been read.
    return QLocale::c().toString(when, QStringLiteral("yyyy-MMM-dd HH:mm:ss")) + QStringLiteral("  ")
        + QStringLiteral("%1").arg(lineNumber, 4, 10, QLatin1Char('0'));
}

QString debugLogValue(const QString &objectName, const QString &procedure, double checkpoint)
{
    const QString point = QString::number(checkpoint);
    // The padding shrinks as the checkpoint grows, so the procedure text starts in the same
    // column: "2.1" gets three extra blanks and "10.25" one, and both prefixes are eight
    // characters long.
    QString value = point + QStringLiteral(") ") + QString(qMax(0, 6 - int(point.size())), QLatin1Char(' '));
    value += procedure.size() < 20 ? procedure.leftJustified(20) : procedure + QLatin1Char(' ');
    return value + objectName;
}

void WriteDebugLog(const QString &debugLogPath, const QDateTime &when, qint32 lineNumber, const QString &objectName,
                   const QString &procedure, double checkpoint)
{
    WriteINI(QStringLiteral("DEBUG"), debugLogKey(when, lineNumber), debugLogValue(objectName, procedure, checkpoint),
             debugLogPath);
}

QString FileNameOfPath(const QString &path)
{
    // The later of the two separators counts, so mixed paths work. Without one the result is -1,
    // and the cut at 0 returns the whole text.
    const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

bool FileOrFolderExists(const QString &path, bool alsoFolder)
{
    const QFileInfo info(path);
    if (info.isFile())
        return true;
    return alsoFolder && info.isDir();
}

} // namespace marlowin
