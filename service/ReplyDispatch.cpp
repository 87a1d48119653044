#include "service/ReplyDispatch.h"

#include "service/AlarmMail.h"
#include "service/Contained.h"
#include "service/IdentityReplies.h"
#include "service/PDUStatusEvaluation.h"
#include "service/RequestCommand.h"
#include "service/RunTimeStamp.h"
#include "service/SensorStatusEvaluation.h"
#include "service/ServiceContext.h"
#include "service/ServiceLogging.h"
#include "service/StatusEvaluationStore.h"

#include "database/uctlADO.h"
#include "device_link/ConnectionTable.h"
#include "device_link/DongleItems.h"
#include "device_link/IPDongleTable.h"
#include "device_link/mConvertion.h"
#include "device_link/mPDUCmd.h"
#include "device_link/uctlIPDongle.h"
#include "database/SettingsCache.h"
#include "platform/TextChecks.h"
#include "platform/TextFormats.h"

#include <stdexcept>
#include <utility>

namespace corvantis {

namespace {

const QString kYes = QStringLiteral("1");

// How a failing step of a reply's handling names itself in the log.
StepName replyStep(const char *what, int group) { return {what, "of a reply from group index", group}; }

// How an acknowledged reply is handled, by the command it answers.
enum class ReadBack { None, Status, Location, OutletName, Name };
struct LoggedReply {
    const PDUCommand &command;
    GroupEvent event; // of the log row; for "0x24T" by the outlet field, temperature or humidity
    bool withOutlet; // the row names the answered outlet
    bool withValue; // the row carries field 2 of the id part
    ReadBack readBack;
};
// The acknowledgements of settings: each writes its log row and queues the
// read-back whose answer confirms the setting and deletes its process row.
constexpr LoggedReply kLoggedReplies[] = {
    {PDUCommandOf("0x08P"), GroupEvent::OutletSwitched, true, true, ReadBack::Status},
    {PDUCommandOf("0x09P"), GroupEvent::PDULocationChanged, false, false, ReadBack::Location},
    {PDUCommandOf("0x10P"), GroupEvent::OutletNameChanged, true, false, ReadBack::OutletName},
    {PDUCommandOf("0x11P"), GroupEvent::AlarmCurrentChanged, false, true, ReadBack::Status}, // outlet 0
    {PDUCommandOf("0x06P"), GroupEvent::PDUNameChanged, false, false, ReadBack::Name},
    {PDUCommandOf("0x24T"), GroupEvent::TempAlarmChanged, false, false,
     ReadBack::Status}, // HumidityAlarmChanged for humidity
};
constexpr const PDUCommand &SensorThresholdSetting = PDUCommandOf("0x24T");

const LoggedReply *loggedReply(int commandByte)
{
    for (const LoggedReply &r : kLoggedReplies)
        if (r.command.commandByte == commandByte)
            return &r;
    return nullptr;
}

// One byte of byte notation, "<1A>", as its value; -1 for anything else.
int notationByte(const QString &PDUData, int offset)
{
    const QString element = PDUData.mid(4 * offset, 4);
    const QString text = toNotationToText(element);
    if (element.size() != 4 || text.size() != 1 || text == element)
        return -1;
    return text.at(0).unicode();
}

} // namespace

int replyCommandByte(const QString &PDUData) { return notationByte(PDUData, 5); }

bool replyAcknowledged(const QString &PDUData) { return notationByte(PDUData, 2) == PDUReplyAcknowledged; }

ReplyDispatch::ReplyDispatch(ServiceContext &context, QString modelFile)
    : m_context(context)
    , m_modelFile(std::move(modelFile))
{ }

namespace {

class LinkTarget : public PDUReplyLink {
public:
    explicit LinkTarget(uctlIPDongle &link)
        : m_link(link)
    { }
    void toAddRequest(const QString &item) override { m_link.toAddRequest(item); }
    void toAddLoop(const QString &item) override { m_link.toAddLoop(item); }

private:
    uctlIPDongle &m_link;
};

} // namespace

void ReplyDispatch::EventReturnPDUData(int Index)
{
    uctlIPDongle *link = m_context.link(Index);
    if (!link) {
        qCWarning(lcService) << "reply from link control" << Index << "which does not exist";
        return;
    }
    const auto group = toStrictNumber(link->ConnectionIndex(), 0, GroupCount - 1);
    if (!group) {
        qCWarning(lcService) << "reply from link control" << Index << "that serves no group";
        return;
    }
    LinkTarget target(*link);
    handle({*group, link->PDUData(), link->RequestIdx(), link->DeviceIdx(), link->OutletIdx(), link->CommandWord()},
           target);
    // Reads merged into the one answered are done with it, answered or given up.
    for (const QString &merged : link->MergedRequestIdx())
        contained(lcService, replyStep("process row", *group),
                  [&] { m_context.uc_Database.toSETRequest(DongleRequestId::fromText(merged).token); });
}

void ReplyDispatch::handle(const PDUReplyEvent &event, PDUReplyLink &link)
{
    if (event.group < 0 || event.group >= GroupCount)
        return;
    m_idPart = event.RequestIdx;
    const DongleRequestId id = DongleRequestId::fromText(m_idPart);
    m_token = id.token;
    m_user = id.userID;
    m_value = id.value;
    m_writesLog = id.fieldCount >= 2 && id.userID != QString(NoLogUser);
    m_outletField = event.OutletIdx;
    m_commandWord = event.CommandWord;

    if (!event.PDUData.isEmpty()) {
        const int reported = replyPDUIndex(event.PDUData);
        if (reported < 0) {
            qCWarning(lcService) << "reply without a PDU index 00 to 15 for group index" << event.group;
            return;
        }
        handleAnswer(link, event.group, reported, event.PDUData);
    } else {
        const auto p = toStrictNumber(event.DeviceIdx, 0, PDUCount - 1);
        handleGiveUp(link, event.group, p ? *p : -1);
    }
}

void ReplyDispatch::handleAnswer(PDUReplyLink &link, int g, int p, const QString &PDUData)
{
    const bool hasId = !m_idPart.isEmpty() && m_idPart != QLatin1String(InternalRequestId);
    bool newPDU = false;
    if (replyAcknowledged(PDUData)) {
        const int commandByte = replyCommandByte(PDUData);
        if (const LoggedReply *logged = loggedReply(commandByte)) {
            if (hasId && m_writesLog) {
                contained(lcService, replyStep("log row", g), [&] {
                    GroupEvent event = logged->event;
                    if (&logged->command == &SensorThresholdSetting && m_outletField != QLatin1String("00"))
                        event = GroupEvent::HumidityAlarmChanged;
                    const auto outlet =
                        logged->withOutlet ? toStrictNumber(m_outletField, 0, OutletCount - 1) : std::optional<int>(0);
                    if (!outlet)
                        throw std::invalid_argument("the answered outlet field is no outlet index");
                    m_context.uc_Database.toSETSYSLog(event, m_user, qint16(g), qint16(p), qint16(*outlet),
                                                      logged->withValue ? m_value : QString());
                });
            }
            contained(lcService, replyStep("read-back", g), [&] {
                switch (logged->readBack) {
                case ReadBack::Status:
                    link.toAddRequest(toDongleRequestItem(m_token, statusReadWord(g, p), p, QStringLiteral("--"),
                                                          QStringLiteral("-")));
                    break;
                case ReadBack::Location:
                    link.toAddRequest(
                        toDongleRequestItem(m_token, PDUWord("0x16P"), p, QStringLiteral("--"), QStringLiteral("-")));
                    break;
                case ReadBack::OutletName:
                    link.toAddRequest(
                        toDongleRequestItem(m_token, PDUWord("0x17P"), p, m_outletField, QStringLiteral("-")));
                    break;
                case ReadBack::Name:
                    // The name command carries the outlet field "00" written as a
                    // number, and its read-back keeps it so.
                    link.toAddRequest(
                        toDongleRequestItem(m_token, PDUWord("0x21P"), p, QStringLiteral("0-"), QString()));
                    break;
                case ReadBack::None:
                    break;
                }
            });
        } else {
            bool decoded = true;
            contained(lcService, replyStep("decoding the reply", g), [&] {
                const auto group = qint16(g);
                StatusEvaluationStore store(m_context.uc_Database, m_context.uc_MailEngine, m_context.clock);
                store.setWaitingMails(&m_context.waitingMails);
                switch (commandByte) {
                case PDUCommandOf("0x16P").commandByte:
                    ApplyPDULocation(PDUData, group, store);
                    break;
                case PDUCommandOf("0x17P").commandByte: {
                    const auto outlet = toStrictNumber(m_outletField, 0, OutletCount - 1);
                    ApplyOutletNames(PDUData, group, outlet ? qint16(*outlet) : qint16(-1), store);
                    break;
                }
                case PDUCommandOf("0x21P").commandByte:
                    ApplyPDUName(PDUData, group, store);
                    break;
                case PDUCommandOf("0x22P").commandByte:
                    newPDU = EvaluatePDUStatus(PDUData, group, m_context.clock, store);
                    break;
                case PDUCommandOf("0x07P").commandByte:
                    ApplyPDUModel(PDUData, group, m_modelFile, store);
                    break;
                case PDUCommandOf("0x23T").commandByte:
                    newPDU = EvaluatePDUSensorStatus(PDUData, group, m_context.clock, store);
                    break;
                default:
                    decoded = false; // outside the table: only the poll is re-armed
                    break;
                }
            });
            if (decoded && hasId)
                contained(lcService, replyStep("process row", g), [&] { m_context.uc_Database.toSETRequest(m_token); });
        }
    } else if (hasId) {
        // Nothing follows a refusal that could end the command later, so its
        // row would show the request pending although the PDU has answered.
        // Named by the word sent: the refusal need not echo its command byte.
        const QString refused =
            QStringLiteral("group %1: the PDU at index %2 refused %3 %4; its process row is deleted");
        qCWarning(lcService).noquote() << refused.arg(platform::twoDigits(g + 1), pduIndexText(p),
                                                      platform::logQuoted(m_token), m_commandWord);
        contained(lcService, replyStep("process row", g), [&] { m_context.uc_Database.toSETRequest(m_token); });
    }
    // Any answer, a refusal too, shows the PDU is there.
    contained(lcService, replyStep("poll", g), [&] {
        link.toAddLoop(toDongleLoopItem(p));
        IPDongleTable[std::size_t(g)].PDUs[std::size_t(p)].NotAnswering.clear();
    });
    if (newPDU && !contained(lcService, replyStep("identity reads", g), [&] { queueIdentityReads(link, g, p); }))
        IPDongleTable[std::size_t(g)].PDUs[std::size_t(p)].IdentityReadsDue = true;
}

void ReplyDispatch::handleGiveUp(PDUReplyLink &link, int g, int p)
{
    bool gone = false;
    if (p >= 0) {
        contained(lcService, replyStep("give-up", g), [&] {
            PDURecord &pdu = IPDongleTable[std::size_t(g)].PDUs[std::size_t(p)];
            // A PDU that never answered leaves the poll until it answers again.
            if (pdu.LinkageCheck != kYes)
                return;
            link.toAddLoop(toDongleLoopItem(p));
            if (pdu.NotAnswering.isEmpty()) {
                pdu.NotAnswering = kYes; // the link drops user commands for it from now on
                return;
            }
            if (pdu.FirstMissTime.isEmpty()) {
                pdu.FirstMissTime = runTimeStamp(m_context.clock);
                return;
            }
            const auto age = runTimeStampAge(pdu.FirstMissTime, m_context.clock);
            gone = age && *age > PDUGoneAfterSecs;
        });
    }
    if (gone)
        declareGone(g, p);
    if (!m_idPart.isEmpty() && m_idPart != QLatin1String(InternalRequestId))
        contained(lcService, replyStep("process row", g), [&] { m_context.uc_Database.toSETRequest(m_token); });
}

// Each step on its own: a log row that cannot be written must not keep the
// PDU's stale readings in place, nor hold back its mail.
void ReplyDispatch::declareGone(int g, int p)
{
    PDURecord &pdu = IPDongleTable[std::size_t(g)].PDUs[std::size_t(p)];
    // The row is written once, as isAlive leaves "1" now whatever is
    // stored: one the database refuses waits until it takes it.
    if (pdu.isAlive == kYes) {
        m_context.waitingLogRows.write(m_context.uc_Database, lcService, replyStep("disconnection log row", g), g,
                                       GroupEvent::PDUDisconnection, m_context.clock.now(), qint16(p));
    }
    contained(lcService, replyStep("disconnection mail", g), [&] {
        if (!alarmMailOn()) {
            pdu.LostMailTime.clear();
            return;
        }
        const auto interval = mailIntervalMinutes(SettingsCache.SMTPConfiguration.Interval);
        const auto mailAge = runTimeStampAge(pdu.LostMailTime, m_context.clock);
        if (pdu.LostMailTime.isEmpty() || (interval && mailAge && *mailAge > *interval * 60)) {
            // Stamped once queued: a mail that could not be queued is tried
            // again at the next give-up.
            if (queueAlarmMail(m_context,
                               alarmMailText(QStringLiteral("Disconnection"), ConnectionTable[std::size_t(g)].PDUGroup,
                                             pdu.DeviceLevel)))
                pdu.LostMailTime = runTimeStamp(m_context.clock);
        }
    });
    contained(lcService, replyStep("disconnection placeholders", g),
              [&] { m_context.uc_Database.toSETDisconnectedPDU(qint16(g), qint16(p)); });
}

void ReplyDispatch::queueIdentityReads(PDUReplyLink &link, int g, int p)
{
    const QString id = QLatin1String(InternalRequestId);
    link.toAddRequest(toDongleRequestItem(id, PDUWord("0x07P"), p, QStringLiteral("--"), QStringLiteral("-")));
    link.toAddRequest(toDongleRequestItem(id, PDUWord("0x16P"), p, QStringLiteral("--"), QStringLiteral("-")));
    link.toAddRequest(toDongleRequestItem(id, PDUWord("0x21P"), p, QStringLiteral("00"), QStringLiteral("-")));
    // An outlet count that is no whole number reads no outlet names.
    const int outlets = toStrictNumber(IPDongleTable[std::size_t(g)].PDUs[std::size_t(p)].MTSNum, 0, 999).value_or(0);
    for (int o = 0; o < std::min(outlets, OutletCount); ++o)
        link.toAddRequest(toDongleRequestItem(id, PDUWord("0x17P"), p, pduIndexText(o), QStringLiteral("-")));
}

} // namespace corvantis
