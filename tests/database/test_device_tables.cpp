// The device-table members of uctlADO against a scratch copy of the service
// database: loading, field-list writes, new rows, rename, reset, deletion.

#include "tests/support/ServiceDatabaseTest.h"
#include "tests/support/ProcessTables.h"
#include "database/core/DatabaseError.h"
#include "tests/support/DbTestEnv.h"
#include "database/core/SchemaTables.h"
#include "tests/support/ServiceDatabase.h"
#include "device_link/mGlobalVariablePDU.h"
#include "database/uctlADO.h"
#include "platform/TextFormats.h"

#include <QDateTime>
#include <QHash>

#include <gtest/gtest.h>

#include <memory>

using namespace corvantis;

namespace {

// The stamp that the default rows carry. Tests also write it into LastDateModified before a call,
// so that a new stamp can be told from the old one.
const QString kDefaultDate = "2011/01/01 00:00:00";

// The record tables belong to the process, not to the database. A test that checks loading empties
// them first, or values set earlier could pass for loaded ones.
void resetTables() { testsupport::resetProcessTables(); }

using platform::twoDigits;

// The length is checked besides the parsing, because a stamp is nineteen characters long, as in
// "2011/01/01 00:00:00".
bool isStamp(const QString &text) { return text.size() == 19 && platform::fromStampText(text).isValid(); }

// A value of the column's width that no default row or default value holds,
// with a quote and a backslash where they fit.
QString sample(const SchemaColumn &column, QChar salt)
{
    // Salt q and column Name give q'\Name, cut to the column's width, so a column of width 1 holds
    // just the salt. Different salts keep the samples of different tables apart.
    return (QString(salt) + "'\\" + column.name).left(column.width);
}

// The record fields that a column of `table` is loaded into, by name.
template<typename Record>
QString &field(Record &record, const QString &name)
{
    // Returns a reference to the member itself, so the same call serves to set a field and to read
    // it back.
    for (const auto &f : Record::Fields)
        if (name == QLatin1String(f.name))
            return record.*f.member;
    // A std::logic_error marks a mistake in the test; it cannot be taken for the DatabaseError
    // that many tests expect.
    throw std::logic_error("no field " + name.toStdString());
}

// The columns of a connection are listed in StoredFields, so this version searches that list
// instead of Fields.
template<>
QString &field(ConnectionRecord &record, const QString &name)
{
    for (const auto &f : ConnectionRecord::StoredFields)
        if (name == QLatin1String(f.name))
            return record.*f.member;
    throw std::logic_error("no field " + name.toStdString());
}

// These are the columns a field-list write may set; keys only select the row, and the stamp is
// supplied by the writer.
bool isWritable(const SchemaTable &table, const QString &column)
{
    return column != "LastDateModified" && !table.primaryKey.contains(column);
}

// Each test starts with the connection and dongle records loaded, because the PDU and outlet
// writers take the group key from them. PDU and outlet rows do not exist until a test adds them.
// The helpers read rows back with plain SQL, so a check does not depend on the loaders under test.
class DeviceTablesDb : public dbtest::ServiceDatabaseTest<> {
protected:
    DeviceTablesDb()
        : ServiceDatabaseTest("devtables")
    { }

    void SetUp() override
    {
        ServiceDatabaseTest::SetUp();
        // Returning from the base SetUp does not mean that there is a database, so the loaders
        // must not run before this check.
        if (!databaseReady())
            return;
        m_ado.toGETConnection();
        m_ado.toGETIPDongle();
    }

    QList<StatementRow> select(const QString &sql, const QStringList &values = {})
    {
        return m_ado.runStatement(sql, values).rows;
    }

    int count(const QString &table)
    {
        return select(QStringLiteral("SELECT count(*) AS n FROM \"%1\"").arg(table)).at(0).text("n").toInt();
    }

    // Every column of the one row with these keys, by name; empty when none.
    QHash<QString, QString> row(const QString &table, const QStringList &keys)
    {
        // Keys are given in the order of the table's primary key. If too few are given and several
        // rows match, the result is empty too, just as when there is no row.
        const SchemaTable &t = schemaTable(table);
        QStringList conditions;
        for (int i = 0; i < keys.size(); ++i)
            conditions.append(QStringLiteral("\"%1\" = ?").arg(t.primaryKey.at(i)));
        const auto rows =
            select(QStringLiteral("SELECT * FROM \"%1\" WHERE %2").arg(table, conditions.join(" AND ")), keys);
        QHash<QString, QString> values;
        if (rows.size() == 1) {
            for (const QString &c : t.columnNames())
                values.insert(c, rows[0].text(c));
        }
        return values;
    }

    // The start-up order of the monitoring service, on fresh tables.
    void loadAll()
    {
        resetTables();
        m_ado.toGETConnection();
        m_ado.toGETIPDongle();
        // Each step needs the keys of the one before: PDUs are loaded for groups that have a
        // PDUGroup, and outlets for PDUs that have a DeviceLevel.
        for (qint16 g = 0; g < GroupCount; ++g) {
            if (ConnectionTable[g].PDUGroup.isEmpty())
                continue;
            m_ado.toGETPDU(g);
            for (qint16 p = 0; p < PDUCount; ++p) {
                if (!IPDongleTable[g].PDUs[p].DeviceLevel.isEmpty())
                    m_ado.toGETOutlet(g, p);
            }
        }
    }

    // A PDU found at level p + 1 of group g, with outlets 1 to `outlets`, as
    // the first status reply creates them.
    void addPDU(qint16 g, qint16 p, int outlets)
    {
        // Indexes count from 0 and keys from 1, so addPDU(2, 4, 0) creates level "05" of group
        // "03" with the PDUID "ID-2-4".
        PDURecord &pdu = IPDongleTable[g].PDUs[p];
        pdu.DeviceLevel = twoDigits(p + 1);
        pdu.PDUID = QStringLiteral("ID-%1-%2").arg(g).arg(p);
        // The PDU's row has to be written before its outlets, whose rows refer to it. As this
        // write is an insert, the record also receives the defaults of a new PDU.
        m_ado.toSETPDU(g, p, {"PDUID", "DeviceLevel"}, 2);
        for (qint16 o = 0; o < outlets; ++o) {
            pdu.Outlets[o].OutletID = twoDigits(o + 1);
            pdu.Outlets[o].OutletStatus = "1";
            m_ado.toSETOutlet(g, p, o, {"OutletID", "OutletStatus"}, 2);
        }
    }

    // Adds a copy of one row with `column` set to `value`, as a writer from
    // outside might.
    void copyRow(const QString &table, const QString &where, const QString &column, const QString &value)
    {
        // Takes every column from the existing row except the named one. The cast gives the
        // placeholder a type, which it lacks when it stands alone in a select list. LIMIT 1
        // matters where the condition matches several rows, as with the outlets of one group.
        // Plain SQL passes by the writers' key checks, so keys that they would refuse can be
        // stored.
        QStringList select;
        for (const QString &c : schemaTable(table).columnNames())
            select.append(c == column ? QStringLiteral("CAST(? AS VARCHAR)") : '"' + c + '"');
        m_ado.runStatement(QStringLiteral("INSERT INTO \"%1\" SELECT %2 FROM \"%1\" WHERE %3 LIMIT 1")
                               .arg(table, select.join(", "), where),
                           {value});
    }

    int outletRows(const QString &group, const QString &level)
    {
        return select("SELECT \"OutletID\" FROM \"tb_Outlet\" WHERE \"PDUGroup\" = ? AND \"DeviceLevel\" = ?",
                      {group, level})
            .size();
    }
};

} // namespace

TEST_F(DeviceTablesDb, LoadAfterTheDefaultRowsGivesFifteenGroupsWithoutPDUs)
{
    resetTables();
    // These values are set after the reset to show what the loader does with fields that have no
    // column: LinkControl must keep its 9, while the others are set back.
    for (ConnectionRecord &c : ConnectionTable) {
        c.LinkControl = 9;
        c.RequestNote = "note";
        c.DisconnectMailTime = "2020/01/01 00:00:00";
    }
    m_ado.toGETConnection();
    m_ado.toGETIPDongle();
    for (qint16 g = 0; g < GroupCount; ++g)
        m_ado.toGETPDU(g);

    for (int g = 0; g < GroupCount; ++g) {
        SCOPED_TRACE(g);
        const ConnectionRecord &c = ConnectionTable[g];
        EXPECT_EQ(c.PDUGroup, twoDigits(g + 1));
        EXPECT_EQ(c.EnablePw, "1");
        EXPECT_EQ(c.CommandPw.size(), 32);
        EXPECT_EQ(c.Mode, "0");
        EXPECT_EQ(c.Par, "");
        EXPECT_EQ(c.ConnStatus, "0");
        EXPECT_EQ(c.DateCreated, kDefaultDate);
        EXPECT_EQ(c.LastDateModified, kDefaultDate);
        EXPECT_EQ(c.IPDonglePw, "");
        EXPECT_EQ(c.LinkControl, 9) << "the loader leaves the link control alone";
        EXPECT_EQ(c.LiveState, "-");
        EXPECT_EQ(c.RequestNote, "");
        EXPECT_EQ(c.DisconnectMailTime, "");

        const IPDongleRecord &d = IPDongleTable[g];
        EXPECT_EQ(d.PDUGroup, twoDigits(g + 1));
        // The loop starts at 1 because field 0 is the group key checked just above; all the others
        // are empty in a default row.
        for (int i = 1; i < IPDongleRecord::FieldCount; ++i)
            EXPECT_EQ(d.field(i), "") << IPDongleRecord::Fields[i].name;
        for (const PDURecord &pdu : d.PDUs)
            EXPECT_TRUE(pdu.DeviceLevel.isEmpty());
    }
}

// Every writable column of every record kind goes to its row and comes back
// by the start-up load, exactly as set, quotes and backslashes included.
TEST_F(DeviceTablesDb, EveryRecordKindRoundTrips)
{
    // These indexes stand for the keys "05", "08" and "12", all different and none at the start of
    // its table, so a mixed-up index is noticed.
    const qint16 g = 4, p = 7, o = 11;
    struct Kind {
        QString table;
        QChar salt;
        std::function<QString &(const QString &)> field;
        std::function<void(const QStringList &)> write;
    };
    // Each kind joins a table with access to its record's fields and with its writer, so one loop
    // can treat all four alike. The PDU has to stay before the outlet, whose row needs the PDU's.
    const QList<Kind> kinds{
        {"tb_Connection", 'c', [&](const QString &n) -> QString & { return field(ConnectionTable[g], n); },
         [&](const QStringList &l) { m_ado.toSETConnection(g, l, l.size()); }},
        {"tb_IPDongle", 'd', [&](const QString &n) -> QString & { return field(IPDongleTable[g], n); },
         [&](const QStringList &l) { m_ado.toSETIPDongle(g, l, l.size()); }},
        {"tb_PDU", 'p', [&](const QString &n) -> QString & { return field(IPDongleTable[g].PDUs[p], n); },
         [&](const QStringList &l) { m_ado.toSETPDU(g, p, l, l.size()); }},
        {"tb_Outlet", 'o', [&](const QString &n) -> QString & { return field(IPDongleTable[g].PDUs[p].Outlets[o], n); },
         [&](const QStringList &l) { m_ado.toSETOutlet(g, p, o, l, l.size()); }},
    };
    // The keys are set by hand, since the samples go only into writable columns and a row without
    // valid keys would not be inserted.
    IPDongleTable[g].PDUs[p].DeviceLevel = "08";
    IPDongleTable[g].PDUs[p].Outlets[o].OutletID = "12";

    // Fills the record with samples and returns the names of the columns it filled, which serve as
    // the field list of the write.
    auto setSamples = [&](const Kind &kind) {
        QStringList names;
        for (const SchemaColumn &c : schemaTable(kind.table).columns) {
            if (isWritable(schemaTable(kind.table), c.name)) {
                kind.field(c.name) = sample(c, kind.salt);
                names.append(c.name);
            }
        }
        return names;
    };
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.table.toStdString());
        // The PDU and outlet rows do not exist yet: the first write inserts
        // them with their defaults, the second carries the samples.
        kind.write(setSamples(kind));
        // The samples are set again because the insert also put its defaults into the record;
        // writing the record as it stands would store those.
        kind.write(setSamples(kind));
    }
    EXPECT_EQ(count("tb_PDU"), 1);
    EXPECT_EQ(count("tb_Outlet"), 1);

    // Loading starts with emptied records, so whatever matches the samples below must have come
    // from the database.
    loadAll();
    for (const Kind &kind : kinds) {
        const SchemaTable &table = schemaTable(kind.table);
        for (const SchemaColumn &c : table.columns) {
            SCOPED_TRACE((kind.table + "." + c.name).toStdString());
            if (isWritable(table, c.name)) {
                EXPECT_EQ(kind.field(c.name), sample(c, kind.salt));
            } else if (c.name == "LastDateModified") {
                EXPECT_TRUE(isStamp(kind.field(c.name))) << kind.field(c.name).toStdString();
            }
        }
    }
    EXPECT_EQ(IPDongleTable[g].PDUs[p].DeviceLevel, "08");
    EXPECT_EQ(IPDongleTable[g].PDUs[p].Outlets[o].OutletID, "12");
    EXPECT_EQ(IPDongleTable[g].PDUGroup, "05");
    // Nothing else of the group was filled.
    for (qint16 q = 0; q < PDUCount; ++q)
        EXPECT_EQ(IPDongleTable[g].PDUs[q].DeviceLevel.isEmpty(), q != p) << q;
    for (qint16 q = 0; q < OutletCount; ++q)
        EXPECT_EQ(IPDongleTable[g].PDUs[p].Outlets[q].OutletID.isEmpty(), q != o) << q;
}

TEST_F(DeviceTablesDb, LoaderPlacesRowsByTheirKeysAndEmptiesTheEvaluationFields)
{
    // Levels 01, 03 and 05 leave gaps, so a loader that filled entries in order of arrival would
    // put 03 at index 1 and fail.
    addPDU(2, 0, 0);
    addPDU(2, 2, 2);
    addPDU(2, 4, 0);
    resetTables();
    m_ado.toGETConnection();
    PDURecord &level5 = IPDongleTable[2].PDUs[4];
    // Fields from StoredFieldCount on have no column in tb_PDU. Loading a row must clear them, or
    // times from an earlier state would stay attached to the freshly loaded PDU.
    for (int i = PDURecord::StoredFieldCount; i < PDURecord::FieldCount; ++i)
        level5.field(i) = "2024/01/01 00:00:00";
    level5.NotAnswering = "1";

    m_ado.toGETPDU(2);
    EXPECT_EQ(level5.DeviceLevel, "05");
    EXPECT_EQ(level5.PDUID, "ID-2-4");
    for (int i = PDURecord::StoredFieldCount; i < PDURecord::FieldCount; ++i)
        EXPECT_EQ(level5.field(i), "") << PDURecord::Fields[i].name;
    for (int q = 0; q < PDUCount; ++q)
        EXPECT_EQ(IPDongleTable[2].PDUs[q].DeviceLevel.isEmpty(), q != 0 && q != 2 && q != 4) << q;

    m_ado.toGETOutlet(2, 2);
    EXPECT_EQ(IPDongleTable[2].PDUs[2].Outlets[1].OutletID, "02");
    EXPECT_EQ(IPDongleTable[2].PDUs[2].Outlets[1].OutletName, "DeviceName_02");
    // Only two outlets were added, so index 2, which would be outlet "03", stays empty.
    EXPECT_TRUE(IPDongleTable[2].PDUs[2].Outlets[2].OutletID.isEmpty());
}

TEST_F(DeviceTablesDb, PDUsOfAGroupWithoutConnectionRowAreNotLoaded)
{
    addPDU(0, 0, 0);
    resetTables(); // group 0's ConnectionRecord never loaded: no PDUGroup
    // The row exists in the database, but the group key used to find it comes from the connection
    // record, and that is empty after the reset.
    m_ado.toGETPDU(0);
    EXPECT_TRUE(IPDongleTable[0].PDUs[0].DeviceLevel.isEmpty());
}

// Each bad key sorts after the good ones, so the rows before it are loaded.
TEST_F(DeviceTablesDb, LoaderStopsAtARowItCannotPlaceAndKeepsTheRowsBefore)
{
    addPDU(1, 0, 3);
    // The three bad keys cover both ways to fail: "25" and "16" are one past the last outlet and
    // group, and "x1" is no number.
    copyRow("tb_Outlet", "\"PDUGroup\" = '02'", "OutletID", "25");
    copyRow("tb_PDU", "\"PDUGroup\" = '02'", "DeviceLevel", "x1");
    copyRow("tb_Connection", "\"PDUGroup\" = '01'", "PDUGroup", "16");
    resetTables();

    // The load fails at the added row "16", yet all fifteen groups are in place by then. The next
    // loader depends on this, as it takes its group key from entry 1.
    EXPECT_THROW(m_ado.toGETConnection(), DatabaseError);
    EXPECT_EQ(ConnectionTable[14].PDUGroup, "15");
    EXPECT_EQ(ConnectionTable[1].LiveState, "-");

    EXPECT_THROW(m_ado.toGETPDU(1), DatabaseError);
    EXPECT_EQ(IPDongleTable[1].PDUs[0].DeviceLevel, "01");

    // The PDU entry was filled before toGETPDU threw, so its level is available here. Outlets 01
    // to 03 are placed before "25" stops the load.
    EXPECT_THROW(m_ado.toGETOutlet(1, 0), DatabaseError);
    for (int o = 0; o < 3; ++o)
        EXPECT_EQ(IPDongleTable[1].PDUs[0].Outlets[o].OutletID, twoDigits(o + 1));
    for (int o = 3; o < OutletCount; ++o)
        EXPECT_TRUE(IPDongleTable[1].PDUs[0].Outlets[o].OutletID.isEmpty()) << o;
}

TEST_F(DeviceTablesDb, LoaderIndexesOutsideTheirTablesAreRefused)
{
    // Groups have indexes 0 to 14 and PDUs 0 to 15, so 15 and 16 are the first values past the
    // end.
    EXPECT_THROW(m_ado.toGETPDU(-1), DatabaseError);
    EXPECT_THROW(m_ado.toGETPDU(15), DatabaseError);
    EXPECT_THROW(m_ado.toGETOutlet(0, 16), DatabaseError);
    EXPECT_THROW(m_ado.toGETOutlet(15, 0), DatabaseError);
}

TEST_F(DeviceTablesDb, WriterStoresOnlyTheListedColumnsAndStampsTheRow)
{
    addPDU(3, 5, 0);
    PDURecord &pdu = IPDongleTable[3].PDUs[5];
    const QStringList keys{"04", "06"};
    // The changed list leaves out LastDateModified because its new value is not known in advance;
    // stamped says whether it must be renewed. A list of keys alone changes no other column but
    // still stamps the row, whereas a count of 0 does not touch the row at all.
    struct Case {
        const char *what;
        QStringList list;
        qint16 number;
        bool fails;
        QStringList changed; // besides LastDateModified
        bool stamped;
    };
    const QList<Case> cases{
        {"one column", {"Name"}, 1, false, {"Name"}, true},
        {"key only", {"DeviceLevel"}, 1, false, {}, true},
        {"keys and stamp passed over", {"PDUGroup", "LastDateModified", "Location"}, 3, false, {"Location"}, true},
        {"entries past the count", {"Name", "Location"}, 1, false, {"Name"}, true},
        {"count 0", {"Name"}, 0, false, {}, false},
        {"case differs", {"name"}, 1, true, {}, false},
        {"leading blank", {" Name"}, 1, true, {}, false},
        {"trailing blank", {"Name "}, 1, true, {}, false},
        {"unknown among known", {"Name", "Bogus"}, 2, true, {}, false},
        {"listed twice", {"Name", "Name"}, 2, true, {}, false},
        {"list shorter than count", {"Name"}, 2, true, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the row back to the same state for each case, with a stamp that any new one differs
        // from.
        m_ado.runStatement("UPDATE \"tb_PDU\" SET \"Name\" = 'old', \"Location\" = 'old', \"LastDateModified\" = ?",
                           {kDefaultDate});
        const auto before = row("tb_PDU", keys);
        // The record changes in three fields, but ModelNumber is in no list. If a write stored the
        // whole record, that column would give it away.
        pdu.Name = "Rack 7";
        pdu.Location = "Hall B";
        pdu.ModelNumber = "not listed";
        if (c.fails) {
            EXPECT_THROW(m_ado.toSETPDU(3, 5, c.list, c.number), DatabaseError);
        } else {
            EXPECT_NO_THROW(m_ado.toSETPDU(3, 5, c.list, c.number));
        }
        const auto after = row("tb_PDU", keys);
        for (const QString &column : schemaTable("tb_PDU").columnNames()) {
            SCOPED_TRACE(column.toStdString());
            // Every column is compared, not just the listed ones. For "one column", Name must be
            // "Rack 7" while Location is still 'old'; after a refused call the whole row must
            // equal the one read before.
            if (column == "LastDateModified" && c.stamped)
                EXPECT_TRUE(isStamp(after[column]) && after[column] != kDefaultDate) << after[column].toStdString();
            else if (c.changed.contains(column))
                EXPECT_EQ(after[column], field(pdu, column));
            else
                EXPECT_EQ(after[column], before[column]);
        }
        EXPECT_EQ(count("tb_PDU"), 1);
    }
}

TEST_F(DeviceTablesDb, IndexesAreCheckedOnlyWhenSomethingIsToBeWritten)
{
    // A count of zero or less means that there is nothing to write, so the call returns without an
    // error even for an index outside the tables.
    EXPECT_NO_THROW(m_ado.toSETConnection(15, {"Mode"}, 0));
    EXPECT_NO_THROW(m_ado.toSETIPDongle(-1, {}, 0));
    EXPECT_NO_THROW(m_ado.toSETPDU(99, -4, {}, -1));
    EXPECT_NO_THROW(m_ado.toSETOutlet(0, 0, 24, {"OutletName"}, 0));

    // The same indexes are refused as soon as one entry is to be written. The rename, disconnect
    // and delete members have no count, so they check their indexes on each call.
    EXPECT_THROW(m_ado.toSETConnection(15, {"Mode"}, 1), DatabaseError);
    EXPECT_THROW(m_ado.toSETIPDongle(-1, {"Name"}, 1), DatabaseError);
    EXPECT_THROW(m_ado.toSETPDU(0, 16, {"Name"}, 1), DatabaseError);
    EXPECT_THROW(m_ado.toSETOutlet(0, 0, 24, {"OutletName"}, 1), DatabaseError);
    EXPECT_THROW(m_ado.toChangeMTOutletName(0, 0, -1, "x"), DatabaseError);
    EXPECT_THROW(m_ado.toSETDisconnectedPDU(15, 0), DatabaseError);
    EXPECT_THROW(m_ado.toDELOutlet(0, 16), DatabaseError);
    EXPECT_THROW(m_ado.toDELETEPDU(-1, 0), DatabaseError);
    EXPECT_EQ(count("tb_PDU"), 0);
}

TEST_F(DeviceTablesDb, FirstWriteOfAPDUInsertsItWithTheNewPDUDefaults)
{
    // A new PDU row takes these twenty columns from fixed defaults, whatever the record or the
    // field list says. The remaining columns come from the record.
    const QHash<QString, QString> defaults{
        {"HumidityStatus", "0"},    {"TempEnable", "0"},      {"CriticalEvent", "0"},     {"LinkageCheck", "1"},
        {"ControlTime", ""},        {"TempUnit", "-"},        {"TempStatus", "-"},        {"TempMax", "-"},
        {"TempLoading", "-"},       {"TempThreshold", "-"},   {"HumidityMax", "-"},       {"HumidityLoading", "-"},
        {"HumidityThreshold", "-"}, {"CircuitAkWh", "-"},     {"CircuitBkWh", "-"},       {"CircuitCStatus", "-"},
        {"CircuitCMax", "-"},       {"CircuitCLoading", "-"}, {"CircuitCThreshold", "-"}, {"CircuitCkWh", "-"},
    };
    const SchemaTable &table = schemaTable("tb_PDU");
    PDURecord &pdu = IPDongleTable[6].PDUs[2];
    // With a sample in each writable field, a column that kept the record's value can be told from
    // one that received a default.
    for (const SchemaColumn &c : table.columns) {
        if (isWritable(table, c.name))
            field(pdu, c.name) = sample(c, 'q');
    }
    pdu.DeviceLevel = "03";
    pdu.TempEnable = "1";
    pdu.ControlTime = "2024/01/01 00:00:00";

    // All three listed columns have defaults, so none of the caller's values is stored: TempEnable
    // is "1" in the record and becomes "0" in the row. The row is inserted whole, not with these
    // three columns alone.
    m_ado.toSETPDU(6, 2, {"TempEnable", "TempStatus", "ControlTime"}, 3);

    const auto stored = row("tb_PDU", {"07", "03"});
    ASSERT_FALSE(stored.isEmpty());
    for (const SchemaColumn &c : table.columns) {
        SCOPED_TRACE(c.name.toStdString());
        if (defaults.contains(c.name)) {
            EXPECT_EQ(stored[c.name], defaults[c.name]);
            EXPECT_EQ(field(pdu, c.name), defaults[c.name]) << "the defaults stay in the record";
        } else if (c.name == "PDUGroup") {
            EXPECT_EQ(stored[c.name], "07");
        } else if (c.name == "LastDateModified") {
            EXPECT_TRUE(isStamp(stored[c.name]));
        } else {
            EXPECT_EQ(stored[c.name], field(pdu, c.name));
            EXPECT_EQ(stored[c.name], c.name == "DeviceLevel" ? "03" : sample(c, 'q'));
        }
    }

    // The next write is an update and carries the caller's value again.
    pdu.TempEnable = "1";
    // The caller has to set the value again, because the insert replaced it in the record by the
    // default.
    m_ado.toSETPDU(6, 2, {"TempEnable"}, 1);
    EXPECT_EQ(row("tb_PDU", {"07", "03"})["TempEnable"], "1");
    EXPECT_EQ(count("tb_PDU"), 1);
}

TEST_F(DeviceTablesDb, OutletsWrittenAfterTheirRowsWereDeletedComeBackWithDefaultNames)
{
    addPDU(0, 0, 12);
    // The renamed row is deleted next, which shows that the custom name does not outlive its row.
    ASSERT_TRUE(m_ado.toChangeMTOutletName(0, 0, 11, "Rack fan"));
    m_ado.toDELETEOutlet(0, 0);
    // toDELETEOutlet removes only the rows. The records are emptied separately, so that the outlet
    // below starts like a newly found one.
    toClearOutlets(0, 0);
    EXPECT_EQ(outletRows("01", "01"), 0);

    OutletRecord &outlet = IPDongleTable[0].PDUs[0].Outlets[11];
    outlet.OutletID = "12";
    outlet.OutletStatus = "1";
    outlet.OutletName = "Rack fan";
    outlet.OutletMax = "16";
    // There is no row, so this write becomes an insert. The listed name and maximum give way to
    // "DeviceName_12" and "-", while the status "1" is kept.
    m_ado.toSETOutlet(0, 0, 11, {"OutletID", "OutletStatus", "OutletName", "OutletMax"}, 4);

    const auto stored = row("tb_Outlet", {"01", "01", "12"});
    ASSERT_FALSE(stored.isEmpty());
    const QList<std::pair<QString, QString>> expected{{"OutletName", "DeviceName_12"},
                                                      {"OutletMax", "-"},
                                                      {"OutletLoading", "-"},
                                                      {"OutletThreshold", "-"},
                                                      {"OutletkWh", "-"},
                                                      {"OutletStatus", "1"},
                                                      {"OutletID", "12"},
                                                      {"DeviceLevel", "01"}};
    for (const auto &[column, value] : expected) {
        EXPECT_EQ(stored[column], value) << column.toStdString();
        // DeviceLevel is compared in the row alone, since the row takes it from the PDU's record
        // and not from the outlet's.
        if (column != "DeviceLevel") {
            EXPECT_EQ(field(outlet, column), value) << column.toStdString();
        }
    }
    // Of the twelve outlets only the written one is back; a write restores its own row and no
    // others.
    EXPECT_EQ(outletRows("01", "01"), 1);

    outlet.OutletName = "Rack fan";
    // Now the row exists, so the write is an update and the custom name is stored.
    m_ado.toSETOutlet(0, 0, 11, {"OutletName"}, 1);
    EXPECT_EQ(row("tb_Outlet", {"01", "01", "12"})["OutletName"], "Rack fan");
}

TEST_F(DeviceTablesDb, RowsThatCouldNotBeLoadedAgainAreNeverInserted)
{
    addPDU(0, 0, 0);
    const int pdus = count("tb_PDU");

    // A name reply for an outlet whose status has not been read yet.
    OutletRecord &outlet = IPDongleTable[0].PDUs[0].Outlets[3];
    outlet.OutletName = "Printer";
    // The outlet has no OutletID yet. The key check comes before the defaults are applied, so the
    // record keeps "Printer" and does not turn into "DeviceName_00".
    EXPECT_THROW(m_ado.toSETOutlet(0, 0, 3, {"OutletName"}, 1), DatabaseError);
    EXPECT_EQ(outlet.OutletName, "Printer") << "nothing changes when no row may be inserted";
    EXPECT_EQ(count("tb_Outlet"), 0);

    PDURecord &levelless = IPDongleTable[0].PDUs[1];
    levelless.Name = "no level";
    EXPECT_THROW(m_ado.toSETPDU(0, 1, {"Name"}, 1), DatabaseError);
    // A new PDU's default for TempUnit is "-", so an empty field shows that the defaults were not
    // applied before the refusal.
    EXPECT_TRUE(levelless.TempUnit.isEmpty());
    EXPECT_EQ(count("tb_PDU"), pdus);

    // The rows of group 06 are still there, but an empty key finds none to update and may not be
    // inserted, so both tables keep their fifteen rows.
    ConnectionTable[5].PDUGroup.clear();
    EXPECT_THROW(m_ado.toSETConnection(5, {"Mode"}, 1), DatabaseError);
    EXPECT_THROW(m_ado.toSETIPDongle(5, {"Name"}, 1), DatabaseError);
    EXPECT_EQ(count("tb_Connection"), GroupCount);
    EXPECT_EQ(count("tb_IPDongle"), GroupCount);

    // A name that is no column writes nothing, not even a missing row.
    IPDongleTable[0].PDUs[2].DeviceLevel = "03";
    EXPECT_THROW(m_ado.toSETPDU(0, 2, {"Nmae"}, 1), DatabaseError);
    // LinkageCheck would be "1" if the defaults had been applied, so the column names are checked
    // before the record is touched, even when the keys are valid.
    EXPECT_TRUE(IPDongleTable[0].PDUs[2].LinkageCheck.isEmpty());
    EXPECT_EQ(count("tb_PDU"), pdus);
}

TEST_F(DeviceTablesDb, OutletRowNeedsItsPDURowAndTheDefaultsStayWhenRefused)
{
    PDURecord &pdu = IPDongleTable[0].PDUs[4];
    pdu.DeviceLevel = "05";
    pdu.Outlets[0].OutletID = "01";
    pdu.Outlets[0].OutletName = "Printer";
    // Both keys are valid, so the defaults go into the record before the insert fails for want of
    // the PDU's row. The refusal does not undo them: "Printer" is gone from the record although
    // nothing was stored.
    EXPECT_THROW(m_ado.toSETOutlet(0, 4, 0, {"OutletID"}, 1), DatabaseError);
    EXPECT_EQ(pdu.Outlets[0].OutletName, "DeviceName_01");
    EXPECT_EQ(count("tb_Outlet"), 0);
}

TEST_F(DeviceTablesDb, ConnectionAndDongleRowsRemovedFromOutsideAreRecreatedWhole)
{
    ConnectionRecord &connection = ConnectionTable[3];
    // Mode, Par, Name and MACAddress are set only in the records here, so finding them in the rows
    // later shows that the insert took them from there.
    connection.Mode = "1";
    connection.Par = "10.0.0.7";
    IPDongleRecord &dongle = IPDongleTable[3];
    dongle.Name = "Dongle 4";
    dongle.MACAddress = "00:11:22:33:44:55";
    m_ado.runStatement("DELETE FROM \"tb_IPDongle\" WHERE \"PDUGroup\" = '04'");
    m_ado.runStatement("DELETE FROM \"tb_Connection\" WHERE \"PDUGroup\" = '04'");

    // Unlike PDUs and outlets, a connection gets no defaults when its row is inserted; the record
    // is stored as it stands.
    m_ado.toSETConnection(3, {"Mode"}, 1);
    m_ado.toSETIPDongle(3, {"Name"}, 1);

    const auto c = row("tb_Connection", {"04"});
    ASSERT_FALSE(c.isEmpty());
    for (const auto &f : ConnectionRecord::StoredFields) {
        if (QLatin1String(f.name) != "LastDateModified") {
            EXPECT_EQ(c[f.name], connection.*f.member) << f.name;
        }
    }
    EXPECT_TRUE(isStamp(c["LastDateModified"]));
    EXPECT_EQ(c["Par"], "10.0.0.7") << "the whole row, not only the listed column";

    const auto d = row("tb_IPDongle", {"04"});
    ASSERT_FALSE(d.isEmpty());
    EXPECT_EQ(d["Name"], "Dongle 4");
    EXPECT_EQ(d["MACAddress"], "00:11:22:33:44:55");
    EXPECT_TRUE(isStamp(d["LastDateModified"]));
}

TEST_F(DeviceTablesDb, OutletRenameChangesOnlyAnExistingRow)
{
    addPDU(5, 1, 2);
    const QStringList keys{"06", "02", "01"};
    m_ado.runStatement("UPDATE \"tb_Outlet\" SET \"LastDateModified\" = ?", {kDefaultDate});
    const auto before = row("tb_Outlet", keys);

    // The quote and the backslash show that the name reaches the database as a value and not as
    // part of the SQL text.
    const QString name = "O'Hare \\ rack";
    EXPECT_TRUE(m_ado.toChangeMTOutletName(5, 1, 0, name));
    auto after = row("tb_Outlet", keys);
    EXPECT_EQ(after["OutletName"], name);
    EXPECT_TRUE(isStamp(after["LastDateModified"]) && after["LastDateModified"] != kDefaultDate);
    for (const QString &column : schemaTable("tb_Outlet").columnNames()) {
        if (column != "OutletName" && column != "LastDateModified") {
            EXPECT_EQ(after[column], before[column]) << column.toStdString();
        }
    }
    EXPECT_EQ(IPDongleTable[5].PDUs[1].Outlets[0].OutletName, "DeviceName_01") << "the caller sets the record";
    EXPECT_EQ(row("tb_Outlet", {"06", "02", "02"})["OutletName"], "DeviceName_02");

    m_ado.runStatement("UPDATE \"tb_Outlet\" SET \"LastDateModified\" = ?", {kDefaultDate});
    // The result says whether a row was found, not whether its text differs, so repeating a rename
    // gives true and a new stamp.
    EXPECT_TRUE(m_ado.toChangeMTOutletName(5, 1, 0, name)) << "the same name still counts as a change";
    EXPECT_NE(row("tb_Outlet", keys)["LastDateModified"], kDefaultDate);

    IPDongleTable[5].PDUs[1].Outlets[5].OutletID = "06";
    // Outlet 06 has a valid key but no row. A rename then returns false and does not insert one,
    // unlike toSETOutlet; the row count below confirms it.
    EXPECT_FALSE(m_ado.toChangeMTOutletName(5, 1, 5, "Printer"));
    EXPECT_FALSE(m_ado.toChangeMTOutletName(5, 1, 7, "Printer")) << "an outlet without OutletID";
    EXPECT_EQ(outletRows("06", "02"), 2);

    // The name of 17 characters is refused with an error, not cut, and the stored name stays.
    EXPECT_THROW(m_ado.toChangeMTOutletName(5, 1, 0, QString(17, 'n')), DatabaseError);
    EXPECT_EQ(row("tb_Outlet", keys)["OutletName"], name);
}

TEST_F(DeviceTablesDb, DisconnectedPDUShowsThePlaceholdersInRecordAndRow)
{
    addPDU(8, 3, 0);
    const SchemaTable &table = schemaTable("tb_PDU");
    PDURecord &pdu = IPDongleTable[8].PDUs[3];
    QStringList all;
    for (const SchemaColumn &c : table.columns) {
        if (isWritable(table, c.name)) {
            // No sample equals a placeholder, so each column that changes later was changed by the
            // disconnect.
            field(pdu, c.name) = sample(c, 's');
            all.append(c.name);
        }
    }
    m_ado.toSETPDU(8, 3, all, all.size());
    m_ado.runStatement("UPDATE \"tb_PDU\" SET \"LastDateModified\" = ?", {kDefaultDate});
    // These two are set in the record only. They must survive the call, which the comparison with
    // the copy below checks.
    pdu.CircuitAAlarmTime = "2024/01/01 00:00:00";
    pdu.NotAnswering = "1";
    const auto before = row("tb_PDU", {"09", "04"});
    // A copy, not a reference, since the call changes the record in place.
    const PDURecord recordBefore = pdu;

    m_ado.toSETDisconnectedPDU(8, 3);

    // The number of dashes differs by column: one for TempStatus, three for the circuit and
    // humidity values, four for the temperature values. Maximums, names and energy counts are not
    // listed and keep what they had.
    const QHash<QString, QString> placeholders{
        {"PDUStatus", "0"},           {"CircuitAStatus", "0"},
        {"CircuitBStatus", "0"},      {"CircuitALoading", "---"},
        {"CircuitAThreshold", "---"}, {"CircuitBLoading", "---"},
        {"CircuitBThreshold", "---"}, {"isAlive", "0"},
        {"TempStatus", "-"},          {"TempLoading", "----"},
        {"TempThreshold", "----"},    {"HumidityLoading", "---"},
        {"HumidityThreshold", "---"},
    };
    const auto after = row("tb_PDU", {"09", "04"});
    for (const SchemaColumn &c : table.columns) {
        SCOPED_TRACE(c.name.toStdString());
        if (placeholders.contains(c.name)) {
            EXPECT_EQ(after[c.name], placeholders[c.name]);
            EXPECT_EQ(field(pdu, c.name), placeholders[c.name]);
        } else if (c.name == "LastDateModified") {
            EXPECT_TRUE(isStamp(after[c.name]) && after[c.name] != kDefaultDate);
        } else {
            EXPECT_EQ(after[c.name], before[c.name]);
        }
    }
    // This loop also covers fields without a column. LastDateModified is among the fields that
    // must not change, so the new stamp goes to the row while the record keeps its old one.
    for (int i = 0; i < PDURecord::FieldCount; ++i) {
        if (!placeholders.contains(PDURecord::Fields[i].name)) {
            EXPECT_EQ(pdu.field(i), recordBefore.field(i)) << PDURecord::Fields[i].name;
        }
    }

    // A PDU without a row: the record takes the placeholders, no row appears.
    PDURecord &rowless = IPDongleTable[8].PDUs[9];
    rowless.DeviceLevel = "10";
    // The record gets the placeholders without an error, but unlike a field-list write this call
    // does not insert the missing row.
    m_ado.toSETDisconnectedPDU(8, 9);
    EXPECT_EQ(rowless.TempLoading, "----");
    EXPECT_EQ(rowless.isAlive, "0");
    EXPECT_EQ(count("tb_PDU"), 1);
}

TEST_F(DeviceTablesDb, RemovingAPDUDeletesExactlyItsOutletsThenItsRow)
{
    // Group 02 has two PDUs, and level 01 occurs in two groups, so a deletion that goes by the
    // group or the level alone would take too many rows.
    addPDU(1, 0, 3);
    addPDU(1, 2, 2);
    addPDU(2, 0, 2);
    addPDU(2, 5, 0);
    ASSERT_EQ(count("tb_PDU"), 4);
    ASSERT_EQ(count("tb_Outlet"), 7);

    // Outlet rows refer to their PDU's row: the wrong order changes nothing.
    EXPECT_THROW(m_ado.toDELPDU(1, 0), DatabaseError);
    EXPECT_EQ(count("tb_PDU"), 4);
    EXPECT_EQ(count("tb_Outlet"), 7);

    // Pointers to members let both pairs of delete functions pass through the same steps, each on
    // a PDU of its own.
    struct Pair {
        const char *names;
        void (uctlADO::*outlets)(qint16, qint16);
        void (uctlADO::*pdu)(qint16, qint16);
        qint16 group, level;
    };
    const QList<Pair> pairs{
        {"toDELOutlet, toDELPDU", &uctlADO::toDELOutlet, &uctlADO::toDELPDU, 1, 0},
        {"toDELETEOutlet, toDELETEPDU", &uctlADO::toDELETEOutlet, &uctlADO::toDELETEPDU, 1, 2},
    };
    int pdus = 4, outlets = 7;
    // The first pair removes a PDU with three outlets, leaving 3 PDUs and 4 outlets; the second
    // removes one with two, leaving 2 and 2.
    for (const Pair &p : pairs) {
        SCOPED_TRACE(p.names);
        const QString group = twoDigits(p.group + 1), level = twoDigits(p.level + 1);
        const int own = outletRows(group, level);
        // Without any outlets to begin with, the checks for zero rows would pass even if nothing
        // were deleted.
        ASSERT_GT(own, 0);
        (m_ado.*p.outlets)(p.group, p.level);
        EXPECT_EQ(outletRows(group, level), 0);
        EXPECT_FALSE(row("tb_PDU", {group, level}).isEmpty()) << "the PDU's own row stays";
        (m_ado.*p.pdu)(p.group, p.level);
        EXPECT_TRUE(row("tb_PDU", {group, level}).isEmpty());
        pdus -= 1;
        outlets -= own;
        EXPECT_EQ(count("tb_PDU"), pdus);
        EXPECT_EQ(count("tb_Outlet"), outlets);
        EXPECT_EQ(IPDongleTable[p.group].PDUs[p.level].DeviceLevel, level) << "the records are the caller's";
    }
    EXPECT_EQ(outletRows("03", "01"), 2);

    // A PDU without outlet rows, and a record already cleared: no error.
    EXPECT_NO_THROW(m_ado.toDELOutlet(2, 5));
    EXPECT_NO_THROW(m_ado.toDELPDU(2, 5));
    // Once the record is cleared it has no DeviceLevel, so the two deletions match no row. The PDU
    // and its two outlets stay in the database, which is why the last counts are 1 and 2. Rows
    // must therefore be deleted before their record is cleared.
    toClearPDU(2, 0);
    EXPECT_NO_THROW(m_ado.toDELOutlet(2, 0));
    EXPECT_NO_THROW(m_ado.toDELPDU(2, 0));
    EXPECT_EQ(count("tb_PDU"), 1);
    EXPECT_EQ(count("tb_Outlet"), 2);
}
