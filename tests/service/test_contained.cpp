// The service's one "catch, log and go on": what a failing step logs, and
// that the caller goes on.

#include "database/core/DatabaseError.h"
#include "service/Contained.h"
#include "service/ServiceLogging.h"
#include "tests/support/LoggedWarnings.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace corvantis;

namespace {

// Rows of a table that drives contained(): each pairs a step that returns or throws with the
// result and log line expected of it. The test runs every step through contained() under a fresh
// warning recorder, then compares the returned flag, the number of runs and the recorded lines. An
// exception that escaped contained() would fail the test instead of reaching those checks.
struct ContainedCase {
    const char *why;
    // Up to three parts: the action, the kind of subject and its id. A text id is logged quoted
    // and escaped, a number bare: "R1" but 3.
    StepName name;
    std::function<void()> step;
    bool ranThrough;
    QString line; // the one warning; empty: none
};

} // namespace

TEST(Contained, AFailingStepIsLoggedOnceByNameAndErrorAndTheCallerGoesOn)
{
    // The expected lines are raw strings, so \n in them is a backslash and an n, while the same
    // spelling in a step's input is a real line break.
    const ContainedCase cases[] = {
        {"runs through", {"sweeping old requests"}, [] {}, true, {}},
        {"a failing statement",
         {"removing the process row", "of request", QStringLiteral("R1")},
         [] { throw DatabaseError(QStringLiteral("statement failed")); },
         false,
         QStringLiteral(R"(removing the process row of request "R1" failed: "statement failed")")},
        {"any other error, a group",
         {"reconnection log row", "of group index", 3},
         [] { throw std::out_of_range("index"); },
         false,
         QStringLiteral(R"(reconnection log row of group index 3 failed: "index")")},
        {"no subject",
         {"the start-up reset"},
         [] { throw DatabaseError(QStringLiteral("the database connection is closed")); },
         false,
         QStringLiteral(R"(the start-up reset failed: "the database connection is closed")")},
        // A request id or an error text that holds a line break cannot
        // forge a second log line.
        {"control characters escaped",
         {"0x008", "of request", QStringLiteral("R1\nforged")},
         [] { throw DatabaseError(QStringLiteral("bad\r\nline")); },
         false,
         QStringLiteral(R"(0x008 of request "R1\nforged" failed: "bad\r\nline")")},
        {"line separators and the second control set escaped",
         {"0x008", "of request", QStringLiteral("R1") + QChar(0x2028) + QChar(0x85) + QChar(0x9B) + QChar(0x7F)},
         [] { throw DatabaseError(QStringLiteral("value ") + QChar(0x2029) + QStringLiteral("\"x\"")); },
         false,
         QStringLiteral(R"(0x008 of request "R1\u2028\x85\x9b\x7f" failed: "value \u2029\"x\"")")},
    };
    for (const ContainedCase &c : cases) {
        SCOPED_TRACE(c.why);
        LoggedWarnings warnings;
        int runs = 0;
        const bool ranThrough = contained(lcServiceRequests, c.name, [&] {
            // Counted before the step runs, so a step that throws counts too.
            ++runs;
            c.step();
        });
        EXPECT_EQ(ranThrough, c.ranThrough);
        EXPECT_EQ(runs, 1);
        // Comparing the whole list also catches a surplus warning.
        EXPECT_EQ(warnings.lines, c.line.isEmpty() ? QStringList() : QStringList{c.line});
    }
}
