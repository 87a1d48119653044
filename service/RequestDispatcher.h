#pragma once

#include "database/RequestListItem.h"
#include "service/RequestCodes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <span>

namespace corvantis {

struct ServiceContext;
class uctlADO;

// Where requests come from and go: by default the data access control's
// tb_Request and tb_Process operations. Tests of the dispatch alone hand in
// their own.
struct RequestStore {
    // Appends every new request as a RequestListItem and marks it taken.
    std::function<void(RequestList &queue)> take;
    // Deletes the tb_Process row that the front end may have keyed with the
    // RequestID itself.
    std::function<void(const QString &RequestID)> finish;
    // The time-out sweep of taken requests (acts on every tenth call).
    std::function<void()> sweep;

    static RequestStore of(uctlADO &database);
};

// The request tick of the service: takes the front end's new requests into
// lst_Request, carries out the oldest one command by command through the
// handler table, and sweeps old requests once a minute. The service core
// calls tick() from its 1-second request timer and sweepTick() from its
// 60-second time-out timer.
class RequestDispatcher {
public:
    explicit RequestDispatcher(ServiceContext &context, std::span<const RequestCode> table = requestCodes());
    RequestDispatcher(ServiceContext &context, std::span<const RequestCode> table, RequestStore store);

    // One tick: take the new requests (also while older ones still wait),
    // then carry out the oldest queued request, if any. A request whose
    // RequestID or UserID holds a control character runs none of its
    // commands: both go into the id part of queued device items, where such
    // a character would end a field. A command whose code
    // names no row, or a row without a handler yet, is skipped; a command
    // that fails is logged and the next one runs. Pending events are handled
    // after every command; a tick that comes in meanwhile does nothing.
    void tick();
    // The minute's sweep of taken requests.
    void sweepTick();

    // The taken requests that wait, oldest first.
    const RequestList &lst_Request() const { return m_queue; }
    // True while a request is being carried out.
    bool busy() const { return m_busy; }

private:
    void dispatch(const QString &RequestID, const QString &UserID, const QString &Input);

    ServiceContext &m_context;
    std::span<const RequestCode> m_table;
    RequestStore m_store;
    RequestList m_queue;
    bool m_busy = false;
};

} // namespace corvantis
