#include "service/RequestHandlers_PDUTable.h"

#include "database/uctlADO.h"
#include "device_link/ConnectionTable.h"
#include "device_link/IPDongleTable.h"
#include "service/ChangeChecks.h"
#include "service/RequestCall.h"
#include "service/ServiceContext.h"
#include "service/ServiceLogging.h"
#include "platform/TextChecks.h"

#include <optional>

namespace corvantis {

namespace {

struct PDUPlace {
    int group; // index 0 to 14
    int pdu; // index 0 to 15
};

// The PDU that fields 2 and 3 name in an enabled group, or nothing (logged
// for fields out of bounds).
std::optional<PDUPlace> enabledGroupPDU(const RequestCall &call)
{
    const RequestCommand command = call.command();
    const std::optional<int> group = toRequestPlace(command.field(2), RequestPlace::Group);
    const std::optional<int> level = toRequestPlace(command.field(3), RequestPlace::Level);
    if (!group || !level) {
        qCWarning(lcServiceRequests).noquote()
            << "request" << platform::logQuoted(call.M_RequestID) << "names no PDU; nothing changed";
        return std::nullopt;
    }
    if (ConnectionTable[std::size_t(*group - 1)].Mode != QLatin1String("1"))
        return std::nullopt;
    return PDUPlace{*group - 1, *level - 1};
}

} // namespace

void P0x042(ServiceContext &context, const RequestCall &call)
{
    const std::optional<PDUPlace> place = enabledGroupPDU(call);
    if (!place)
        return;
    uctlADO &db = context.uc_Database;
    // Both deletions find the rows by the DeviceLevel still held in memory,
    // so the record is emptied last.
    db.toDELOutlet(qint16(place->group), qint16(place->pdu));
    db.toDELPDU(qint16(place->group), qint16(place->pdu));
    toClearPDU(place->group, place->pdu);
}

void P0x046(ServiceContext &context, const RequestCall &call)
{
    const std::optional<PDUPlace> place = enabledGroupPDU(call);
    if (!place)
        return;
    const QString enable = call.command().field(4);
    PDURecord &pdu = IPDongleTable[std::size_t(place->group)].PDUs[std::size_t(place->pdu)];
    if (enable == pdu.TempEnable)
        return;
    // A level without a PDU has no row to take the switch: nothing is
    // written for it, neither a log row nor memory.
    if (pdu.PDUID.isEmpty()) {
        logRefusedChange(call, QStringLiteral("tb_PDU.TempEnable"), QStringLiteral("the level holds no PDU"));
        return;
    }
    if (!acceptChange(call, {{QStringLiteral("tb_PDU"), QStringLiteral("TempEnable"), enable}}))
        return;
    uctlADO &db = context.uc_Database;
    if (enable == QLatin1String("1") || enable == QLatin1String("0"))
        db.toSETSYSLog(enable == QLatin1String("1") ? GroupEvent::SensorActivated : GroupEvent::SensorDeactivated,
                       call.M_UserID, qint16(place->group), qint16(place->pdu));
    pdu.TempEnable = enable;
    db.toSETPDU(qint16(place->group), qint16(place->pdu), {QStringLiteral("TempEnable")}, 1);
}

} // namespace corvantis
