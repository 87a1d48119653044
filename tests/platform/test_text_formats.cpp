/*
 * Checks zero-padded number keys and date-time stamps, the latter written and read back.
 */
#include "platform/TextFormats.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(TextFormats, TwoDigitKeys)
{
    // Two digits is a minimum width, not a limit: 100 keeps all three.
    const struct {
        int number;
        const char *text;
    } cases[] = {{0, "00"}, {1, "01"}, {9, "09"}, {15, "15"}, {99, "99"}, {100, "100"}};
    for (const auto &c : cases)
        EXPECT_EQ(twoDigits(c.number), QLatin1String(c.text)) << c.number;
}

TEST(TextFormats, StampsWrittenAndReadAlike)
{
    const QDateTime when(QDate(2026, 3, 1), QTime(9, 5, 7));
    EXPECT_EQ(stampText(when), QStringLiteral("2026/03/01 09:05:07"));
    // The round trip is exact only because the time has no milliseconds; the text stops at
    // seconds.
    EXPECT_EQ(fromStampText(stampText(when)), when);
    // The seconds and the zero padding are part of the form.
    for (const char *other :
         {"2026/3/1 09:05:07", "2026/03/01 09:05", "2026-03-01 09:05:07", "2026/02/30 09:05:07", ""})
        EXPECT_FALSE(fromStampText(QLatin1String(other)).isValid()) << other;
}
