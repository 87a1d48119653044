/*
 * Pins down which characters count as printable ASCII, as Latin-1 and as control characters, and
 * how logQuoted writes a value. The first two tests check the bounds from both sides. The last
 * compares exact output, then runs isControlCharacter over it, so it relies on what the second
 * test establishes.
 */
#include "platform/TextChecks.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(TextChecks, PrintableAsciiAndLatin1Bounds)
{
    // The rows sit on the edges: 31 and 127 enclose the printable range, 0xFF is the last Latin-1
    // value and 0x100 the first beyond it. Empty text passes both checks.
    const struct {
        QString text;
        bool printable;
        bool latin1;
    } cases[] = {
        {QString(), true, true},
        {QStringLiteral(" Rack ~A1"), true, true},
        {QString(QChar(31)), false, true},
        {QString(QChar(127)), false, true},
        {QStringLiteral("a\r\nb"), false, true},
        {QString(QChar(0xE9)), false, true},
        {QString(QChar(0xFF)), false, true},
        {QString(QChar(0x100)), false, false},
        {QStringLiteral("pub") + QChar(0x20AC), false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(isPrintableAscii(c.text), c.printable) << c.text.toStdString();
        EXPECT_EQ(isLatin1(c.text), c.latin1) << c.text.toStdString();
    }
}

TEST(TextChecks, ControlCharactersAreBelow32DelAndTheSecondSet)
{
    // The counter is an int because a 16-bit one would wrap after 0xFFFF and never end the loop.
    for (int u = 0; u < 0x10000; ++u) {
        const bool control = u < 32 || (u >= 127 && u <= 159);
        EXPECT_EQ(isControlCharacter(QChar(u)), control) << u;
    }
    EXPECT_FALSE(hasControlCharacter(QStringLiteral("R\u00e9sum\u00e9 ~ <rack>")));
    EXPECT_TRUE(hasControlCharacter(QStringLiteral("x\u001b[2Jy")));
    EXPECT_TRUE(hasControlCharacter(QStringLiteral("a\u0085")));
}

// No value quoted for a log can end the line, start a new one, or reach the
// terminal as a control sequence; what is printable stays as it is.
TEST(TextChecks, LogQuotedEscapesWhatCouldBreakOrForgeALine)
{
    const struct {
        QString text;
        QString quoted;
    } cases[] = {
        {QString(), QStringLiteral("\"\"")},
        {QStringLiteral("req-1 \u00e9\u20ac"), QStringLiteral("\"req-1 \u00e9\u20ac\"")},
        {QStringLiteral("a\"b\\c"), QStringLiteral("\"a\\\"b\\\\c\"")},
        {QStringLiteral("a\r\nb\tc"), QStringLiteral("\"a\\r\\nb\\tc\"")},
        {QStringLiteral("x\u001b[2J\u0007\by"), QStringLiteral("\"x\\x1b[2J\\x07\\x08y\"")},
        {QString(QChar(0)) + QChar(0x1d) + QChar(0x7f), QStringLiteral("\"\\x00\\x1d\\x7f\"")},
        {QStringLiteral("a\u0085b\u009bc"), QStringLiteral("\"a\\x85b\\x9bc\"")},
        {QStringLiteral("a\u2028b\u2029c"), QStringLiteral("\"a\\u2028b\\u2029c\"")},
    };
    for (const auto &c : cases) {
        const QString quoted = logQuoted(c.text);
        EXPECT_EQ(quoted, c.quoted) << c.text.toStdString();
        // The separators are named here because they lie above 159, where isControlCharacter is
        // false.
        for (const QChar ch : quoted)
            EXPECT_FALSE(isControlCharacter(ch) || ch == QChar(0x2028) || ch == QChar(0x2029)) << quoted.toStdString();
    }
}
