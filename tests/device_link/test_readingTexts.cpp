/*
 * Pins the texts shown for raw dongle readings: currents, their sum, temperature, humidity and
 * status words. Tables of input and expected text fix the edge cases, such as dashes, short
 * readings and letters among the digits. The last test then compares each numeric conversion with
 * its ByNumber counterpart over whole ranges of digit readings, so a change to one of the two
 * paths has to keep the other in step.
 */
#include "device_link/mConvertion.h"

#include <gtest/gtest.h>

using namespace corvantis;

namespace {
struct OneArg {
    const char *in;
    const char *out;
};
} // namespace

TEST(ReadingTexts, CurrentInTenths)
{
    // The results fit a point set after the second character, one character kept behind it, and a
    // number then written in its shortest form: "120" becomes "12.0", then "12". A short "12"
    // therefore stays 12 and is not read as 1.2, and "1234" loses its last digit.
    const std::vector<OneArg> cases = {
        {"123", "12.3"},  {"120", "12"}, {"005", "0.5"},   {"001", "0.1"},  {"000", "0"}, {"999", "99.9"},
        {"1234", "12.3"}, {"12", "12"},  {"1", "1"},       {"-", "0"},      {"--", "0"},  {"---", "0"},
        {"1a3", "1a.3"},  {"", "."},     {"----", "--.-"}, {"-12", "-1.2"},
    };
    for (const OneArg &c : cases)
        EXPECT_EQ(toCurrentText(c.in), c.out) << c.in;
}

TEST(ReadingTexts, StatusWords)
{
    // The code is compared as text, not as a number, so "01" is not taken for "1".
    const std::vector<OneArg> cases = {
        {"0", "Disconnected"}, {"1", "Connected"}, {"2", "Alarm"},      {"3", "Alarm"},     {"4", "Alarm"},
        {"5", "Undefined"},    {"", "Undefined"},  {"01", "Undefined"}, {"-", "Undefined"},
    };
    for (const OneArg &c : cases)
        EXPECT_EQ(toStatusText(c.in), c.out) << c.in;
}

TEST(ReadingTexts, CurrentSumCountsPlaceholdersAndNonNumbersAsZero)
{
    struct Case {
        const char *a;
        const char *b;
        const char *sum;
    };
    // "1a3" counts as zero here, although toCurrentText shows it as "1a.3". The pair "001" and
    // "002" must give 0.3 without the rounding error that 0.1 + 0.2 has in binary floating point.
    const std::vector<Case> cases = {
        {"123", "045", "16.8"}, {"123", "---", "12.3"}, {"-", "--", "0"},      {"999", "999", "199.8"},
        {"1a3", "010", "1"},    {"005", "005", "1"},    {"001", "002", "0.3"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toCurrentSumText(c.a, c.b), c.sum) << c.a << " + " << c.b;
}

TEST(ReadingTexts, SensorStatusTestsTheFlagsFirst)
{
    struct Case {
        const char *f1;
        const char *f2;
        const char *s;
        const char *text;
    };
    // Only the text "0" clears a flag: empty flags let the status decide, as the last case shows.
    const std::vector<Case> cases = {
        {"0", "0", "2", "N/A"}, // the first flag before the second
        {"0", "1", "1", "N/A"},       {"1", "0", "1", "Deactivate"}, {"1", "1", "0", "Disconnected"},
        {"1", "1", "1", "Connected"}, {"1", "1", "2", "Alarm"},      {"1", "1", "3", "Alarm"},
        {"1", "1", "4", "Alarm"},     {"1", "1", "5", "N/A"}, // where toStatusText says Undefined
        {"", "", "1", "Connected"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toSensorStatusText(c.f1, c.f2, c.s), c.text) << c.f1 << c.f2 << c.s;
}

TEST(ReadingTexts, TemperatureInTenths)
{
    // The point goes after the third character, so "0255" is 25.5 but the three-digit "250" stays
    // 250. Four dashes are a placeholder here, unlike in a current.
    const std::vector<OneArg> cases = {
        {"1234", "123.4"}, {"0250", "25"}, {"0255", "25.5"}, {"0005", "0.5"},   {"0000", "0"},  {"-", "0"},
        {"--", "0"},       {"---", "0"},   {"----", "0"},    {"02x5", "02x.5"}, {"250", "250"},
    };
    for (const OneArg &c : cases)
        EXPECT_EQ(toTemperatureText(c.in), c.out) << c.in;
}

TEST(ReadingTexts, HumidityAsWholeNumber)
{
    // Input that gives no 16-bit whole number comes back unchanged instead of as 0; -32768 is the
    // lowest value that still fits.
    const std::
        vector<OneArg>
            cases =
                {
                    {"045", "45"},        {"100", "100"},     {"0", "0"},       {"-", "0"},
                    {"--", "0"},          {"---", "0"},       {"----", "----"}, // not a placeholder here, and no number
                    {"4a", "4a"},         {"", ""},           {"nan", "nan"},   {"44.5", "44"},
                    {"45.5", "46"}, // halves to the even number
                    {"32767", "32767"},   {"32768", "32768"}, // past 16 bits: unchanged
                    {"-32768", "-32768"},
                };
    for (const OneArg &c : cases)
        EXPECT_EQ(toHumidityText(c.in), c.out) << c.in;
}

// The display texts read digit-only readings without floating point; every
// 1- to 4-digit reading (and every pair of 3-digit currents for the sum)
// must give what the general path through floating point gives.
namespace {
// Pads with leading zeros, so digits(5, 3) is "005"; a value wider than the width would not be
// cut.
QString digits(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }
} // namespace

TEST(ReadingTexts, DigitReadingsGiveWhatTheGeneralPathGives)
{
    // Each width is run separately because leading zeros change the result: as a current, "12" is
    // 12 but "012" is 1.2.
    for (int width = 1; width <= 4; ++width) {
        int limit = 1;
        for (int i = 0; i < width; ++i)
            limit *= 10;
        for (int value = 0; value < limit; ++value) {
            const QString reading = digits(value, width);
            ASSERT_EQ(toCurrentText(reading), toCurrentTextByNumber(reading)) << reading.toStdString();
            ASSERT_EQ(toTemperatureText(reading), toTemperatureTextByNumber(reading)) << reading.toStdString();
            ASSERT_EQ(toHumidityText(reading), toHumidityTextByNumber(reading)) << reading.toStdString();
        }
    }
    // These texts are paired with digit readings in both positions, since either argument alone
    // can rule out the digit-only path.
    for (const char *other : {"-", "---", "1a3", "", "12", "0235x"}) {
        for (int value = 0; value < 1000; ++value) {
            const QString reading = digits(value, 3);
            ASSERT_EQ(toCurrentSumText(reading, other), toCurrentSumTextByNumber(reading, other)) << other;
            ASSERT_EQ(toCurrentSumText(other, reading), toCurrentSumTextByNumber(other, reading)) << other;
        }
    }
    // All 1,000,000 ordered pairs are compared, up to 999 + 999, which is 199.8.
    for (int a = 0; a < 1000; ++a) {
        const QString first = digits(a, 3);
        for (int b = 0; b < 1000; ++b) {
            const QString second = digits(b, 3);
            ASSERT_EQ(toCurrentSumText(first, second), toCurrentSumTextByNumber(first, second)) << a << " + " << b;
        }
    }
}
