#pragma once

#include <QString>

#include <array>

// The in-memory copy of tb_PastLog: the past-log query of each PDU group,
// shared by the whole process. Loaded once at start-up by toGETPastLog; the
// past-log and CSV-export handlers fill Type to toDate of one entry and then
// call toChangePastLog and the reload or export with the same index.
// One thread, no locking; every field starts empty.

namespace corvantis {

inline constexpr int PastLogCount = 15;

// Entry n holds the row at position n in PDUGroup order (with the default
// rows, group n + 1).
struct PastLogRecord {
    QString PDUGroup; // "01".."15"; the key of toChangePastLog, set only by the loader
    QString Type; // "0" the group's reading log (one PDU level), "1" its event log
    QString Par; // the PDU level, two digits, for Type "0"
    QString fromYear; // four digits
    QString fromMonth; // two digits, as the other four
    QString fromDate;
    QString toYear;
    QString toMonth;
    QString toDate;

    bool operator==(const PastLogRecord &) const = default;
};

using PastLogTableArray = std::array<PastLogRecord, PastLogCount>;

// The process-wide table, entries 0 to 14. Filled by the data access
// control's start-up loader toGETPastLog; the service's request handlers
// store a changed period here before toChangePastLog writes it. Read by
// toChangePastLog and by the past-log reload and CSV export. One event loop,
// no lock.
extern PastLogTableArray PastLogTable;

} // namespace corvantis
