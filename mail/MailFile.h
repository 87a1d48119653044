#pragma once

#include "platform/IniFile.h"

#include <QDateTime>
#include <QString>

#include <array>

namespace corvantis {

// One queued alarm mail as it is stored in the mail cache folder: an INI file
// with section "Mail" and its seven keys. Values are single-line texts; in
// Body the character 30 marks a paragraph break.
struct MailFile {
    QString EventTime;
    QString To;
    QString Cc;
    QString Bcc;
    QString Title;
    QString Body;
    QString Attachment;

    // The file name: the name head, the event time as "YYYYMMDDHHNNSS", the
    // three numbers in decimal without leading zeros, and ".ini".
    static QString fileName(const QString &head, const QDateTime &eventTime, const std::array<int, 3> &numbers);

    // The body as it is mailed: the event time, a blank line, then Body with
    // each character 30 turned into a blank line; every line ends with CR LF
    // except the last, to which the sender adds its own.
    QString sentBody() const;

    // True when any value holds a CR or LF: written into the INI file it would
    // start a new line there, cutting the value and adding a key of its own.
    bool hasLineBreak() const;

    // Writes the seven keys, in their order, into the file (created when
    // missing), replacing it once. False, and the file left as it was, when
    // a value cannot be written (a line break) or the file cannot be.
    bool write(const QString &path) const;
    // Replaces the value of To alone in the file, the rest kept as it
    // stands; false, and the file left as it was, when it cannot be written.
    static bool writeTo(const QString &path, const QString &to);
    // Reads the file: a missing key reads "0"; values are cut at 999
    // characters, Body at 9,999.
    static MailFile read(const QString &path);

    // The same two on a file's contents in memory.
    bool setIn(platform::IniFile &file) const;
    static MailFile from(const platform::IniFile &file);
};

} // namespace corvantis
