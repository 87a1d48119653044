// The status evaluations against a scratch copy of the service database:
// exactly the changed columns of tb_PDU and tb_Outlet, the event log rows,
// and the queued alarm mails (mail file and tb_MailList row).

#include "database/core/DatabaseError.h"
#include "database/core/SchemaTables.h"
#include "database/uctlADO.h"
#include "mail/MailFile.h"
#include "mail/uctlMailEngine.h"
#include "service/SensorStatusEvaluation.h"
#include "service/StatusEvaluationStore.h"
#include "tests/service/StatusReplies.h"
#include "tests/support/DbTestEnv.h"
#include "tests/support/ServiceDatabase.h"
#include "platform/TextFormats.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace corvantis;
using namespace statustest;

namespace {

// Both indexes count from zero while the stored keys are two-digit texts counted from one, so 6
// goes with "07" and 3 with "04". SetUp asserts the first pairing before a test relies on it.
constexpr qint16 G = 6; // group key "07"
constexpr int P = 3; // level "04"
// Stands between the two halves of a recipient in a mail's To text, as queuedMails() expects it:
// address, RS, address again, then a semicolon.
const QChar RS(30);

// Joins a scratch database, the in-memory tables and a hand-moved clock. A test changes m_readings
// or the record in memory, calls evaluate(), and then reads back what reached the database through
// the row helpers.
class StatusStore : public ::testing::Test {
protected:
    // The order matters: the database must exist before the connections open, and the groups are
    // loaded from it before ConnectionTable[G] can be checked. GoogleTest runs TearDown even when
    // this method skips or fails halfway.
    void SetUp() override
    {
        SKIP_WITHOUT_DATABASE();
        // The tables are global and outlive a test, so they are reset here as well as in TearDown.
        resetTables();
        m_db = std::make_unique<dbtest::ServiceDatabase>("statusstore");
        ASSERT_TRUE(m_db->ok()) << m_db->error().toStdString();
        m_ado.toOpenConn(dbtest::superuserPassword(), "postgres", "", m_db->name());
        m_ado.toGETConnection();
        m_ado.toGETIPDongle();
        ASSERT_EQ(ConnectionTable[G].PDUGroup, "07");
        m_mail = std::make_unique<uctlMailEngine>(m_cacheRoot.path() + "/EmailServ/Cache/");
        m_mail->toOpenConn(dbtest::superuserPassword(), "postgres", "", m_db->name());
        m_store = std::make_unique<StatusEvaluationStore>(m_ado, *m_mail, m_clock);
        SettingsCache.SMTPConfiguration.Enable = "1";
        SettingsCache.SMTPConfiguration.Interval = "15";
        // Slots 0 and 2 are filled and slot 1 is not, so the To text checked in queuedMails() also
        // shows that a gap in the list adds no empty recipient.
        SettingsCache.MailRecipient[0].EmailAddress = "ops@corvantis.test";
        SettingsCache.MailRecipient[2].EmailAddress = "night@corvantis.test";
    }

    // Takes things down in reverse: the store goes before the mail engine and connection it was
    // built on, and both connections close before the scratch database object is released.
    void TearDown() override
    {
        m_store.reset();
        // The engine is still null when SetUp skipped or stopped at a failed assertion before
        // creating it.
        if (m_mail)
            m_mail->toCloseConn();
        m_mail.reset();
        m_ado.toCloseConn();
        m_db.reset();
        resetTables();
    }

    // Gives the live record in the global table, not a copy. Writing to it changes what the next
    // evaluation compares the reply with, while the database row stays as it was.
    PDURecord &pdu() { return IPDongleTable[G].PDUs[P]; }

    // Evaluates the readings; returns the statements it ran.
    quint64 evaluate(bool sensor = false)
    {
        // The count is taken as a difference, so queries the helpers ran on the same connection
        // between two evaluations do not disturb it.
        const quint64 before = m_ado.statementCount();
        // The sensor flag has to pick both the form of the reply and the function that evaluates
        // it; the two must match.
        const QString reply = statusReply(m_readings, P, sensor);
        if (sensor)
            EvaluatePDUSensorStatus(reply, G, m_clock, *m_store);
        else
            EvaluatePDUStatus(reply, G, m_clock, *m_store);
        return m_ado.statementCount() - before;
    }

    QString pduColumn(const QString &column)
    {
        // A column name cannot be bound as a parameter, so it is put into the text, while the keys
        // are bound.
        const auto rows = m_ado
                              .runStatement(QStringLiteral("SELECT \"%1\" AS v FROM \"tb_PDU\" WHERE \"PDUGroup\" = ? "
                                                           "AND \"DeviceLevel\" = ?")
                                                .arg(column),
                                            {"07", "04"})
                              .rows;
        // A missing or doubled row gives a text of its own, which keeps it apart from a column
        // that is really empty, such as ControlTime after it has been cleared.
        return rows.size() == 1 ? rows[0].text("v") : QStringLiteral("<no row>");
    }

    // "OutletID=OutletStatus OutletName" of every outlet row of the PDU.
    QStringList outletRows()
    {
        // Outlet numbers are padded to two digits, so ordering them as text is also numeric order
        // and list index 7 is outlet "08".
        QStringList list;
        for (const StatementRow &row :
             m_ado
                 .runStatement("SELECT \"OutletID\", \"OutletStatus\", \"OutletName\" FROM \"tb_Outlet\" WHERE "
                               "\"PDUGroup\" = ? AND \"DeviceLevel\" = ? ORDER BY \"OutletID\"",
                               {"07", "04"})
                 .rows)
            list << row.text("OutletID") + "=" + row.text("OutletStatus") + " " + row.text("OutletName");
        return list;
    }

    QStringList eventRows()
    {
        QStringList list;
        // The log is a table per group, so its name is worked out from the group key.
        const QString table = groupLogTableName("07", GroupLogTable::SYSLog);
        for (const StatementRow &row :
             m_ado
                 .runStatement(QStringLiteral("SELECT \"Event\", \"Description\" FROM \"%1\" ORDER BY \"Date\", "
                                              "\"Time\", \"LogIndex\"")
                                   .arg(table))
                 .rows)
            list << row.text("Event") + ": " + row.text("Description");
        // Rows of one second have random keys: compare them as a set.
        list.sort();
        return list;
    }

    // Title of every queued mail, sorted, each checked against its file.
    QStringList queuedMails()
    {
        // Reads the mail list through m_ado and opens the file named in each row, so a row without
        // a proper file fails the checks below.
        QStringList titles;
        for (const StatementRow &row :
             m_ado.runStatement("SELECT \"FileName\", \"LastDateModified\" FROM \"tb_MailList\" ORDER BY \"Idx\"")
                 .rows) {
            const MailFile mail = MailFile::read(row.text("FileName"));
            EXPECT_EQ(mail.Body, mail.Title);
            EXPECT_EQ(mail.To,
                      "ops@corvantis.test" + QString(RS) + "ops@corvantis.test;night@corvantis.test" + QString(RS)
                          + "night@corvantis.test;");
            EXPECT_TRUE(mail.Cc.isEmpty());
            EXPECT_TRUE(mail.Bcc.isEmpty());
            EXPECT_TRUE(mail.Attachment.isEmpty());
            // Compared with the clock as it stands now, not as it stood when the mail was queued.
            // A test that has mails queued must therefore not advance the clock before calling
            // this again.
            EXPECT_EQ(mail.EventTime, platform::stampText(m_clock.now()));
            titles << mail.Title;
        }
        titles.sort();
        return titles;
    }

    // Members are destroyed in reverse order, so the store goes before the clock, engine and
    // connection it uses, and the engine before its cache folder.
    std::unique_ptr<dbtest::ServiceDatabase> m_db;
    uctlADO m_ado;
    QTemporaryDir m_cacheRoot;
    std::unique_ptr<uctlMailEngine> m_mail;
    // Time moves only when a test calls advanceSecs(), which makes delays and stored time texts
    // exact.
    platform::ManualClock m_clock{QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9))};
    std::unique_ptr<StatusEvaluationStore> m_store;
    SimulatedPDUReadings m_readings;
};

TEST_F(StatusStore, FirstReplyInsertsThePDUAndItsOutlets)
{
    m_readings.outletCount = 4;
    // Bit 0 is outlet 01: 0x9 is binary 1001, so outlets 01 and 04 are on and 02 and 03 are off.
    m_readings.outletStates = 0x9;
    evaluate();
    EXPECT_EQ(pduColumn("PDUID"), "PDU00001");
    EXPECT_EQ(pduColumn("CircuitALoading"), "050");
    EXPECT_EQ(pduColumn("MTSNum"), "4");
    EXPECT_EQ(pduColumn("isAlive"), "1");
    EXPECT_EQ(pduColumn("TempStatus"), "-");
    EXPECT_EQ(outletRows(),
              QStringList({"01=1 DeviceName_01", "02=0 DeviceName_02", "03=0 DeviceName_03", "04=1 DeviceName_04"}));
    // A PDU seen for the first time is stored without counting as a change worth a log row or a
    // mail.
    EXPECT_TRUE(eventRows().isEmpty());
    EXPECT_TRUE(queuedMails().isEmpty());
}

TEST_F(StatusStore, WritesExactlyTheChangedColumnsOnceAndNothingWhenNothingChanged)
{
    // The first reply inserts the rows. The direct updates that follow go behind the back of the
    // in-memory record, so the marker 'db' survives exactly where the evaluation writes nothing.
    evaluate();
    // Columns the reply does not change are left as the database holds them.
    m_ado.runStatement("UPDATE \"tb_PDU\" SET \"CircuitAMax\" = 'db', \"Name\" = 'Rack 7' WHERE \"PDUGroup\" = '07'");
    m_ado.runStatement("UPDATE \"tb_Outlet\" SET \"OutletName\" = 'db' WHERE \"PDUGroup\" = '07'");

    // The readings equal the record in memory, so no statement runs at all, not even an update
    // with unchanged values.
    EXPECT_EQ(evaluate(), 0u);

    m_readings.circuitALoading = "123";
    EXPECT_EQ(evaluate(), 1u);
    EXPECT_EQ(pduColumn("CircuitALoading"), "123");
    EXPECT_EQ(pduColumn("CircuitAMax"), "db");
    EXPECT_EQ(pduColumn("Name"), "Rack 7");

    // 0x80 sets bit 7, which is outlet 08. One statement shows that the other outlets are not
    // rewritten, and the kept name shows that the status alone is.
    m_readings.outletStates = 0x80;
    EXPECT_EQ(evaluate(), 1u); // one outlet row
    EXPECT_EQ(outletRows().at(7), "08=1 db");
    EXPECT_EQ(outletRows().at(0), "01=0 db");
}

TEST_F(StatusStore, CircuitAlarmLogsAndQueuesItsMails)
{
    evaluate();
    m_readings.circuitBLoading = "200";
    evaluate();
    EXPECT_EQ(eventRows(), QStringList({"PDU configuration: Amp. alarm - PDU Level 04 - Circuit B"}));
    EXPECT_EQ(pduColumn("PDUStatus"), "3");
    EXPECT_EQ(pduColumn("CircuitBStatus"), "2");
    // The log row is written with the first alarming reply, but the mail waits: it appears with a
    // reply that still shows the alarm 31 seconds later.
    EXPECT_TRUE(queuedMails().isEmpty());
    m_clock.advanceSecs(31);
    evaluate();
    EXPECT_EQ(queuedMails(), QStringList({"Amp. alarm - IP dongle group 07 - PDU Level 04 - Circuit B"}));
    // The return to normal is mailed at once, without moving the clock, and adds no log row, so
    // the event count stays at one.
    m_readings.circuitBLoading = "020";
    evaluate();
    EXPECT_EQ(queuedMails(),
              QStringList({"Amp. alarm - IP dongle group 07 - PDU Level 04 - Circuit B",
                           "Amp. normal - IP dongle group 07 - PDU Level 04 - Circuit B"}));
    EXPECT_EQ(eventRows().size(), 1);
    EXPECT_EQ(pduColumn("PDUStatus"), "1");
}

TEST_F(StatusStore, NoRecipientsNoMail)
{
    for (MailRecipientRecord &r : SettingsCache.MailRecipient)
        r.EmailAddress.clear();
    m_readings.circuitALoading = "200";
    evaluate();
    m_clock.advanceSecs(31);
    evaluate();
    EXPECT_TRUE(queuedMails().isEmpty());
    // The mail time is noted in the record even though there was nobody to write to.
    EXPECT_FALSE(pdu().CircuitAMailTime.isEmpty());
}

TEST_F(StatusStore, ReplacementDeletesTheOldOutletRows)
{
    m_readings.outletCount = 24;
    evaluate();
    // Model and outlet total are filled in memory by hand, as for a known PDU, before the
    // replacement arrives.
    pdu().ModelNumber = "M-24";
    pdu().TotalOutletNum = "24";
    m_ado.runStatement("UPDATE \"tb_Outlet\" SET \"OutletName\" = 'old' WHERE \"PDUGroup\" = '07'");
    ASSERT_EQ(outletRows().size(), 24);

    // Another PDU ID at the same level means the device was exchanged. The 24 rows marked 'old'
    // must go and 8 new ones come, not 8 of the old ones kept.
    m_readings.pduId = "PDU00002";
    m_readings.outletCount = 8;
    evaluate();
    const QStringList rows = outletRows();
    ASSERT_EQ(rows.size(), 8);
    EXPECT_FALSE(rows.join(',').contains("old"));
    EXPECT_EQ(pduColumn("PDUID"), "PDU00002");
    EXPECT_EQ(pduColumn("CriticalEvent"), "1");
    EXPECT_EQ(pduColumn("ControlTime"), "2026/05/06 07:08:09");
    // The critical mark set by the replacement is still there at the moment of the exchange and is
    // cleared, with its time, by a reply 11 seconds later.
    m_clock.advanceSecs(11);
    evaluate();
    EXPECT_EQ(pduColumn("CriticalEvent"), "0");
    EXPECT_EQ(pduColumn("ControlTime"), "");
}

TEST_F(StatusStore, ReconnectionLogsAndMails)
{
    evaluate();
    // Puts the record into the lost state by hand, so that the next ordinary reply counts as a
    // reconnection. Log row and mail both follow from that one reply.
    pdu().isAlive = "0";
    pdu().LostMailTime = "2026/05/06 07:00:00";
    evaluate();
    EXPECT_EQ(eventRows(), QStringList({"PDU connection: Reconnection - PDU Level 04"}));
    EXPECT_EQ(queuedMails(), QStringList({"Reconnection - IP dongle group 07 - PDU Level 04"}));
    EXPECT_EQ(pduColumn("isAlive"), "1");
}

TEST_F(StatusStore, SensorDisconnectionAndReconnection)
{
    evaluate(); // the new row takes the defaults of a PDU without sensor
    // Must come after the first evaluation, because inserting the PDU sets the defaults and would
    // undo it.
    pdu().TempEnable = "1";
    evaluate(true);
    EXPECT_EQ(pduColumn("TempStatus"), "1");
    EXPECT_EQ(pduColumn("HumidityStatus"), "1");
    EXPECT_EQ(pduColumn("TempLoading"), "0250");

    // Dashes instead of digits mean that the sensor gives no reading. The reply is evaluated twice
    // to show that the disconnection is logged and mailed once.
    m_readings.temperature = "----";
    evaluate(true);
    evaluate(true);
    m_readings.temperature = "0300";
    // The reply that brings the sensor back also carries a humidity alarm. Both are logged from
    // it, but the alarm's mail is queued by the following reply.
    m_readings.humidity = "085";
    evaluate(true);
    EXPECT_EQ(eventRows(),
              QStringList({"Sensor configuration: Humid. alarm - PDU Level 04",
                           "Sensor connection: Disconnection - PDU Level 04",
                           "Sensor connection: Reconnection - PDU Level 04"}));
    EXPECT_EQ(queuedMails(),
              QStringList({"Sensor connection - Disconnection 07 - PDU Level 04 - TH sensor",
                           "Sensor connection - Reconnection 07 - PDU Level 04 - TH sensor"}));
    EXPECT_EQ(pduColumn("TempStatus"), "3");
    EXPECT_EQ(pduColumn("HumidityLoading"), "085");
    evaluate(true);
    EXPECT_TRUE(queuedMails().contains("Humid. alarm - IP dongle group 07 - PDU Level 04"));
}

// An evaluation that a refused write ends early leaves nothing behind in
// memory that the database lacks: once the table takes writes again, the
// next reply with the same readings stores what the first one changed, and
// the log row of the change is written once.
TEST_F(StatusStore, WhatAnEvaluationEndedByARefusedWriteChangedIsStoredByTheNextReply)
{
    m_readings.outletCount = 24;
    evaluate();
    pdu().ModelNumber = "M-24";
    pdu().TotalOutletNum = "24";

    // A step changes the readings while writes to one table are refused, and its check runs after
    // the same readings were evaluated again.
    struct Case {
        const char *what;
        QString refused; // the table
        std::function<void()> change; // of the readings
        std::function<void()> check;
    };
    // The cases share one PDU and build on each other, so their order counts: the first needs 24
    // outlets, and the last leaves 8.
    const std::vector<Case> cases = {
        {"an outlet switched on", "tb_Outlet", [&] { m_readings.outletStates = 0x5; },
         [&] {
             // 0x5 is binary 101, so outlets 01 and 03 are on.
             const QStringList rows = outletRows();
             ASSERT_EQ(rows.size(), 24);
             EXPECT_EQ(rows.mid(0, 3), QStringList({"01=1 DeviceName_01", "02=0 DeviceName_02", "03=1 DeviceName_03"}));
         }},
        {"a circuit alarm whose log row is refused", groupLogTableName("07", GroupLogTable::SYSLog),
         [&] { m_readings.circuitBLoading = "200"; },
         [&] {
             EXPECT_EQ(pduColumn("PDUStatus"), "3");
             EXPECT_EQ(pduColumn("CircuitBStatus"), "2");
             EXPECT_EQ(pduColumn("CircuitBLoading"), "200");
             EXPECT_EQ(eventRows(), QStringList({"PDU configuration: Amp. alarm - PDU Level 04 - Circuit B"}));
         }},
        {"a replacement whose old outlet rows cannot be deleted", "tb_Outlet",
         [&] {
             m_readings.pduId = "PDU00002";
             m_readings.outletCount = 8;
         },
         [&] {
             EXPECT_EQ(pduColumn("PDUID"), "PDU00002");
             EXPECT_EQ(outletRows().size(), 8);
             EXPECT_EQ(pduColumn("CriticalEvent"), "1");
             EXPECT_EQ(pduColumn("ControlTime"), "2026/05/06 07:08:09");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Refusal starts before the change, so the first evaluation ends in an exception. The
        // second gets no new readings and can store the change only if memory did not already take
        // it as done.
        m_db->refuseWrites(c.refused);
        c.change();
        EXPECT_THROW(evaluate(), DatabaseError);
        m_db->acceptWrites(c.refused);
        evaluate();
        c.check();
    }
}

} // namespace
