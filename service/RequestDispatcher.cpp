/*
 * Moves front-end requests from the store into a queue and runs at most one of them per tick,
 * command by command: split, filter, look up the code, call the handler. The busy flag is shared
 * by nested ticks, because event handling inside a request can call tick again. Store calls and
 * handlers run through contained, so that a failure in one leaves the later steps to run. The
 * sweep uses neither the queue nor the busy flag.
 */
#include "service/RequestDispatcher.h"

#include "service/Contained.h"
#include "service/ServiceContext.h"
#include "service/ServiceLogging.h"

#include "database/RequestListItem.h"
#include "database/uctlADO.h"
#include "device_link/mTimeCount.h"
#include "platform/TextChecks.h"

#include <QScopeGuard>

#include <algorithm>

namespace corvantis {

namespace {

bool hasCharacterBelow32(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 32; });
}

} // namespace

RequestStore RequestStore::of(uctlADO &database)
{
    // The lambdas hold a reference, so the database object must outlive the store.
    return {
        [&database](RequestList &queue) { database.toGETRequest(queue); },
        [&database](const QString &RequestID) { database.toSETRequest(RequestID); },
        [&database] { database.toDELETERequest(); },
    };
}

RequestDispatcher::RequestDispatcher(ServiceContext &context, std::span<const RequestCode> table)
    : RequestDispatcher(context, table, RequestStore::of(context.uc_Database))
{ }

RequestDispatcher::RequestDispatcher(ServiceContext &context, std::span<const RequestCode> table, RequestStore store)
    : m_context(context)
    , m_table(table)
    , m_store(std::move(store))
{ }

void RequestDispatcher::tick()
{
    // Handlers and the yields between commands let the event loop run, and
    // with it this timer: a second request must not start in the middle of
    // the first one.
    if (m_busy)
        return;
    m_busy = true;
    // The guard clears the flag on every way out, the early return on an empty queue included; a
    // flag left set would stop all later ticks.
    const auto done = qScopeGuard([this] { m_busy = false; });

    contained(lcServiceRequests, "taking new requests", [this] { m_store.take(m_queue); });
    if (m_queue.isEmpty())
        return;

    // The item leaves the queue before it runs, so one that fails is not run again from here;
    // three waiting requests need three ticks.
    const RequestListItem item = m_queue.takeFirst();
    dispatch(item.RequestID, item.UserID, item.Input);
}

void RequestDispatcher::dispatch(const QString &RequestID, const QString &UserID, const QString &Input)
{
    const auto keepsAll = [this](const QString &code) {
        const RequestCode *row = findRequestCode(m_table, code);
        return row && (row->flags & KeepsSpecialCharacters);
    };

    const bool refused = hasCharacterBelow32(RequestID) || hasCharacterBelow32(UserID);
    if (refused)
        qCWarning(lcServiceRequests).noquote()
            << "request" << platform::logQuoted(RequestID) << "of user" << platform::logQuoted(UserID)
            << "holds a control character in its RequestID or UserID; none of its commands run";

    // A refused request gets an empty command list but still reaches finish below, so the removal
    // of its process row is attempted too.
    for (const QString &raw : refused ? QStringList() : toSplitRequestInput(Input)) {
        const QString command = toFilterRequestCommand(raw, keepsAll);
        const QString code = requestCommandCode(command);
        // The code is read again from the resulting text: a'bc0x023 is filtered to abc0x023, whose
        // fifth character is the x, so no row matches.
        const RequestCode *row = findRequestCode(m_table, code);
        if (!row) {
            qCDebug(lcServiceRequests).noquote() << "request" << platform::logQuoted(RequestID)
                                                 << "holds a command of no known code:" << platform::logQuoted(code);
        } else if (!row->handler) {
            qCInfo(lcServiceRequests).noquote() << "request" << platform::logQuoted(RequestID) << "code" << code << "("
                                                << row->does << ") is not handled by this service yet";
        } else {
            const RequestCall call{RequestID, UserID, command};
            contained(lcServiceRequests, {row->code, "of request", RequestID}, [&] { row->handler(m_context, call); });
        }
        toDelayMS(0);
    }

    contained(lcServiceRequests, {"removing the process row", "of request", RequestID},
              [&] { m_store.finish(RequestID); });
}

void RequestDispatcher::sweepTick()
{
    contained(lcServiceRequests, "sweeping old requests", [this] { m_store.sweep(); });
}

} // namespace corvantis
