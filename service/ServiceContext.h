#pragma once

#include "service/ProgramSettings.h"
#include "service/WaitingConnectionColumns.h"
#include "service/WaitingEvents.h"

#include <QString>

#include <functional>

namespace platform {
class Clock;
}

namespace corvantis {

class PollCycle;
class uctlADO;
class uctlIPDongle;
class uctlMailEngine;

// What the request handlers and the link events work with. The service core
// owns every object named here and hands one context to the dispatcher and
// the link events; tests build one from their own objects.
struct ServiceContext {
    // The data access control: every statement of the service.
    uctlADO &uc_Database;
    // Where connection and alarm mails are queued; null queues none.
    uctlMailEngine *uc_MailEngine = nullptr;
    // Wall time of texts and ages of run-time stamps.
    platform::Clock &clock;
    // The free link controls and the poll cycle.
    PollCycle &cycle;
    // The link control of a control index 0 to 14; null when there is none.
    std::function<uctlIPDongle *(int controlIndex)> uc_IPDongle;
    // The SNMP agent's control file SNMPSetting.ini, into which the SNMP
    // settings requests write; empty writes none.
    QString SNMPSettingFile = {};
    // Whether the dongle at the group's Par answered one of the start-up
    // pings; null counts as answered.
    std::function<bool(int groupIndex)> pingDongle = {};
    // What the factory-settings request writes as the dongle's password.
    QString DongleFactoryPassword = QLatin1String(corvantis::DefaultDongleFactoryPassword);
    // The tb_Connection columns that a disable could not store yet: written
    // by the group link handlers, stored again by the service timer and the
    // shutdown, read by the link events.
    WaitingConnectionColumns waitingConnection = {};
    // The group event log rows the database refused (a link's loss or
    // return, a PDU's loss), written by the link events and the reply
    // dispatch, and again by the one-second timer until the database takes
    // them.
    WaitingLogRows waitingLogRows = {};
    // The alarm and connection mails the database refused, queued again
    // with them.
    WaitingMails waitingMails = {};

    // The link control of a control index, or null.
    uctlIPDongle *link(int controlIndex) const { return uc_IPDongle ? uc_IPDongle(controlIndex) : nullptr; }

    // The link that serves the group (index 0 to 14), through its
    // ConnectionRecord's LinkControl; null for an index outside the table or
    // a group that is not enabled.
    uctlIPDongle *groupLink(int groupIndex) const;
};

} // namespace corvantis
