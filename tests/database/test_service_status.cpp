/*
 * Checks what the service writes about itself and what it clears when it starts. toStartedService
 * changes one row of tb_SysStatus. toStartupDatabase reports the requests left from the last run,
 * empties the tables that belong to a run and resets the state columns of connections and devices,
 * but keeps their settings. The tests fill the tables through web and ado, make the call, and read
 * the rows back through web.
 */
#include "database/ClearedRequest.h"
#include "database/core/SchemaTables.h"
#include "tests/database/WebFrontEndFixture.h"

using namespace corvantis;

namespace {

// Adds to the shared fixture a reader for tb_SysStatus and a writer for device rows.
class ServiceStatus : public WebFrontEndFixture {
protected:
    // Returns the whole table, so that comparing it shows a missing or extra row as well as a
    // wrong value.
    QMap<QString, QString> sysStatus()
    {
        QMap<QString, QString> rows;
        for (const auto &row : web.runStatement("SELECT \"Idx\", \"Value\" FROM \"tb_SysStatus\"").rows)
            rows.insert(row.text(0), row.text(1));
        return rows;
    }

    // A tb_PDU row in the state a run leaves behind: alive, alarms raised.
    void insertRunningPDU(const QString &group, const QString &level)
    {
        const SchemaTable &pdu = schemaTable("tb_PDU");
        // A value is needed for each column, so all start as 1 and the ones that matter are then
        // set by name. The row stays valid if a column is added or moved.
        QStringList values(pdu.columns.size(), QStringLiteral("1"));
        // The column must exist: columnIndex gives -1 for an unknown name, which is no valid
        // position in the list.
        auto set = [&](const char *column, const QString &value) { values[pdu.columnIndex(column)] = value; };
        set("PDUGroup", group);
        set("DeviceLevel", level);
        set("Name", "Rack " + level);
        set("CircuitAThreshold", "16");
        set("TempStatus", "2");
        set("LastDateModified", "2024/05/01 10:00:00");
        set("ControlTime", "2024/05/01 09:00:00");
        QStringList marks(values.size(), QStringLiteral("?"));
        web.runStatement(QStringLiteral("INSERT INTO \"tb_PDU\" VALUES (%1)").arg(marks.join(", ")), values);
    }
};

} // namespace

TEST_F(ServiceStatus, StatusWritesOnlyTheServiceRow)
{
    // 7 is neither the default nor a status written below, so a write to the wrong row would show.
    web.runStatement("UPDATE \"tb_SysStatus\" SET \"Value\" = '7' WHERE \"Idx\" = 'Tessaline'");
    for (const char *status : {"2", "1", "0"}) {
        ado.toStartedService(status);
        EXPECT_EQ(sysStatus(), (QMap<QString, QString>{{"Tessaline", "7"}, {"Service", status}}));
    }

    // The status is only updated: with its row gone, the call succeeds and does not put the row
    // back.
    web.runStatement("DELETE FROM \"tb_SysStatus\" WHERE \"Idx\" = 'Service'");
    EXPECT_NO_THROW(ado.toStartedService("1"));
    EXPECT_EQ(sysStatus(), (QMap<QString, QString>{{"Tessaline", "7"}}));
}

TEST_F(ServiceStatus, ResetDropsTheRunAndKeepsTheDevicesSettings)
{
    // What each request was tells a request cut short from one that
    // finished; the process rows say it and go with the reset.
    const QMap<QString, ClearedRequestState> states{
        {"R-new", ClearedRequestState::New},          {"R-taken", ClearedRequestState::InProgress},
        {"R-both", ClearedRequestState::InProgress},  {"R-both1", ClearedRequestState::InProgress},
        {"R-front", ClearedRequestState::InProgress}, {"R-done", ClearedRequestState::Taken},
    };
    insertRequest("R-new", "admin", input("0x001", "a"), "2024/05/01 10:00:00");
    insertRequest("R-taken", "admin", input("0x001", "b"), "2024/05/01 10:00:00", "0", "2");
    // The token is R-taken followed by the draws 1, 2 and 3, which ties the row to that request.
    ado.toAddRequest("R-taken123", "03");
    // "R-both1" with 23, 4 and 5, or "R-both" with 12, 34 and 5: either may
    // have been cut short, so the row counts for both.
    insertRequest("R-both", "bob", input("0x001", "c"), "2024/05/01 10:00:00", "0");
    insertRequest("R-both1", "bob", input("0x001", "f"), "2024/05/01 10:00:00", "0");
    ado.toAddRequest("R-both12345", "03");
    // The row the front end writes under a bare RequestID.
    insertRequest("R-front", "carol", input("0x001", "d"), "2024/05/01 10:00:00", "0");
    web.runStatement("INSERT INTO \"tb_Process\" VALUES ('R-front', '01')");
    insertRequest("R-done", "dave", input("0x001", "e"), "2024/05/01 10:00:00", "0", "1");
    // A row of no request makes none in progress.
    ado.toAddRequest("R-gone55", "01");
    web.runStatement("INSERT INTO \"tb_SystemUserLoggedin\" VALUES ('P-1', '00', '1', '2024/05/01 10:00:00')");
    // Only two of the 15 connections are made active, and both have an address that must outlive
    // the reset.
    web.runStatement("UPDATE \"tb_Connection\" SET \"ConnStatus\" = '1', \"Par\" = '192.168.1.20' "
                     "WHERE \"PDUGroup\" IN ('03', '15')");
    insertRunningPDU("03", "01");
    insertRunningPDU("15", "16");
    // The outlet refers to device 01 of group 03 by foreign key, so that tb_PDU row has to be
    // there already.
    web.runStatement("INSERT INTO \"tb_Outlet\" VALUES ('03', '01', '01', '01', 'Server', 'C13', '1', '1', "
                     "'10', '2', '8', '0', '0', '2024/05/01 10:00:00')");

    // Keyed by RequestID, so the comparison does not depend on the order in which requests are
    // reported.
    QMap<QString, ClearedRequest> cleared;
    int unnamed = 0;
    ado.toStartupDatabase(
        {[&](const ClearedRequest &c) { cleared.insert(c.request.RequestID, c); }, [&] { ++unnamed; }});
    // Checks first that exactly these requests were reported; R-gone must not appear, as it has
    // only a process row.
    ASSERT_EQ(cleared.keys(), states.keys());
    for (const ClearedRequest &c : cleared)
        EXPECT_EQ(c.state, states.value(c.request.RequestID)) << c.request.RequestID.toStdString();
    // The report carries the whole request, because its row no longer exists after the call.
    EXPECT_EQ(cleared["R-new"].request, (RequestListItem{"R-new", "admin", input("0x001", "a")}));
    EXPECT_EQ(cleared["R-done"].request.UserID, "dave");
    EXPECT_EQ(unnamed, 0);

    for (const char *table : {"tb_Request", "tb_Process", "tb_SystemUserLoggedin"})
        EXPECT_EQ(rowCount(table), 0) << table;
    // DISTINCT leaves a single row only if all connections have the same status.
    const auto connections = web.runStatement("SELECT DISTINCT \"ConnStatus\" FROM \"tb_Connection\"");
    ASSERT_EQ(connections.rows.size(), 1);
    EXPECT_EQ(connections.rows.at(0).text(0), "0");
    EXPECT_EQ(web.runStatement("SELECT \"Par\" FROM \"tb_Connection\" WHERE \"PDUGroup\" = '15'").rows.at(0).text(0),
              "192.168.1.20");

    // The columns that describe the last run, then some that must survive. The values are read in
    // this order, so the first eight are the reset ones.
    const QStringList reset{"PDUStatus",  "CircuitAStatus", "CircuitBStatus", "CircuitCStatus",
                            "TempStatus", "isAlive",        "CriticalEvent",  "ControlTime"};
    const QStringList kept{"Name", "CircuitAThreshold", "CircuitALoading", "LinkageCheck", "LastDateModified"};
    const auto pdus =
        web.runStatement("SELECT \"" + (reset + kept).join("\", \"") + "\" FROM \"tb_PDU\" ORDER BY \"PDUGroup\"");
    ASSERT_EQ(pdus.rows.size(), 2);
    for (const auto &row : pdus.rows) {
        QStringList values;
        for (const QString &column : reset + kept)
            values.append(row.text(column));
        EXPECT_EQ(values.mid(0, reset.size()), (QStringList{"0", "0", "0", "0", "-", "-", "0", ""}));
        // Name is skipped because it differs between the two devices; it is checked below.
        // CircuitALoading and LinkageCheck still hold the 1 they were filled with.
        EXPECT_EQ(values.mid(reset.size()).mid(1), (QStringList{"16", "1", "1", "2024/05/01 10:00:00"}));
    }
    EXPECT_EQ(pdus.rows.at(1).text("Name"), "Rack 16");
    // Outlets are not part of the reset, so their last known status remains.
    EXPECT_EQ(web.runStatement("SELECT \"OutletStatus\" FROM \"tb_Outlet\"").rows.at(0).text(0), "1");

    // The first call has emptied the request tables. This one also passes no callbacks, which are
    // optional.
    EXPECT_NO_THROW(ado.toStartupDatabase()) << "on empty tables";
}
