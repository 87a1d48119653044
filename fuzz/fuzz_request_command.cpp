// Any text in tb_Request, taken the way the request tick takes it: the Input
// split into commands, each command filtered, its code looked up and its
// fields read as the handlers read them. An accepted command's fields join
// back to the command; a number, place or date field is taken only when it
// is written with digits alone and lies within its bounds, and then with the
// value written. Whatever the fields, the frame a device command builds is
// exactly one frame of the command its row names, with the places and the
// parameter the fields hold and the row allows.

#include "database/PastLogPeriod.h"
#include "fuzz/FuzzCheck.h"
#include "service/RequestCodes.h"
#include "service/RequestCommand.h"
#include "service/RequestHandlers_Device.h"

#include "device_link/mConvertion.h"
#include "device_link/mPDUCmd.h"
#include "platform/TextFormats.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <optional>

using namespace corvantis;

namespace {

bool isSpecial(QChar c) { return c == u'#' || c == u'"' || c == u'&' || c == u'\'' || c == u';' || c == u'\\'; }

// The value of a field written with one to nine digits alone, worked out
// apart from the parser under test; nothing for any other text.
std::optional<qint64> digitsValue(const QString &text)
{
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        if (!c.isDigit() || c.unicode() > 127)
            return std::nullopt;
        value = value * 10 + c.digitValue();
    }
    return value;
}

void checkNumber(const QString &text, int min, int max)
{
    const std::optional<int> taken = toStrictNumber(text, min, max);
    const std::optional<qint64> digits = digitsValue(text);
    const bool within = digits && *digits >= min && *digits <= max;
    FUZZ_CHECK(taken.has_value() == within);
    if (taken)
        FUZZ_CHECK(*taken == *digits);
}

void checkPlace(const QString &text, RequestPlace place, int min, int max)
{
    const std::optional<int> taken = toRequestPlace(text, place);
    FUZZ_CHECK(taken == toStrictNumber(text, min, max));
}

int daysInMonth(qint64 year, qint64 month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

void checkDate(const QString &year, const QString &month, const QString &day)
{
    const std::optional<QDate> taken = toStrictDate(year, month, day);
    const std::optional<qint64> y = digitsValue(year), m = digitsValue(month), d = digitsValue(day);
    const bool real =
        y && m && d && *y >= 1 && *y <= 9999 && *m >= 1 && *m <= 12 && *d >= 1 && *d <= daysInMonth(*y, *m);
    FUZZ_CHECK(taken.has_value() == real);
    if (taken)
        FUZZ_CHECK(taken->year() == *y && taken->month() == *m && taken->day() == *d);
}

// A date written as the past-log fields must be: "YYYY", "MM" and "DD" in
// ASCII digits, naming a real day.
std::optional<QDate> fieldDate(const QString &year, const QString &month, const QString &day)
{
    if (year.size() != 4 || month.size() != 2 || day.size() != 2)
        return std::nullopt;
    const std::optional<qint64> y = digitsValue(year), m = digitsValue(month), d = digitsValue(day);
    if (!y || !m || !d || *y < 1 || *m < 1 || *m > 12 || *d < 1 || *d > daysInMonth(*y, *m))
        return std::nullopt;
    return QDate(int(*y), int(*m), int(*d));
}

void checkPeriod(const RequestCommand &command, int first)
{
    const auto f = [&command, first](int n) { return command.field(first + n); };
    const std::optional<PastLogPeriod> period = pastLogPeriod(f(0), f(1), f(2), f(3), f(4), f(5));
    const std::optional<QDate> from = fieldDate(f(0), f(1), f(2)), to = fieldDate(f(3), f(4), f(5));
    FUZZ_CHECK(period.has_value() == (from && to));
    if (period)
        FUZZ_CHECK(period->from == *from && period->to == *to);
}

void checkCommand(const QString &raw)
{
    const auto table = requestCodes();
    const auto keepsAll = [&table](const QString &code) {
        const RequestCode *row = findRequestCode(table, code);
        return row && (row->flags & KeepsSpecialCharacters);
    };
    const QString text = toFilterRequestCommand(raw, keepsAll);

    // The filter keeps the command whole for the codes that need every
    // character, and otherwise drops the special characters and the spaces
    // at both ends, and nothing else.
    const QString rawCode = raw.size() >= 9 ? raw.mid(4, 5) : QString();
    FUZZ_CHECK(requestCommandCode(raw) == rawCode);
    if (!rawCode.isEmpty() && keepsAll(rawCode)) {
        FUZZ_CHECK(text == raw);
    } else {
        QString expected;
        for (const QChar c : raw) {
            if (!isSpecial(c))
                expected += c;
        }
        while (expected.startsWith(u' '))
            expected.remove(0, 1);
        while (expected.endsWith(u' '))
            expected.chop(1);
        FUZZ_CHECK(text == expected);
    }

    const RequestCommand command(text);
    FUZZ_CHECK(command.text() == text);
    FUZZ_CHECK(command.code() == requestCommandCode(text));
    const RequestCode *row = findRequestCode(table, command.code());
    if (row)
        FUZZ_CHECK(command.code() == QLatin1String(row->code));
    else
        for (const RequestCode &r : table)
            FUZZ_CHECK(command.code() != QLatin1String(r.code));

    // The fields join back to the command, and there are no more of them.
    QStringList fields;
    for (qsizetype n = 0; n < command.fieldCount(); ++n)
        fields.append(command.field(int(n)));
    FUZZ_CHECK(fields.join(RequestFieldSeparator) == text);
    FUZZ_CHECK(command.fieldCount() == text.count(RequestFieldSeparator) + 1);
    FUZZ_CHECK(command.field(int(command.fieldCount())).isEmpty());

    // Every parameter as each kind of number field the handlers read.
    for (qsizetype n = 2; n < qMin<qsizetype>(command.fieldCount(), 8); ++n) {
        const QString f = command.field(int(n));
        checkPlace(f, RequestPlace::Group, 1, 15);
        checkPlace(f, RequestPlace::Level, 1, 16);
        checkPlace(f, RequestPlace::Outlet, 1, 24);
        checkPlace(f, RequestPlace::WebUser, 0, 4);
        checkPlace(f, RequestPlace::Recipient, 1, 10);
        checkNumber(f, 0, 1);
        checkNumber(f, 0, 99);
        checkNumber(f, 0, 65535);
        checkNumber(f, 0, 999999999);
        if (const std::optional<QString> current = defaultAlarmCurrent(f))
            FUZZ_CHECK(current->size() == 3 && digitsValue(*current) && *digitsValue(*current) < *digitsValue(f));
    }
    for (qsizetype n = 2; n < qMin<qsizetype>(command.fieldCount(), 8); ++n) {
        const QString f = command.field(int(n));
        const std::optional<qint64> level = f.size() == 2 ? digitsValue(f) : std::nullopt;
        FUZZ_CHECK(isPDULevelKey(f) == (level && *level >= 1 && *level <= 16));
        if (level && *level >= 1 && *level <= 16)
            FUZZ_CHECK(pduLevelKey(int(*level)) == f);
    }
    checkPeriod(command, 2);
    checkPeriod(command, 5);
    checkDate(command.field(2), command.field(3), command.field(4));
    checkDate(command.field(5), command.field(6), command.field(7));
}

bool printableAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 32 || c.unicode() > 126)
            return false;
    }
    return true;
}

// The rule's parameter check, worked out apart from the handlers.
bool parameterFits(const DeviceItemRule &rule, const QString &value)
{
    switch (rule.parameter) {
    case DeviceParameter::FrameText:
        return printableAscii(value);
    case DeviceParameter::State:
        return value == u"0" || value == u"1";
    case DeviceParameter::Number:
        return value.size() <= deviceNumberWidth(rule) && digitsValue(value).has_value();
    }
    return false;
}

// The frame of a device command: the one its row allows, or none.
void checkDeviceFrame(const QString &raw)
{
    const QString text = toFilterRequestCommand(raw, {});
    const RequestCall call{QStringLiteral("R1"), QStringLiteral("web"), text};
    const RequestCommand command = call.command();
    const DeviceItemRule *rule = nullptr;
    for (const DeviceItemRule &r : deviceItemRules()) {
        if (command.code() == QLatin1String(r.code))
            rule = &r;
    }
    const std::optional<DeviceItem> item = toDeviceItem(call);
    if (!rule) {
        FUZZ_CHECK(!item);
        return;
    }

    // Taken exactly when every field passes: places within bounds, the
    // circuit 0 or 1, the parameter by its rule.
    const std::optional<qint64> group = digitsValue(command.field(2)), level = digitsValue(command.field(3));
    const std::optional<qint64> place4 = digitsValue(command.field(4));
    bool fits = group && *group >= 1 && *group <= 15 && level && *level >= 1 && *level <= 16;
    if (rule->outlet == DeviceOutlet::Outlet)
        fits = fits && place4 && *place4 >= 1 && *place4 <= 24;
    if (rule->outlet == DeviceOutlet::Circuit)
        fits = fits && place4 && *place4 <= 1;
    const QString parameter = command.field(rule->parameterField);
    fits = fits && parameterFits(*rule, parameter);
    FUZZ_CHECK(item.has_value() == fits);
    if (!item)
        return;

    FUZZ_CHECK(item->group == *group - 1 && item->pdu == *level - 1);
    FUZZ_CHECK(item->commandWord == QLatin1String(rule->commandWord));
    FUZZ_CHECK(item->parameter == parameter);

    // On the wire: one frame, "06 P D", the level's index, the row's command
    // byte, printable fields and "G CR LF", and nothing else.
    const QString pduIndex = platform::twoDigits(item->pdu);
    const QString frame = toBuildPDUCmd(item->commandWord, pduIndex, item->outletField, item->parameter, 0);
    FUZZ_CHECK(!frame.isEmpty());
    const QByteArray wire = toNotationToText(frame.mid(4)).toLatin1();
    const PDUCommand *pdu = toFindPDUCommand(item->commandWord);
    FUZZ_CHECK(pdu != nullptr);
    FUZZ_CHECK(wire.size() >= 9);
    FUZZ_CHECK(wire.startsWith(QByteArray("\x06PD", 3) + pduIndex.toLatin1()));
    FUZZ_CHECK(quint8(wire.at(5)) == pdu->commandByte);
    FUZZ_CHECK(wire.endsWith(QByteArray("G\r\n")));
    for (qsizetype i = 6; i < wire.size() - 3; ++i)
        FUZZ_CHECK(quint8(wire.at(i)) >= 32 && quint8(wire.at(i)) <= 126);
    // The parameter goes out as written: whole, or as the first sixteen
    // characters padded with spaces.
    const QByteArray fields = wire.mid(6, wire.size() - 9);
    const QByteArray sent = parameter.toLatin1();
    if (pdu->parameter == PDUParameter::Padded16)
        FUZZ_CHECK(fields.endsWith(sent.left(16).leftJustified(16, ' ')));
    else if (pdu->parameter == PDUParameter::Unchanged)
        FUZZ_CHECK(fields.endsWith(sent));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Refused fields are logged; a run logs nothing.
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("corvantis.*=false"));
        return true;
    }();
    (void)quiet;

    const QString Input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    // The commands are the Input up to its first character 29, and of that
    // the text up to its last character 30, cut there.
    const QString read = Input.left(Input.indexOf(RequestInputEnd));
    const QStringList commands = toSplitRequestInput(Input);
    const qsizetype end = read.lastIndexOf(RequestCommandEnd);
    if (end < 0)
        FUZZ_CHECK(commands.isEmpty());
    else
        FUZZ_CHECK(commands.join(RequestCommandEnd) + RequestCommandEnd == read.left(end + 1));

    // Commands are read one by one, each alone: the first few stand for the
    // rest, and an input of hundreds of empty commands stays cheap.
    for (qsizetype c = 0; c < qMin<qsizetype>(commands.size(), 8); ++c) {
        checkCommand(commands.at(c));
        checkDeviceFrame(commands.at(c));
    }
    return 0;
}
