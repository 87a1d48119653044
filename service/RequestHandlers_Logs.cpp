#include "service/RequestHandlers_Logs.h"

#include "database/PastLogPeriod.h"
#include "database/PastLogTable.h"
#include "database/SettingsCache.h"
#include "database/uctlADO.h"
#include "service/ChangeChecks.h"
#include "service/RequestCall.h"
#include "service/ServiceContext.h"
#include "service/ServiceLogging.h"
#include "platform/TextChecks.h"

#include <optional>

namespace corvantis {

namespace {

const QChar NameEnd(31);

// Fields 5 to 10 (or 2 to 7) name the range: two real dates, in either
// order (a reversed range shows an empty view).
bool realPeriod(const RequestCommand &command, int first)
{
    return pastLogPeriod(command.field(first), command.field(first + 1), command.field(first + 2),
                         command.field(first + 3), command.field(first + 4), command.field(first + 5))
        .has_value();
}

// Sets the group's PastLogTable entry from fields 3 to 10 and stores it;
// the entry index, or nothing, logged, when a field is unfit. The reload
// reads the level of Type "0", so that must name one; any other Type reads
// no log and shows an empty view. The export reads neither and keeps them
// as sent. Type and Par must fit their columns either way.
std::optional<int> storePastLogEntry(ServiceContext &context, const RequestCall &call, bool readsKind)
{
    const RequestCommand command = call.command();
    const std::optional<int> group = toRequestPlace(command.field(2), RequestPlace::Group);
    const QString type = command.field(3);
    QString par = command.field(4);
    bool fit = group && realPeriod(command, 5);
    if (fit && readsKind && type == QLatin1String("0")) {
        const std::optional<int> level = toRequestPlace(par, RequestPlace::Level);
        fit = level.has_value();
        if (level)
            par = pduLevelKey(*level);
    }
    if (!fit) {
        qCWarning(lcServiceRequests).noquote() << "request" << platform::logQuoted(call.M_RequestID)
                                               << "names no group, log or real date range; nothing changed";
        return std::nullopt;
    }
    const QString table = QStringLiteral("tb_PastLog");
    if (!acceptChange(call, {{table, QStringLiteral("Type"), type}, {table, QStringLiteral("Par"), par}}))
        return std::nullopt;
    const int index = *group - 1;
    PastLogRecord &entry = PastLogTable[std::size_t(index)];
    entry.Type = type;
    entry.Par = par;
    entry.fromYear = command.field(5);
    entry.fromMonth = command.field(6);
    entry.fromDate = command.field(7);
    entry.toYear = command.field(8);
    entry.toMonth = command.field(9);
    entry.toDate = command.field(10);
    context.uc_Database.toChangePastLog(qint16(index));
    return index;
}

} // namespace

void P0x037(ServiceContext &context, const RequestCall &call)
{
    if (const std::optional<int> index = storePastLogEntry(context, call, true))
        context.uc_Database.toLoadPastLog(qint16(*index));
}

void P0x043(ServiceContext &context, const RequestCall &call)
{
    const RequestCommand command = call.command();
    if (!realPeriod(command, 2)) {
        qCWarning(lcServiceRequests).noquote()
            << "request" << platform::logQuoted(call.M_RequestID) << "names no real date range; nothing changed";
        return;
    }
    SettingsCacheRecord::SYSLogPastLogFields &range = SettingsCache.SYSLogPastLog;
    range.fromYear = command.field(2);
    range.fromMonth = command.field(3);
    range.fromDate = command.field(4);
    range.toYear = command.field(5);
    range.toMonth = command.field(6);
    range.toDate = command.field(7);
    uctlADO &db = context.uc_Database;
    db.toChangeLogPastLog();
    db.toLoadLogPastLog();
}

void P0x044(ServiceContext &context, const RequestCall &call)
{
    const std::optional<int> index = storePastLogEntry(context, call, false);
    if (!index)
        return;
    QString names;
    context.uc_Database.toExportPDULog_CSVLog(qint16(*index), &names);
    // The front end splits the Output at the character that ends each name.
    if (!names.isEmpty())
        names += NameEnd;
    context.uc_Database.toSETRequestByID(call.M_RequestID, names);
}

} // namespace corvantis
