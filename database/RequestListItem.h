#pragma once

#include <QString>

namespace corvantis {

// A taken request as it waits in the service's request queue: RequestID,
// UserID and Input joined by the character 29. Input keeps its own
// separators (28, 30 and 31), so it must stay the last field.
struct RequestListItem {
    QString RequestID;
    QString UserID;
    QString Input;

    QString toText() const;
    // Splits at every character 29: an Input that itself holds one is cut
    // there, as the queue's taker has always done.
    static RequestListItem fromText(const QString &text);
};

} // namespace corvantis
