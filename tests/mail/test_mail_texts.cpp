/*
 * Checks the texts a mail passes through: the recipient list, the mail file, the message data for
 * the server and the settings used to send it. No server or database takes part; most tests build
 * a value, convert it and compare the exact result. Recipient entries and paragraphs share
 * character 30 as their separator, so the lists built here can be put into a MailFile and parsed
 * again. The last test works on the shared settings cache and puts it back.
 */
#include "mail/MailServerSettings.h"
#include "database/SettingsCache.h"
#include "mail/MailFile.h"
#include "mail/MailRecipientList.h"
#include "mail/SmtpMessage.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvantis;

namespace {

// In a recipient entry it stands between name and address, in a body between two paragraphs.
const QChar RS(30);

// Sender, title and date are fixed, because the expected texts below repeat them literally;
// recipients and body vary by test.
SmtpMessage message(const QStringList &recipients, const QString &body)
{
    SmtpMessage m;
    m.senderAddress = QStringLiteral("pdu@example.test");
    m.displayName = QStringLiteral("PDU Monitor");
    m.recipients = recipients;
    m.title = QStringLiteral("Disconnection - IP dongle group 03");
    m.body = body;
    m.dateText = QStringLiteral("Mon, 06 May 2024 07:08:09");
    return m;
}

TEST(MailData, HeadersBlankLineAndBody)
{
    const QByteArray data = composeMailData(message({"a@x.test"}, "2024/05/06 07:08:09\r\n\r\nline one"));
    // The address also stands in for the missing display name of the recipient. The body is
    // followed by a line end and a blank line; the single dot that ends SMTP data is not part of
    // this text.
    EXPECT_EQ(data,
              QByteArray("From: PDU Monitor<pdu@example.test>\r\n"
                         "Date: Mon, 06 May 2024 07:08:09\r\n"
                         "X-Mailer: JNQ Reporter v 2.x\r\n"
                         "To: a@x.test<a@x.test>\r\n"
                         "Subject: Disconnection - IP dongle group 03\r\n"
                         "\r\n"
                         "2024/05/06 07:08:09\r\n\r\nline one\r\n"
                         "\r\n"));
}

TEST(MailData, FurtherRecipientsOnFoldedLines)
{
    QStringList nine;
    for (int i = 1; i <= 9; ++i)
        nine << QStringLiteral("r%1@x.test").arg(i);
    const QByteArray two = composeMailData(message(nine.mid(0, 2), "b"));
    // The first recipient stands on the To line. Further ones follow a comma and a line end, and
    // the leading tab marks the line as a continuation of the same header.
    EXPECT_TRUE(two.contains("To: r1@x.test<r1@x.test>,\r\n\tr2@x.test<r2@x.test>\r\nSubject: "));
    const QByteArray all = composeMailData(message(nine, "b"));
    EXPECT_TRUE(all.contains(",\r\n\tr9@x.test<r9@x.test>\r\nSubject: "));
}

TEST(MailData, DotStuffingKeepsEveryLineOfTheBody)
{
    // A lone "." would end the data early; ".." must stay two dots after the
    // server removes the stuffed one.
    const QString body = QStringLiteral(".\r\n\r\n..two\r\n\r\n.hidden");
    const QByteArray data = composeMailData(message({"a@x.test"}, body));
    // A line that starts with a dot gets one more: "." becomes "..", "..two" becomes "...two" and
    // ".hidden" becomes "..hidden".
    EXPECT_TRUE(data.endsWith("\r\n..\r\n\r\n...two\r\n\r\n..hidden\r\n\r\n"));
    EXPECT_FALSE(data.contains("\r\n.\r\n"));
    // The dot after b ends its line instead of starting it, so it is not doubled.
    EXPECT_EQ(dotStuff(".a\r\nb.\r\n.\r\n"), QByteArray("..a\r\nb.\r\n..\r\n"));
}

TEST(MailData, DateTextInEnglishWithoutZone)
{
    // The day is padded to two digits.
    EXPECT_EQ(smtpDateText(QDateTime(QDate(2024, 1, 7), QTime(23, 5, 9))), QStringLiteral("Sun, 07 Jan 2024 23:05:09"));
}

TEST(MailRecipientList, BuildsEntriesForFilledSlotsInOrder)
{
    QStringList recipientSlots(10);
    recipientSlots[2] = QStringLiteral("two@x.test");
    recipientSlots[5] = QStringLiteral("five@x.test");
    // An entry is the address, the separator, the address again and a semicolon. Empty slots leave
    // no gap.
    EXPECT_EQ(BuildRecipientList(recipientSlots),
              "two@x.test" + QString(RS) + "two@x.test;five@x.test" + RS + "five@x.test;");
    EXPECT_EQ(BuildRecipientList(QStringList(10)), QString());
    // An address with a line break could carry an SMTP command of its own. That entry is left out
    // and the others are kept.
    recipientSlots[5] = QStringLiteral("five@x.test\r\nRCPT TO:<evil@x.test>");
    EXPECT_EQ(BuildRecipientList(recipientSlots), "two@x.test" + QString(RS) + "two@x.test;");
}

struct ParseCase {
    const char *name;
    QString to;
    QStringList recipients;
};

class ParseRecipients : public ::testing::TestWithParam<ParseCase> { };

TEST_P(ParseRecipients, TakesTheAddressPartOfEachEntry)
{
    EXPECT_EQ(toParseRecipients(GetParam().to), GetParam().recipients);
}

QString entries(int n)
{
    QString s;
    for (int i = 1; i <= n; ++i)
        s += QStringLiteral("Name %1").arg(i) + RS + QStringLiteral("r%1@x.test;").arg(i);
    return s;
}

// The addresses expected from entries(n), in the same order.
QStringList addresses(int n)
{
    QStringList l;
    for (int i = 1; i <= n; ++i)
        l << QStringLiteral("r%1@x.test").arg(i);
    return l;
}

// The limit is nine recipients, so of twelve entries the last three are dropped. An entry counts
// once its semicolon is there, which is why the tail is ignored. An entry is cut at its first
// separator, so a second one stays in the address. A list reading "0" comes from a missing key and
// yields nobody.
INSTANTIATE_TEST_SUITE_P(
    Lists, ParseRecipients,
    ::testing::Values(ParseCase{"empty", "", {}}, ParseCase{"missingKey", "0", {}},
                      ParseCase{"one", entries(1), addresses(1)}, ParseCase{"nine", entries(9), addresses(9)},
                      ParseCase{"twelveKeepsNine", entries(12), addresses(9)},
                      ParseCase{"entryWithoutSeparatorIsWhole", "plain@x.test;", {"plain@x.test"}},
                      ParseCase{
                          "onlyFirstSeparatorSplits", "n" + QString(RS) + "a" + RS + "b;", {"a" + QString(RS) + "b"}},
                      ParseCase{"textAfterLastSemicolonIgnored", entries(1) + "tail@x.test", addresses(1)},
                      ParseCase{"emptyEntriesLeftOut", ";" + QString(RS) + ";" + entries(1), addresses(1)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MailFile, NameIsHeadTimeAndNumbersWithoutSeparators)
{
    const QDateTime t(QDate(2024, 5, 6), QTime(7, 8, 9));
    // The numbers are joined without padding: 20240506070809 followed by 0, 7 and 100 ends in
    // 07100. They cannot be told apart again from the name, as 12, 3, 45 and 1, 23, 45 both give
    // 12345.
    EXPECT_EQ(MailFile::fileName({}, t, {0, 7, 100}), QStringLiteral("2024050607080907100.ini"));
    EXPECT_EQ(MailFile::fileName("H_", t, {12, 3, 45}), QStringLiteral("H_2024050607080912345.ini"));
}

TEST(MailFile, SentBodyTurnsParagraphMarksIntoBlankLines)
{
    MailFile f;
    f.EventTime = QStringLiteral("2024/05/06 07:08:09");
    f.Body = "first" + QString(RS) + "second";
    EXPECT_EQ(f.sentBody(), QStringLiteral("2024/05/06 07:08:09\r\n\r\nfirst\r\n\r\nsecond"));
    f.Body.clear();
    // An empty body still sends the event time and the blank line after it.
    EXPECT_EQ(f.sentBody(), QStringLiteral("2024/05/06 07:08:09\r\n\r\n"));
}

TEST(SmtpMessage, OnlyPlainAddressesStandInsideTheAngleBrackets)
{
    // An empty address passes this check, so a caller that needs a recipient has to test for that
    // itself.
    for (const char *address : {"", "ops@example.org", "a.b+c@[10.0.0.1]", "\"quoted\"@x"})
        EXPECT_TRUE(isPlainMailAddress(QString::fromLatin1(address))) << address;
    // Angle brackets, spaces, tabs, line ends and other control characters are refused, because
    // the address is placed between angle brackets in an SMTP command and could end it early.
    for (const char *address : {"evil@x> SIZE=999999999 <x", "<ops@example.org>", "ops@example.org>", "a b@x", "a\tb@x",
                                "a@x\r\n", "a\x01@x", " a@x"})
        EXPECT_FALSE(isPlainMailAddress(QString::fromLatin1(address))) << address;
}

TEST(MailFile, AnyValueWithALineBreakIsFlagged)
{
    MailFile f;
    f.To = entries(1);
    f.Title = QStringLiteral("Amp. alarm");
    EXPECT_FALSE(f.hasLineBreak());
    // Pointers to members let one loop spoil the fields in turn. Each round starts from a fresh
    // copy of f, so the flag can come from that one field alone.
    for (QString MailFile::*v : {&MailFile::EventTime, &MailFile::To, &MailFile::Cc, &MailFile::Bcc, &MailFile::Title,
                                 &MailFile::Body, &MailFile::Attachment}) {
        MailFile g = f;
        g.*v += QStringLiteral("\nTo=evil");
        EXPECT_TRUE(g.hasLineBreak());
    }
}

} // namespace

namespace {

TEST(MailFile, ReadsBackWhatWasWrittenCutToItsBuffers)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.ini"));
    MailFile f;
    f.EventTime = QStringLiteral("2024/05/06 07:08:09");
    f.To = entries(2);
    // Longer than what is read back: of 1500 characters the first 999 return, and of the body's
    // 12000 the first 9999. Writing such values still succeeds.
    f.Title = QString(1500, QLatin1Char('t'));
    f.Body = QString(12000, QLatin1Char('b'));
    ASSERT_TRUE(f.write(path));
    const MailFile g = MailFile::read(path);
    EXPECT_EQ(g.EventTime, f.EventTime);
    EXPECT_EQ(g.To, f.To);
    // A key written with an empty value reads back empty, unlike a key that is absent, as the file
    // made by hand below shows.
    EXPECT_EQ(g.Cc, QString());
    EXPECT_EQ(g.Title, f.Title.left(999));
    EXPECT_EQ(g.Body, f.Body.left(9999));

    QFile hand(dir.filePath(QStringLiteral("hand.ini")));
    ASSERT_TRUE(hand.open(QIODevice::WriteOnly));
    hand.write("[Mail]\r\nTitle=only a title\r\n");
    // Closing writes out the buffered text, which has to be on disk before the file is read by
    // name.
    hand.close();
    const MailFile h = MailFile::read(hand.fileName());
    EXPECT_EQ(h.Title, QStringLiteral("only a title"));
    EXPECT_EQ(h.To, QStringLiteral("0")); // a missing key reads "0", and so has no recipient
    EXPECT_TRUE(toParseRecipients(h.To).isEmpty());
    // The same contents in memory read the same.
    const MailFile m = MailFile::from(platform::IniFile(QByteArray("[Mail]\r\nTitle=only a title\r\n")));
    EXPECT_EQ(m.Title, h.Title);
    EXPECT_EQ(m.To, h.To);
}

// A value with a line break is refused whole: no mail file is left with
// some of its keys.
TEST(MailFile, WithALineBreakIsNotWrittenAtAll)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.ini"));
    MailFile f;
    f.EventTime = QStringLiteral("2024/05/06 07:08:09");
    f.To = QStringLiteral("a@example.com");
    f.Body = QStringLiteral("first\r\nTo=b@example.com");
    // The times and recipient are in order, so the line break in the body is what makes the write
    // fail.
    EXPECT_FALSE(f.write(path));
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace

// The sender reads the SMTP row of the settings cache at every send, so a
// changed setting takes effect with the next mail.
TEST(MailSettings, ComeFromTheSettingsCacheAsItStandsNow)
{
    // The cache is shared by the whole test program, so its row is copied here and restored at the
    // end. The checks between are EXPECT, which do not leave the test early and so do not skip the
    // restoring.
    const auto saved = corvantis::SettingsCache.SMTPConfiguration;
    // A reference, so the assignments below change the cache itself.
    auto &smtp = corvantis::SettingsCache.SMTPConfiguration;
    smtp.SMTPSer = "127.0.0.1";
    smtp.SMTPPort = "2525";
    smtp.UserEmail = "alarm@example.com";
    smtp.UserName = "PDU alarm";
    auto settings = corvantis::mailSettingsFromCache();
    EXPECT_EQ(settings.SMTPSer, "127.0.0.1");
    EXPECT_EQ(settings.SMTPPort, "2525");
    EXPECT_EQ(settings.UserEmail, "alarm@example.com");
    EXPECT_EQ(settings.UserName, "PDU alarm");
    smtp.SMTPPort = "25";
    // The port changed after the first call and shows up here without a reload, while the settings
    // taken before are a separate value.
    EXPECT_EQ(corvantis::mailSettingsFromCache().SMTPPort, "25");
    smtp = saved;
}
