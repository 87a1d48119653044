/*
 * Classifies text by its UTF-16 code units and makes it fit for line-based files and logs. The
 * tests stop at the first character that decides the answer. One control-character rule drives the
 * detection, the blanking and the log quoting, so these agree on which characters count.
 */
#include "platform/TextChecks.h"

#include <algorithm>

namespace platform {

bool hasLineBreak(const QString &text) { return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')); }

bool isPrintableAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 32 && c.unicode() <= 126; });
}

bool isLatin1(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 255; });
}

bool isControlCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return u < 32 || (u >= 127 && u <= 159);
}

bool hasControlCharacter(const QString &text) { return std::any_of(text.cbegin(), text.cend(), isControlCharacter); }

QString withControlCharactersBlanked(QString text)
{
    // Most texts hold none: they are returned without a copy.
    if (!hasControlCharacter(text))
        return text;
    // Writing through the loop detaches the string, so the caller's text stays as it was; the
    // length is kept.
    for (QChar &c : text) {
        if (isControlCharacter(c))
            c = QLatin1Char(' ');
    }
    return text;
}

QString logQuoted(const QString &text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            quoted += QLatin1String("\\\"");
            break;
        // Doubling the backslash keeps output unambiguous: a typed backslash and n differ from a
        // real line break.
        case u'\\':
            quoted += QLatin1String("\\\\");
            break;
        case u'\r':
            quoted += QLatin1String("\\r");
            break;
        case u'\n':
            quoted += QLatin1String("\\n");
            break;
        case u'\t':
            quoted += QLatin1String("\\t");
            break;
        default:
            // The number is zero-padded hex: code 27 becomes \x1b, code 7 becomes \x07.
            if (isControlCharacter(c))
                quoted += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
            else if (u == 0x2028 || u == 0x2029)
                quoted += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
            else
                quoted += c;
        }
    }
    quoted += QLatin1Char('"');
    return quoted;
}

} // namespace platform
