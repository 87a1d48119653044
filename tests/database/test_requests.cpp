/*
 * Drives the request side of the database control: new rows of tb_Request are taken into a queue,
 * aged out or given their output, and rows of tb_Process are added and removed by token. The tests
 * put rows in with insertRequest, call ado as the service would, and read the outcome back with
 * request, rowCount or a statement on web. The order matters, since taking a request changes its
 * Status and so what the next call finds. The sweep tests also depend on how many calls came
 * before, because only each tenth call ages anything.
 */
#include "database/core/DatabaseError.h"
#include "database/RequestListItem.h"
#include "tests/database/WebFrontEndFixture.h"

#include <QSet>

#include <latch>
#include <thread>
#include <vector>

using namespace corvantis;

namespace {

using Requests = WebFrontEndFixture;

// Keeps the order and any duplicates of the queue, since the callers check both.
QStringList requestIDs(const RequestList &queue)
{
    QStringList ids;
    for (const RequestListItem &item : queue)
        ids.append(item.RequestID);
    return ids;
}

} // namespace

// The rows go in out of time order, so insertion order cannot pass for age. R-taken is the oldest
// but already has Status 0; if the status were ignored, it would come first in the result.
TEST_F(Requests, NewRequestsAreQueuedOldestFirstAndMarkedTaken)
{
    insertRequest("R-late", "admin", input("0x001", "a"), "2024/05/01 10:00:02");
    insertRequest("R-early", "guest", input("0x019", "b"), "2024/05/01 10:00:00");
    insertRequest("R-middle", "admin", input("0x006", "c") + input("0x007", "d"), "2024/05/01 10:00:01");
    insertRequest("R-taken", "admin", input("0x001", "e"), "2024/05/01 09:59:59", "0");

    // This item has no row in the table. It must stay at the front, which shows that toGETRequest
    // appends to the queue and neither clears nor sorts what is there.
    const RequestListItem alreadyQueued{"R-queued", "admin", input("0x001", "z")};
    RequestList queue{alreadyQueued};
    ado.toGETRequest(queue);

    EXPECT_EQ(queue,
              (RequestList{alreadyQueued,
                           {"R-early", "guest", input("0x019", "b")},
                           {"R-middle", "admin", input("0x006", "c") + input("0x007", "d")},
                           {"R-late", "admin", input("0x001", "a")}}));
    // Each list is Status, Timeout and Output. The three new rows now read like R-taken, with
    // Status 0 and nothing else altered.
    for (const char *id : {"R-late", "R-early", "R-middle", "R-taken"})
        EXPECT_EQ(request(id), (QStringList{"0", "0", ""})) << id;

    ado.toGETRequest(queue);
    EXPECT_EQ(queue.size(), 4) << "taken requests are never queued again";
}

// The three values are taken apart: a separator in one of them never moves
// text into another (cutting an Input at its character 29 is the
// dispatcher's).
TEST_F(Requests, SeparatorsInsideTheValuesStayInTheirOwnValue)
{
    // Starting each value with a QString makes every + append a character; a QChar plus a char
    // would not build text. The UserID comes to 1 + 1 + 5 + 1 = 8 characters, within its 16.
    const QChar GS(29), RS(30), US(31);
    // UserID holds at most 16 characters.
    const RequestListItem taken{QStringLiteral("R") + GS + "1" + RS + "0x12P", QStringLiteral("u") + GS + "0x008" + RS,
                                QStringLiteral("before") + GS + "after" + US};
    insertRequest(taken.RequestID, taken.UserID, taken.Input, "2024/05/01 10:00:00");
    RequestList queue;
    ado.toGETRequest(queue);
    EXPECT_EQ(queue, RequestList{taken});
}

// Two controls on one database (two service instances, or a service and a
// stale one still running) take new requests at the same moment: each
// request must reach exactly one queue, or its device commands run twice.
TEST_F(Requests, TwoControlsTakingAtOnceQueueEachRequestOnce)
{
    // One request per second, from 10:00:00 to 10:04:59; number 75 gets 10:01:15. The number in
    // the ID is padded to four digits, so sorting the IDs as text gives the order of age that is
    // checked further down.
    constexpr int kRequests = 300;
    QSet<QString> inserted;
    for (int i = 0; i < kRequests; ++i) {
        const QString id = QStringLiteral("R-%1").arg(i, 4, 10, QLatin1Char('0'));
        insertRequest(id, "admin", input("0x001", id),
                      QStringLiteral("2024/05/01 10:%1:%2")
                          .arg(i / 60, 2, 10, QLatin1Char('0'))
                          .arg(i % 60, 2, 10, QLatin1Char('0')));
        inserted.insert(id);
    }

    // Each thread opens its connection before it waits here, so the time spent connecting does not
    // let one control finish before the other begins.
    std::latch start(2);
    // A thread writes only to the element of its own index, so no lock is needed; the test reads
    // both after the joins.
    RequestList queues[2];
    QString failures[2];
    auto take = [&](int which) {
        uctlADO control;
        openAsService(control);
        start.arrive_and_wait();
        // An exception that left the thread function would end the whole process, so a database
        // error is kept as text and checked in the main thread.
        try {
            // Later rounds pick up what an earlier call left, and must not add a request that
            // either control has already taken.
            for (int round = 0; round < 3; ++round)
                control.toGETRequest(queues[which]);
        } catch (const DatabaseError &e) {
            failures[which] = e.description();
        }
        control.toCloseConn();
    };
    std::thread first(take, 0);
    std::thread second(take, 1);
    first.join();
    second.join();
    // A failed control would also spoil the counts below, so the test stops here with the
    // description of the error.
    ASSERT_EQ(failures[0], "");
    ASSERT_EQ(failures[1], "");

    // The size and the set are both needed. If one request were queued twice and another lost, the
    // size would still be 300 but the set would hold only 299.
    const QStringList all = requestIDs(queues[0]) + requestIDs(queues[1]);
    EXPECT_EQ(all.size(), kRequests) << "queued " << queues[0].size() << " and " << queues[1].size();
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()), inserted);
    for (const RequestList &queue : queues) {
        const QStringList ids = requestIDs(queue);
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << "each control takes oldest first";
    }
    EXPECT_EQ(web.runStatement("SELECT count(*) FROM \"tb_Request\" WHERE \"Status\" <> '0'").rows.at(0).text(0), "0");
}

// Calls 10, 20 and 30 raise the Timeout of R-taken to 1, 2 and 3, and call 40 deletes the row.
// R-new starts with Timeout 3, so it would vanish at call 10 if the sweep did not look at Status.
TEST_F(Requests, SweepAgesTakenRequestsOnEveryTenthCallAndDeletesThemOnTheFourth)
{
    insertRequest("R-taken", "admin", input("0x001", "a"), "2024/05/01 10:00:00", "0", "0");
    insertRequest("R-new", "admin", input("0x001", "b"), "2024/05/01 10:00:01", "1", "3");

    struct Step {
        int calls; // calls of toDELETERequest before the check
        // Without a value, the row must be gone.
        std::optional<QStringList> taken; // Status, Timeout, Output of R-taken
    };
    // The counts add up to checks after calls 9, 10, 19, 20, 30, 39 and 40, so most changes are
    // checked on both sides of the call that makes them.
    const QList<Step> steps{
        {9, QStringList{"0", "0", ""}},
        {1, QStringList{"0", "1", ""}},
        {9, QStringList{"0", "1", ""}},
        {1, QStringList{"0", "2", ""}},
        {10, QStringList{"0", "3", ""}},
        {9, QStringList{"0", "3", ""}},
        {1, std::nullopt},
    };
    int total = 0;
    for (const Step &step : steps) {
        for (int i = 0; i < step.calls; ++i)
            ado.toDELETERequest();
        total += step.calls;
        EXPECT_EQ(request("R-taken"), step.taken) << "after call " << total;
        EXPECT_EQ(request("R-new"), (QStringList{"1", "3", ""})) << "a new request waits however long";
    }
}

// A Timeout that is no number can never age out; the sweep deletes that
// request and carries on with the others.
TEST_F(Requests, SweepDeletesRequestsWhoseTimeoutIsNoNumberAndGoesOn)
{
    // Rows with unusable values stand between good ones and the times rise in the same order, so a
    // sweep that gave up at a bad row would leave a later one unaged.
    const QList<std::pair<QString, QString>> rows{{"R-a", "0"}, {"R-empty", ""}, {"R-letter", "x"},
                                                  {"R-b", "2"}, {"R-sign", "-"}, {"R-c", "3"}};
    int second = 0;
    for (const auto &[id, timeout] : rows)
        insertRequest(id, "admin", input("0x001", id),
                      QStringLiteral("2024/05/01 10:00:%1").arg(second++, 2, 10, QLatin1Char('0')), "0", timeout);
    // Ten calls make exactly one ageing pass.
    for (int i = 0; i < 10; ++i)
        ado.toDELETERequest();

    EXPECT_EQ(request("R-a"), (QStringList{"0", "1", ""}));
    EXPECT_EQ(request("R-b"), (QStringList{"0", "3", ""}));
    // R-c goes for its age, as its Timeout was already 3; the other three go because their Timeout
    // cannot be counted up.
    for (const char *gone : {"R-empty", "R-letter", "R-sign", "R-c"})
        EXPECT_EQ(request(gone), std::nullopt) << gone;
}

// The output holds a backslash and character 31, and both must come back unchanged. Status 0 and
// Timeout 2 stay as inserted. An unknown RequestID is no error and adds no row.
TEST_F(Requests, OutputIsWrittenExactlyAndNothingElseChanges)
{
    insertRequest("R-csv", "admin", input("0x044", "1"), "2024/05/01 10:00:00", "0", "2");
    const QString names = QStringLiteral("Temp_20240501\\PDU01.csv") + QChar(31) + "Temp_20240501\\PDU02.csv";
    ado.toSETRequestByID("R-csv", names);
    EXPECT_EQ(request("R-csv"), (QStringList{"0", "2", names}));
    EXPECT_NO_THROW(ado.toSETRequestByID("R-missing", "x"));
    EXPECT_EQ(rowCount("tb_Request"), 1);
}

// A device command's row takes a token that no row in flight holds: a drawn
// token that is there already is drawn again, never refused or overwritten.
TEST_F(Requests, ProcessRowTakesATokenThatNoRowHolds)
{
    ado.toAddRequest("R-7123", "01");
    // Three draws make one token: 0.01, 0.02 and 0.03 give 1, 2 and 3, so R-7123, which is in use.
    // The next three give R-7456.
    const std::vector<double> draws{0.01, 0.02, 0.03, 0.04, 0.05, 0.06};
    std::size_t next = 0;
    // A seventh draw would make at() throw, so the number of attempts is bounded here, and the
    // check of next shows that all six were used.
    EXPECT_EQ(ado.toAddProcessRow("R-7", "03", [&] { return draws.at(next++); }), "R-7456");
    EXPECT_EQ(next, draws.size());
    const auto stored = web.runStatement("SELECT \"Idx\", \"Value\" FROM \"tb_Process\" ORDER BY \"Idx\"");
    ASSERT_EQ(stored.rows.size(), 2);
    EXPECT_EQ(stored.rows.at(0).text("Idx"), "R-7123");
    // Still the group of the first command, so the clash did not overwrite its row.
    EXPECT_EQ(stored.rows.at(0).text("Value"), "01");
    EXPECT_EQ(stored.rows.at(1).text("Idx"), "R-7456");
    EXPECT_EQ(stored.rows.at(1).text("Value"), "03");

    // Drawn at random, one token for each command of the same request.
    const QString drawn = ado.toAddProcessRow("R-7", "03");
    // The random part is unknown, so only the prefix is checked; the row count shows that a third
    // row was added.
    EXPECT_TRUE(drawn.startsWith("R-7")) << drawn.toStdString();
    EXPECT_EQ(rowCount("tb_Process"), 3);
}

TEST_F(Requests, ProcessRowsAreKeyedByTheirToken)
{
    // The longest token: a RequestID of full width and three draws of 100.
    const QString longest = QString(22, QLatin1Char('9')) + "100100100";
    // The split literal shows the parts of one token: RequestID R-1 and the draws 7, 42 and 100
    // join to R-1742100. A bare R-1 is a separate row beside it.
    const QList<std::pair<QString, QString>> processes{{"R-1"
                                                        "7"
                                                        "42"
                                                        "100",
                                                        "03"},
                                                       {longest, "15"},
                                                       {"R-1", "03"}};
    for (const auto &[token, group] : processes)
        ado.toAddRequest(token, group);
    const auto stored = web.runStatement("SELECT \"Idx\", \"Value\" FROM \"tb_Process\" ORDER BY \"Idx\"");
    ASSERT_EQ(stored.rows.size(), 3);
    EXPECT_EQ(stored.rows.at(0).text("Idx"), longest);
    EXPECT_EQ(stored.rows.at(0).text("Value"), "15");

    // Unlike toAddProcessRow, toAddRequest draws no other token: a duplicate throws and leaves the
    // rows as they were.
    EXPECT_THROW(ado.toAddRequest(longest, "01"), DatabaseError) << "a token already in flight";
    EXPECT_EQ(rowCount("tb_Process"), 3);

    // toSETRequest deletes the row of a token. Deleting R-1 again, or a token that was not there,
    // is no error, and the longest token stays.
    ado.toSETRequest("R-1742100");
    ado.toSETRequest("R-1");
    EXPECT_NO_THROW(ado.toSETRequest("R-1"));
    EXPECT_NO_THROW(ado.toSETRequest("-"));
    const auto left = web.runStatement("SELECT \"Idx\" FROM \"tb_Process\"");
    ASSERT_EQ(left.rows.size(), 1);
    EXPECT_EQ(left.rows.at(0).text("Idx"), longest);
}
