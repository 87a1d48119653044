#include "mPDUCmd.h"

#include "mConvertion.h"

namespace corvantis {

namespace {

const QString kFrameStart = QStringLiteral("<06><50><44>");
const QString kFrameEnd = QStringLiteral("<47><0D><0A>");

// Status-06 reply length by command byte, 0 where the byte answers nothing.
// Checked for every reply, so it is looked up, not searched.
constexpr std::array<int, 256> kReplyLengthByCommandByte = [] {
    std::array<int, 256> lengths{};
    for (const PDUCommand &command : PDUCommandTable)
        lengths[command.commandByte] = command.replyLength;
    return lengths;
}();

// Puts user text into a frame so that it reaches the PDU character by
// character. Only "<" can open an element, so writing it as its own element
// is enough: a name like "<0D>" then stays four characters on the wire
// instead of turning into a carriage return.
QString plainText(const QString &text)
{
    if (!text.contains(u'<'))
        return text;
    QString escaped = text;
    return escaped.replace(u'<', QStringLiteral("<3C>"));
}

QString delayText(qint16 delay)
{
    if (delay < 1)
        return QStringLiteral("0000");
    // The frame keeps four digits; a longer wait is cut to the longest it holds.
    return QString::number(qMin<int>(delay, 9999)).rightJustified(4, u'0');
}

} // namespace

const PDUCommand *toFindPDUCommand(QStringView commandWord)
{
    for (const PDUCommand &command : PDUCommandTable)
        if (commandWord == QLatin1StringView(command.word))
            return &command;
    return nullptr;
}

QString toBuildPDUCmd(const QString &commandWord, const QString &pduIndex, const QString &outletField,
                      const QString &parameter, qint16 delay)
{
    QString delayDigits = delayText(delay);
    const PDUCommand *command = toFindPDUCommand(commandWord);
    if (!command)
        return delayDigits + kFrameStart + kFrameEnd;

    QString body = plainText(pduIndex);
    body += toBytesToNotation(QByteArray(1, static_cast<char>(command->commandByte)), 0);

    switch (command->outlet) {
    case PDUOutletField::None:
        break;
    case PDUOutletField::Unchanged:
        body += plainText(outletField);
        break;
    case PDUOutletField::AsNumber: {
        bool ok = false;
        const int number = outletField.toInt(&ok, 10);
        if (!ok)
            return QString();
        body += QString::number(number);
        break;
    }
    }

    switch (command->parameter) {
    case PDUParameter::None:
        break;
    case PDUParameter::Unchanged:
        body += plainText(parameter);
        break;
    case PDUParameter::Padded16:
        body += plainText((parameter + QString(16, u' ')).left(16));
        break;
    case PDUParameter::Zero:
        body += u'0';
        break;
    }

    if (command->delay == PDUDelay::Always
        || (command->delay == PDUDelay::WhenSwitchedOn && parameter == u"1"))
        delayDigits = QString::number(PDUCommandDelayMs);

    return delayDigits + kFrameStart + body + kFrameEnd;
}

int toPDUReplyLength(quint8 statusByte, quint8 commandByte)
{
    if (statusByte == PDUReplyAcknowledged)
        return kReplyLengthByCommandByte[commandByte];
    if (statusByte == PDUReplyOtherKind)
        return PDUReplyOtherKindLength;
    return 0;
}

bool toIsValidPDUReply(const QByteArray &reply)
{
    const qsizetype n = reply.size();
    if (n < PDUReplyOtherKindLength) // no valid reply is shorter
        return false;
    const auto *b = reinterpret_cast<const quint8 *>(reply.constData());
    if (b[0] != 'P' || b[1] != 'D' || b[n - 3] != 0x03 || b[n - 2] != 0x0D || b[n - 1] != 0x0A)
        return false;
    return n == toPDUReplyLength(b[2], b[5]);
}

} // namespace corvantis
