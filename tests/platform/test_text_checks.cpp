#include "platform/TextChecks.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(TextChecks, PrintableAsciiAndLatin1Bounds)
{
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
