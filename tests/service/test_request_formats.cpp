// The request formats: commands cut from an Input, their filter and code,
// strict number fields, ProcessTokens, the items queued on links, and the
// table of request codes.

#include "database/ProcessToken.h"
#include "device_link/DongleItems.h"
#include "device_link/IPDongleTable.h"
#include "service/RequestCodes.h"
#include "service/RequestCommand.h"
#include "tests/support/QtPrinters.h"

#include <QSet>

#include <gtest/gtest.h>

#include <vector>

using namespace corvantis;

namespace {

// Pins the text formats a request passes through, mostly with tables of cases: the Input is cut
// into commands, each command is filtered before its code is read, and its fields become bounded
// numbers or dates. Later tests cover the other end, where a RequestID grows into a ProcessToken
// and the token travels inside the items queued on a link and must read back unchanged. The tests
// call free functions and small value types directly. The sensor test writes to a global table,
// which it empties before and after.
const QChar FS(28), GS(29), RS(30), US(31);

// Asks the service's own code table, so the filter cases below follow its flags. A code without a
// row gives false, which means the command is filtered.
bool keepsBackupPath(const QString &code)
{
    const RequestCode *row = findRequestCode(requestCodes(), code);
    return row && (row->flags & KeepsSpecialCharacters);
}

} // namespace

TEST(RequestInput, CommandsAreTheTextsBeforeEachRecordSeparator)
{
    struct Case {
        QString input;
        QStringList commands;
    };
    // Empty commands are kept: two 30s alone give two of them. A 29 cuts the Input before the
    // commands are counted, so in A 30 B 29 w 30 the B has lost its closing 30 and drops out.
    const std::vector<Case> cases = {
        {QString(), {}},
        {QStringLiteral("REQ_0x001") + US + "x" + US + "01", {}}, // no 30: nothing runs
        {QStringLiteral("A") + RS + "B" + RS + "C" + RS, {"A", "B", "C"}},
        {QStringLiteral("A") + RS + "tail never runs", {"A"}},
        {QString(RS) + RS, {"", ""}},
        // 28 and 31 inside a command stay where they are.
        {QStringLiteral("REQ_0x016") + US + "x" + US + "Name" + FS + "v" + RS,
         {QStringLiteral("REQ_0x016") + US + "x" + US + "Name" + FS + "v"}},
        // The Input ends at its first 29, inside a command or between two.
        {QStringLiteral("A") + RS + "B" + GS + "w" + RS + "C" + RS, {"A"}},
        {QStringLiteral("A") + RS + GS + "B" + RS, {"A"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toSplitRequestInput(c.input), c.commands) << c.input.toStdString();
}

TEST(RequestInput, FilterRunsBeforeTheCodeIsRead)
{
    struct Case {
        const char *why;
        QString raw;
        QString filtered;
        QString code;
    };
    // The code is the five characters after the first four. With the leading blank gone, REQ0x001
    // has its 0 in the fourth place, so the slice starts at x and takes in the 31. REQ_0x01 has
    // eight characters where nine are needed, and gives an empty code.
    const std::vector<Case> cases = {
        {"plain", QStringLiteral("REQ_0x004") + US + "x" + US + "Rack & Row;1",
         QStringLiteral("REQ_0x004") + US + "x" + US + "Rack  Row1", "0x004"},
        {"backup path keeps backslashes", QStringLiteral("REQ_0x022") + US + "x" + US + "C:\\\\Logs\\\\",
         QStringLiteral("REQ_0x022") + US + "x" + US + "C:\\\\Logs\\\\", "0x022"},
        {"the same path under another code loses them", QStringLiteral("REQ_0x029") + US + "x" + US + "C:\\Logs\\",
         QStringLiteral("REQ_0x029") + US + "x" + US + "C:Logs", "0x029"},
        {"a leading blank shifts the code", QStringLiteral(" REQ0x001") + US + "x",
         QStringLiteral("REQ0x001") + US + "x", QStringLiteral("x001") + US},
        {"a filtered character among the first four", QStringLiteral("R#EQ_0x001") + US,
         QStringLiteral("REQ_0x001") + US, "0x001"},
        {"too short to hold a code", QStringLiteral("REQ_0x01"), QStringLiteral("REQ_0x01"), QString()},
    };
    for (const Case &c : cases) {
        const QString filtered = toFilterRequestCommand(c.raw, keepsBackupPath);
        EXPECT_EQ(filtered, c.filtered) << c.why;
        EXPECT_EQ(requestCommandCode(filtered), c.code) << c.why;
    }
}

TEST(RequestInput, FieldsSplitAtUnitSeparator)
{
    const RequestCommand command(QStringLiteral("REQ_0x016") + US + "ignored" + US + "01" + US + "Name" + FS
                                 + "dongle");
    EXPECT_EQ(command.code(), "0x016");
    EXPECT_EQ(command.fieldCount(), 4);
    EXPECT_EQ(command.field(0), "REQ_0x016");
    EXPECT_EQ(command.field(2), "01");
    EXPECT_EQ(command.field(3), QStringLiteral("Name") + FS + "dongle");
    // A field past the end reads as an empty string, so a handler can ask for one that was not
    // sent.
    EXPECT_EQ(command.field(9), QString());
}

TEST(RequestNumbers, OnlyDecimalDigitsWithinBounds)
{
    struct Case {
        const char *text;
        RequestPlace place;
        std::optional<int> expected;
    };
    // The bounds apply to the value and not to the number of digits: 000000001 is 1, while 16 is a
    // Level but no Group. Signs, blanks, exponents and a hexadecimal prefix are refused, although
    // common number parsers accept some of them.
    const Case cases[] = {
        {"1", RequestPlace::Group, 1},
        {"15", RequestPlace::Group, 15},
        {"03", RequestPlace::Group, 3},
        {"0", RequestPlace::Group, std::nullopt},
        {"16", RequestPlace::Group, std::nullopt},
        {"16", RequestPlace::Level, 16},
        {"17", RequestPlace::Level, std::nullopt},
        {"24", RequestPlace::Outlet, 24},
        {"25", RequestPlace::Outlet, std::nullopt},
        {"0", RequestPlace::WebUser, 0},
        {"5", RequestPlace::WebUser, std::nullopt},
        {"10", RequestPlace::Recipient, 10},
        {"", RequestPlace::Group, std::nullopt},
        {" 1", RequestPlace::Group, std::nullopt},
        {"1 ", RequestPlace::Group, std::nullopt},
        {"+1", RequestPlace::Group, std::nullopt},
        {"-1", RequestPlace::WebUser, std::nullopt},
        {"1e1", RequestPlace::Group, std::nullopt},
        {"0x1", RequestPlace::Group, std::nullopt},
        {"\xd9\xa1", RequestPlace::Group, std::nullopt}, // Arabic-Indic one
        {"4294967297", RequestPlace::Group, std::nullopt}, // wraps to 1 in 32 bits
        {"000000001", RequestPlace::Group, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toRequestPlace(QString::fromUtf8(c.text), c.place), c.expected) << c.text;
}

TEST(RequestNumbers, DatesMustExistOnTheCalendar)
{
    EXPECT_EQ(toStrictDate("2024", "02", "29"), QDate(2024, 2, 29));
    EXPECT_EQ(toStrictDate("2023", "02", "29"), std::nullopt);
    EXPECT_EQ(toStrictDate("2024", "04", "31"), std::nullopt);
    EXPECT_EQ(toStrictDate("2024", "13", "01"), std::nullopt);
    EXPECT_EQ(toStrictDate("2024", "1", "1"), QDate(2024, 1, 1));
    EXPECT_EQ(toStrictDate("", "1", "1"), std::nullopt);
    EXPECT_EQ(toStrictDate("20 4", "1", "1"), std::nullopt);
}

TEST(ProcessTokens, RequestIDThenThreeRoundedHundredths)
{
    // With 22 characters of RequestID and three times 100 the token has 31 characters, the longest
    // of these cases, and still has to fit ProcessTokenMaxLength.
    const QString id = QStringLiteral("R").repeated(22);
    struct Case {
        std::vector<double> draws;
        QString numbers;
    };
    // Halves go to the even neighbour; the fractions are exact in binary.
    const std::vector<Case> cases = {
        {{0.125, 0.375, 0.0}, "12380"},
        {{0.625, 0.875, 0.999}, "6288100"},
        {{0.999, 0.999, 0.999}, "100100100"},
    };
    for (const Case &c : cases) {
        // 0.125 becomes 12.5 and rounds to 12, 0.375 becomes 37.5 and rounds to 38, and 0 stays 0:
        // 12380. Exactly three draws may be made, as a fourth would read past the vector.
        size_t next = 0;
        const QString token = toMakeProcessToken(id, [&] { return c.draws[next++]; });
        EXPECT_EQ(token, id + c.numbers);
        EXPECT_LE(token.size(), ProcessTokenMaxLength);
    }
}

TEST(ProcessTokens, DrawnAgainOnACollision)
{
    QSet<QString> used;
    for (int i = 0; i < 2000; ++i) {
        const QString token =
            freeProcessToken(QStringLiteral("REQ"), [&](const QString &t) { return used.contains(t); });
        ASSERT_FALSE(used.contains(token));
        ASSERT_LE(token.size(), ProcessTokenMaxLength);
        used.insert(token);
    }

    // A generator stuck on one value for two draws: the second token differs.
    std::vector<double> draws{0.01, 0.02, 0.03, 0.01, 0.02, 0.03, 0.04, 0.05, 0.06};
    size_t next = 0;
    const RandomFraction stuck = [&] { return draws[next++]; };
    // The first two sets of draws both make R123, which is taken; the third makes R456. Nine draws
    // are just enough for these three tries.
    const QSet<QString> taken{QStringLiteral("R123")};
    EXPECT_EQ(freeProcessToken(
                  QStringLiteral("R"), [&](const QString &t) { return taken.contains(t); }, stuck),
              "R456");
}

// The start-up reset tells a request in progress by a process row left under
// its RequestID or one of its tokens.
TEST(ProcessTokens, AKeyBelongsToTheRequestWhoseTokenItCanBe)
{
    // After the RequestID the rest must divide into exactly three numbers from 0 to 100 without
    // leading zeros, and one such division is enough. For R1 the key R10101 leaves 0101, which is
    // 0, 10 and 1; R10000 leaves 0000, where one number would have to be 00.
    const struct {
        const char *key;
        const char *RequestID;
        bool belongs;
    } cases[] = {
        {"R1", "R1", true}, // the row the front end may write
        {"R1000", "R1", true},
        {"R1100100100", "R1", true},
        {"R1505050", "R1", true},
        {"R100", "R1", false}, // two numbers
        {"R11001001001", "R1", false}, // a fourth
        {"R10000", "R1", false}, // numbers are written without padding
        {"R1200200200", "R1", false}, // each is at most 100
        {"R10101", "R1", true}, // 0, 10, 1
        {"R1007", "R1", true}, // 0, 0, 7
        {"R1017x", "R1", false},
        {"R2123", "R1", false},
        {"R", "R1", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isProcessKeyOf(QString::fromLatin1(c.key), QString::fromLatin1(c.RequestID)), c.belongs) << c.key;

    // Tokens drawn for a request are its keys.
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(isProcessKeyOf(toMakeProcessToken(QStringLiteral("REQ-7")), QStringLiteral("REQ-7")));

    // A key counts for every request it could belong to, and for none whose
    // RequestID it only starts with.
    const struct {
        QStringList keys;
        QStringList RequestIDs;
        QSet<QString> holding;
    } held[] = {
        // "R1" with 25, 7 and 9 as well as "R12" with 5, 7 and 9; "R125" would
        // need 79 to be three numbers.
        {{"R12579", "R3", "X123"}, {"R1", "R12", "R125", "R3", "R4"}, {"R1", "R12", "R3"}},
        {{"R12579"}, {"R1"}, {"R1"}},
        // A bare RequestID that is a token of a shorter one too: 1, 0 and 0.
        {{"R1100"}, {"R1", "R1100"}, {"R1", "R1100"}},
        {{}, {"R1"}, {}},
    };
    for (const auto &c : held)
        EXPECT_EQ(requestsWithProcessKeys(c.keys, c.RequestIDs), c.holding) << c.keys.join(' ').toStdString();
}

TEST(DongleItems, RequestItemsCarryTheIdPartTheLinkHandsBack)
{
    struct Case {
        DongleRequestId id;
        QString text;
    };
    const std::vector<Case> cases = {
        {DongleRequestId::internal(), "-"},
        {DongleRequestId::ofToken("REQ1"), "REQ1"},
        {DongleRequestId::withUser("REQ1", "admin"), QStringLiteral("REQ1") + US + "admin"},
        {DongleRequestId::withValue("REQ1", "admin", "1"), QStringLiteral("REQ1") + US + "admin" + US + "1"},
        {DongleRequestId::withoutLog("REQ1"), QStringLiteral("REQ1") + US + GS},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.id.toText(), c.text);
        const DongleRequestId back = DongleRequestId::fromText(c.text);
        EXPECT_EQ(back.token, c.id.token);
        EXPECT_EQ(back.userID, c.id.userID);
        EXPECT_EQ(back.value, c.id.value);
        // Token, user and value alone would not tell a missing field from an empty one, so the
        // field count has to survive as well.
        EXPECT_EQ(back.fieldCount, c.id.fieldCount);
        // In an item the first 30 ends the id part, so an id text with a 30 in it would be cut
        // short.
        EXPECT_FALSE(c.text.contains(RS));
    }
    // A 29 in the user's place marks an id that writes no log; ids with a user or with the token
    // alone do write one.
    EXPECT_FALSE(DongleRequestId::withoutLog("T").writesLog());
    EXPECT_TRUE(DongleRequestId::withUser("T", "admin").writesLog());
    EXPECT_TRUE(DongleRequestId::ofToken("T").writesLog());

    // After the 30 come the command word, the level index in two digits, the outlet field and the
    // parameter, with nothing between them.
    EXPECT_EQ(toDongleRequestItem(DongleRequestId::withUser("T", "u").toText(), "0x11P", 3, "--", "Rack 1"),
              QStringLiteral("T") + US + "u" + RS + "0x11P03--Rack 1");
    EXPECT_EQ(toDongleRequestItem("T", "0x17P", 15, pduIndexText(23), QString()),
              QStringLiteral("T") + RS + "0x17P1523");
    EXPECT_EQ(toDongleLoopItem(0), QStringLiteral("-") + RS + "00");
    EXPECT_EQ(toDongleLoopItem(15), QStringLiteral("-") + RS + "15");
}

TEST(DongleItems, ItemsReadBackIntoTheFieldsTheyWereWrittenFrom)
{
    struct Case {
        QString item;
        DongleRequestItem fields;
    };
    // The parts after the 30 are told apart by position alone: five characters of command word,
    // two of index, two of outlet field, and the rest is the parameter. So 0x22P1 gives the index
    // 1 and nothing after it.
    const std::vector<Case> cases = {
        {toDongleRequestItem(QStringLiteral("T") + US + "u", "0x11P", 3, "01", "Rack 1"),
         {QStringLiteral("T") + US + "u", "0x11P", "03", "01", "Rack 1"}},
        {toDongleRequestItem("-", "0x22P", 15, "--", "-"), {"-", "0x22P", "15", "--", "-"}},
        {toDongleRequestItem("T", "0x16P", 0, "", ""), {"T", "0x16P", "00", "", ""}},
        // A command part cut short gives short or empty fields.
        {QStringLiteral("T") + RS + "0x22P1", {"T", "0x22P", "1", "", ""}},
        {QStringLiteral("T") + RS, {"T", "", "", "", ""}},
        {QStringLiteral("T"), {"T", "", "", "", ""}},
    };
    for (const Case &c : cases) {
        const DongleRequestItem back = DongleRequestItem::fromText(c.item);
        EXPECT_EQ(back.idPart, c.fields.idPart) << c.item.toStdString();
        EXPECT_EQ(back.commandWord, c.fields.commandWord) << c.item.toStdString();
        EXPECT_EQ(back.pduIndex, c.fields.pduIndex) << c.item.toStdString();
        EXPECT_EQ(back.outletField, c.fields.outletField) << c.item.toStdString();
        EXPECT_EQ(back.parameter, c.fields.parameter) << c.item.toStdString();
        // Without a 30 indexOf gives -1, and mid(0) would return the whole item, so that case
        // expects an empty command part.
        const qsizetype at = c.item.indexOf(RS);
        EXPECT_EQ(back.commandPart(), at < 0 ? QString() : c.item.mid(at + 1)) << c.item.toStdString();
    }

    const DongleLoopItem poll = DongleLoopItem::fromText(toDongleLoopItem(7));
    EXPECT_EQ(poll.idPart, "-");
    EXPECT_EQ(poll.pduIndex, "07");
}

TEST(DongleItems, StatusReadNeedsSensorFittedAndEnabled)
{
    IPDongleTable = {};
    PDURecord &pdu = IPDongleTable[4].PDUs[7];
    // TempEnable alone is not enough: the word changes to 0x23T when HumidityStatus is 1 as well,
    // and goes back once TempEnable is 0.
    pdu.TempEnable = "1";
    pdu.HumidityStatus = "0";
    EXPECT_EQ(statusReadWord(4, 7), "0x22P");
    pdu.HumidityStatus = "1";
    EXPECT_EQ(statusReadWord(4, 7), "0x23T");
    pdu.TempEnable = "0";
    EXPECT_EQ(statusReadWord(4, 7), "0x22P");
    // Group index 15, level index 16 and group index -1 lie just outside groups 1 to 15 and levels
    // 1 to 16 counted from 0; they give the plain word instead of an access outside the table.
    EXPECT_EQ(statusReadWord(15, 0), "0x22P");
    EXPECT_EQ(statusReadWord(0, 16), "0x22P");
    EXPECT_EQ(statusReadWord(-1, 0), "0x22P");
    IPDongleTable = {};
}

TEST(RequestCodes, OneRowPerCodeWithOnlyTheBackupPathUnfiltered)
{
    const auto table = requestCodes();
    EXPECT_EQ(table.size(), 46u);
    QSet<QString> seen;
    for (const RequestCode &row : table) {
        const QString code = QLatin1String(row.code);
        EXPECT_TRUE(code.startsWith("0x") && code.size() == 5) << row.code;
        EXPECT_FALSE(seen.contains(code)) << row.code;
        seen.insert(code);
        EXPECT_EQ(bool(row.flags & KeepsSpecialCharacters), code == "0x022") << row.code;
        // Compares addresses: the lookup has to return the row in the table itself, not a copy or
        // a second row with the same code.
        EXPECT_EQ(findRequestCode(table, code), &row);
    }
    for (int n = 1; n <= 48; ++n) {
        // Codes look hexadecimal but count in decimal: 48 is padded to 0x048, and 0x010 follows
        // 0x009.
        const QString code = QStringLiteral("0x%1").arg(n, 3, 10, QLatin1Char('0'));
        EXPECT_EQ(seen.contains(code), n != 14 && n != 15) << code.toStdString();
    }
    // The lookup is case-sensitive, and a code past the last one or an empty one gives null.
    EXPECT_EQ(findRequestCode(table, u"0X001"), nullptr);
    EXPECT_EQ(findRequestCode(table, u"0x049"), nullptr);
    EXPECT_EQ(findRequestCode(table, u""), nullptr);
}
