#pragma once

#include "database/SettingColumns.h"

#include <QString>

#include <initializer_list>

// A change that a request asks for is checked whole before any of its
// effects (event-log row, memory, database, control file, device frame):
// every new value against the width its column has in the schema and the
// characters its destination can carry. A refused change writes only its
// line in the service's log, so memory, database and control file keep one
// value, and a repeat of the request is checked and refused again.

namespace corvantis {

struct RequestCall;

// The characters a new value may hold.
enum class ValueCharacters {
    // Latin-1 without control characters (below 32, DEL, 128 to 159): files
    // and sockets carry text as single bytes and one value per line
    // (settings, names, header texts), and a stored text reaches the event
    // log, the daily files and every screen that shows them.
    Line,
    // A Line that can stand between "<" and ">" in the SMTP dialogue.
    MailAddress,
    // Printable ASCII (32 to 126): text that a device frame carries.
    Frame,
    // Any character: a switch that is only stored and passed on as the front
    // end sent it; only its width is checked.
    Any,
};

// How a value longer than its column is taken.
enum class ValueWidth {
    // Refused: the column could not keep it.
    Checked,
    // Not checked: where it goes (a device frame's padded field) cuts it, and
    // the device reports the cut text back into the column.
    CutWhereItGoes,
};

// One value of a change and the column that keeps it.
struct NewValue {
    QString table;
    QString column;
    QString value;
    ValueCharacters characters = ValueCharacters::Line;
    ValueWidth width = ValueWidth::Checked;
};

NewValue newSettingValue(const SettingColumn &column, const QString &value,
                         ValueCharacters characters = ValueCharacters::Line);

// Why the value cannot be taken, or an empty text when it can. The reason
// never quotes the value: it may be a password.
QString valueRefusal(const NewValue &value);

// True when every value can be taken; otherwise logs the first refusal (see
// logRefusedChange) and returns false.
bool acceptChange(const RequestCall &call, std::initializer_list<NewValue> values);

// The one log line of a refused change, the RequestID quoted:
// request "<RequestID>" code <code>: <what> refused, <reason>; nothing changed
void logRefusedChange(const RequestCall &call, const QString &what, const QString &reason);

} // namespace corvantis
