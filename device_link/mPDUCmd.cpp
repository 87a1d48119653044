#include "device_link/mPDUCmd.h"

#include "platform/TextChecks.h"

#include <algorithm>
#include <string>

namespace corvantis {

namespace {

const QString kFrameStart = QStringLiteral("<06><50><44>");
const QString kFrameEnd = QStringLiteral("<47><0D><0A>");
constexpr char kHexDigits[] = "0123456789ABCDEF";

static_assert(std::ranges::all_of(PDUCommandTable, [](const PDUCommand &command) {
    return std::char_traits<char>::length(command.word) == PDUCommandWordLength;
}));

// A reply names its command by the command byte alone.
static_assert([] {
    for (std::size_t i = 0; i < PDUCommandTable.size(); ++i)
        for (std::size_t j = i + 1; j < PDUCommandTable.size(); ++j)
            if (PDUCommandTable[i].commandByte == PDUCommandTable[j].commandByte)
                return false;
    return true;
}());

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
    // The frame keeps four digits; a longer wait is cut to the longest it holds.
    const int ms = qBound(0, int(delay), 9999);
    QString digits(4, Qt::Uninitialized);
    for (int i = 3, rest = ms; i >= 0; --i, rest /= 10)
        digits[i] = QLatin1Char(char('0' + rest % 10));
    return digits;
}

} // namespace

const PDUCommand *toFindPDUCommand(QStringView commandWord)
{
    // Looked up for every frame the link sends: every word has the same
    // length, so none is measured first.
    if (commandWord.size() != PDUCommandWordLength)
        return nullptr;
    for (const PDUCommand &command : PDUCommandTable)
        if (commandWord == QLatin1StringView(command.word, PDUCommandWordLength))
            return &command;
    return nullptr;
}

QString toBuildPDUCmd(const QString &commandWord, const QString &pduIndex, const QString &outletField,
                      const QString &parameter, qint16 delay)
{
    const PDUCommand *command = toFindPDUCommand(commandWord);
    QString frame;
    frame.reserve(4 + kFrameStart.size() + 4 + 4 * 2 + 4 * 16 + 16 + kFrameEnd.size());
    frame += delayText(delay);
    frame += kFrameStart;
    if (!command)
        return frame + kFrameEnd;

    const bool sendsOutlet = command->outlet != PDUOutletField::None;
    const bool sendsParameter =
        command->parameter == PDUParameter::Unchanged || command->parameter == PDUParameter::Padded16;
    if (!platform::isPrintableAscii(pduIndex) || (sendsOutlet && !platform::isPrintableAscii(outletField))
        || (sendsParameter && !platform::isPrintableAscii(parameter)))
        return QString();

    frame += plainText(pduIndex);
    frame += u'<';
    frame += QLatin1Char(kHexDigits[command->commandByte >> 4]);
    frame += QLatin1Char(kHexDigits[command->commandByte & 0x0F]);
    frame += u'>';

    switch (command->outlet) {
    case PDUOutletField::None:
        break;
    case PDUOutletField::Unchanged:
        frame += plainText(outletField);
        break;
    case PDUOutletField::AsNumber: {
        bool ok = false;
        const int number = outletField.toInt(&ok, 10);
        if (!ok)
            return QString();
        frame += QString::number(number);
        break;
    }
    }

    switch (command->parameter) {
    case PDUParameter::None:
        break;
    case PDUParameter::Unchanged:
        frame += plainText(parameter);
        break;
    case PDUParameter::Padded16:
        frame += plainText(parameter.left(16).leftJustified(16, u' '));
        break;
    case PDUParameter::Zero:
        frame += u'0';
        break;
    }

    if (command->delay == PDUDelay::Always || (command->delay == PDUDelay::WhenSwitchedOn && parameter == u"1"))
        frame.replace(0, 4, QString::number(PDUCommandDelayMs));

    frame += kFrameEnd;
    return frame;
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
