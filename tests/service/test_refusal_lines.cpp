// What the service logs of a request that names odd values: the front end
// chooses RequestID and UserID, and a line that printed one of them raw could
// be broken in two, forged or could send a terminal its control sequences.

#include "platform/TextChecks.h"
#include "tests/service/HandlerRig.h"
#include "tests/support/LoggedWarnings.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvantis;

namespace {

class RefusalLines : public HandlerRig {
protected:
    // The request as the front end writes it, then one request tick.
    void send(const QString &RequestID, const QString &UserID, const QString &Input)
    {
        const QString stamp = platform::stampText(QDateTime(QDate(2026, 3, 1), QTime(10, 0)).addSecs(++m_sent));
        frontEnd(dbtest::PsqlFrontEnd::insertRequest(RequestID, UserID, Input, stamp));
        m_dispatcher->tick();
    }

    static QString command(const char *code, const QStringList &fields)
    {
        QString text = QStringLiteral("REQ_") + QLatin1String(code) + QChar(31) + QStringLiteral("x");
        for (const QString &field : fields)
            text += QChar(31) + field;
        return text + QChar(30);
    }

    int m_sent = 0;
};

// A character that a log reader or terminal acts on rather than shows.
bool breaksALine(QChar c) { return platform::isControlCharacter(c) || c == QChar(0x2028) || c == QChar(0x2029); }

} // namespace

TEST_F(RefusalLines, NoRequestIDOrUserIDReachesALogLineUnquoted)
{
    const QChar LS(0x2028), NEL(0x85), CSI(0x9B), DEL(0x7F), ESC(0x1B);
    // One refusal of each kind that names the request: an unknown code, the
    // places of the device, group link, PDU table, login and log handlers,
    // a refused setting and a recipient slot.
    const QString refusals = command("0x999", {}) + command("0x008", {"99", "1", "1", "1"}) + command("0x009", {"x"})
        + command("0x046", {"99", "1", "1"}) + command("0x041", {"9"}) + command("0x043", {"x"})
        + command("0x037", {"x"}) + command("0x039", {"1", QString(17, 'u'), "pw"}) + command("0x038", {"99", "a@b"});
    const int refusalCount = 9;
    const struct {
        const char *what;
        QString RequestID;
        QString UserID;
        int lines; // naming the RequestID
    } cases[] = {
        {"line separator", "L" + QString(LS) + "forged", "web" + QString(LS), refusalCount},
        {"next line", "N" + QString(NEL) + "x", "web", refusalCount},
        {"CSI and DEL", "C" + QString(CSI) + "31m" + DEL, "web", refusalCount},
        // Below 32: refused whole by the dispatcher, with its UserID.
        {"escape", "E" + QString(ESC) + "[31m", "u" + QString(LS) + "x", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LoggedWarnings logged(LoggedWarnings::EveryLine);
        send(c.RequestID, c.UserID, refusals);
        for (const QString &line : logged.lines)
            EXPECT_FALSE(std::any_of(line.begin(), line.end(), breaksALine)) << line.toStdString();
        const QString id = platform::logQuoted(c.RequestID);
        EXPECT_EQ(std::count_if(logged.lines.begin(), logged.lines.end(),
                                [&](const QString &line) { return line.contains(QLatin1String("request ") + id); }),
                  c.lines)
            << logged.lines.join('\n').toStdString();
        if (c.lines == 1) {
            EXPECT_TRUE(logged.mention(QStringLiteral("of user ") + platform::logQuoted(c.UserID)));
        }
    }
}
