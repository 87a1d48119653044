#pragma once

#include <QChar>
#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The commands that the web front end writes into tb_Request.Input, and the
// keys of the tb_Process rows that track their device commands. Pure text
// work: the dispatcher and the handlers call these.
//
// One command: four characters the service does not read, the code "0x" and
// three digits (characters 5 to 9), then fields each introduced by the
// character 31; the command ends with the character 30. Field 0 is
// everything before the first 31, field 1 is read by no handler, fields 2
// onwards are the parameters.

namespace corvantis {

inline constexpr QChar RequestCommandEnd = QChar(30);
// Ends an Input: what follows it is never read.
inline constexpr QChar RequestInputEnd = QChar(29);
inline constexpr QChar RequestFieldSeparator = QChar(31);
// Joins a name and a value inside one parameter of the dongle settings.
inline constexpr QChar RequestNameValueSeparator = QChar(28);

// The commands of an Input in order: the text before each character 30.
// The Input ends at its first character 29; text after the last 30 is not a
// command and is dropped; two 30s in a row give an empty command, which
// names no code.
QStringList toSplitRequestInput(const QString &Input);

// Characters 5 to 9 of a command; empty when it is too short to hold them.
QString requestCommandCode(const QString &command);

// The codes of an Input's commands in order, for the log of a request that
// is dropped unfinished: nothing of the fields, which may hold passwords.
QStringList requestInputCodes(const QString &Input);

// The command as its handler receives it: with # " & ' ; and backslash
// removed and blanks trimmed at both ends, unless characters 5 to 9 of the
// unfiltered command name a code that keeps them (the backup path needs its
// backslashes). The code is read only after this, so a leading blank or a
// removed character in the first four shifts it.
QString toFilterRequestCommand(const QString &command, const std::function<bool(const QString &code)> &keepsAll);

// A filtered command and its fields.
class RequestCommand {
public:
    explicit RequestCommand(QString text);

    const QString &text() const { return m_text; }
    QString code() const { return requestCommandCode(m_text); }
    // Field n (0 = up to the first 31); empty when the command has fewer.
    QString field(int n) const { return m_fields.value(n); }
    qsizetype fieldCount() const { return m_fields.size(); }

private:
    QString m_text;
    QStringList m_fields;
};

// ---- Strict numbers ----

// A whole number written only with the decimal digits 0 to 9 (leading zeros
// allowed, no sign, no blanks, at most nine digits) that lies within
// [min, max]; nullopt for anything else, so a bad field changes nothing.
std::optional<int> toStrictNumber(const QString &text, int min, int max);

// The places a request field can name, with the bounds the front end uses.
enum class RequestPlace {
    Group, // PDU group 1 to 15
    Level, // PDU level 1 to 16
    Outlet, // outlet 1 to 24
    WebUser, // web user index 0 to 4
    Recipient, // mail recipient slot 1 to 10
};
// The number the field names, within the place's bounds; nullopt otherwise.
std::optional<int> toRequestPlace(const QString &text, RequestPlace place);

// A real calendar date from three strict number fields (year 1 to 9999);
// nullopt for anything else (a 31st of April, a 29th of February outside a
// leap year).
std::optional<QDate> toStrictDate(const QString &year, const QString &month, const QString &day);

} // namespace corvantis
