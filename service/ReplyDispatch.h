#pragma once

#include <QString>

// What the service does with every answer a link hands on, and with every
// command a link gave up after its three sends: the acknowledgement checked,
// the reply decoded by its command byte, log rows of acknowledged settings,
// the read-back that confirms a setting, the PDU's cyclic poll queued again,
// the give-up tracking of a PDU that stopped answering, the tb_Process rows
// of finished commands deleted and the identity reads of a new PDU queued.
namespace corvantis {

struct ServiceContext;
class uctlIPDongle;

// Seconds from the second give-up (NoAnswerTime, kept in FirstMissTime) to
// the give-up that declares the PDU gone.
inline constexpr qint64 PDUGoneAfterSecs = 60;

// The command byte of a reply in byte notation (characters 21 to 24), or -1.
int replyCommandByte(const QString &PDUData);
// Whether the reply's status byte (characters 9 to 12) is 06.
bool replyAcknowledged(const QString &PDUData);

// What a link reports with EventReturnPDUData.
struct PDUReplyEvent {
    int group = -1; // the link's ConnectionIndex, 0 to 14
    QString PDUData; // the reply in byte notation; empty after a give-up
    QString RequestIdx; // the id part of the item answered
    QString DeviceIdx; // the PDU index, two digits
    QString OutletIdx; // the outlet field of the item; empty for a poll
    QString CommandWord; // the command word of the item
};

// Where the handling queues items: the reporting link.
class PDUReplyLink {
public:
    virtual ~PDUReplyLink() = default;
    virtual void toAddRequest(const QString &item) = 0;
    virtual void toAddLoop(const QString &item) = 0;
};

class ReplyDispatch {
public:
    // modelFile: the path of ModelMapper.ini.
    ReplyDispatch(ServiceContext &context, QString modelFile);

    // The handler of link control Index's EventReturnPDUData. Every step
    // that fails is logged and passed over; nothing leaves it.
    void EventReturnPDUData(int Index);
    // The same for a report read already; items go to `link`.
    void handle(const PDUReplyEvent &event, PDUReplyLink &link);

private:
    void handleAnswer(PDUReplyLink &link, int g, int p, const QString &PDUData);
    void handleGiveUp(PDUReplyLink &link, int g, int p);
    void declareGone(int g, int p);
    void queueIdentityReads(PDUReplyLink &link, int g, int p);

    ServiceContext &m_context;
    QString m_modelFile;
    // The reply being handled: its id part, split, its outlet field and the
    // command word of the item served.
    QString m_idPart;
    QString m_token;
    QString m_user;
    QString m_value;
    bool m_writesLog = false;
    QString m_outletField;
    QString m_commandWord;
};

} // namespace corvantis
