/*
 * Describes the service's database as data: tables with their column widths, keys, indexes and
 * default rows. schemaTables(digest) builds the list afresh, in an order that puts a referenced
 * table before those that refer to it. schemaTables() keeps one such list, made with the default
 * digest, and schemaTable() finds a table in it by name. Table names and default rows of the PDU
 * groups are derived from the keys that groupKey() makes. Default rows carry no column names, so a
 * column that is added or moved needs its rows changed with it.
 */
#include "database/core/SchemaTables.h"

#include "database/core/DatabaseError.h"
#include "database/core/DatabaseSettings.h"
#include "platform/TextFormats.h"

#include <QHash>

#include <functional>

namespace corvantis {

namespace {

// Has 19 characters (10 for the date, a blank, 8 for the time), the width of the date columns it
// fills.
const QString kDefaultDate = QStringLiteral("2011/01/01 00:00:00");
// Stored with one backslash: the paths are bound as they are, not written
// as escape-string literals.
const QString kDefaultPath = QStringLiteral("C:\\");
const QString kPlaceholderEmail = QStringLiteral("user@example.com");
// Sets how many groups get log tables and default rows as well as which keys isGroupKey() and
// groupKey() accept, so the two sides stay in step.
constexpr int kGroupCount = 15;

// Sets what the tables have in common; foreign key, indexes and default rows stay unset until the
// caller adds them to the result.
SchemaTable table(const QString &name, QList<SchemaColumn> columns, QStringList primaryKey)
{
    SchemaTable t;
    t.name = name;
    t.columns = std::move(columns);
    t.primaryKey = std::move(primaryKey);
    return t;
}

// Shared by tb_SYSLog and the SYSLog table of each group, so a change here alters all of them.
QList<SchemaColumn> sysLogColumns()
{
    return {{"LogIndex", 25}, {"Date", 10}, {"Time", 8}, {"Event", 50}, {"Description", 5000}};
}

// The order matters beyond tb_PDU: readingLogColumns() copies the stretch from DeviceLevel to
// HumidityThreshold, so a column put between these two also lands in each group's reading log.
QList<SchemaColumn> pduColumns()
{
    return {{"PDUGroup", 2},
            {"DeviceLevel", 2},
            {"PDUID", 16},
            {"ModelNumber", 22},
            {"Name", 16},
            {"Location", 16},
            {"PDUStatus", 1},
            {"TempEnable", 1},
            {"TempUnit", 1},
            {"CircuitAStatus", 1},
            {"CircuitAMax", 3},
            {"CircuitALoading", 3},
            {"CircuitAThreshold", 3},
            {"CircuitAkWh", 10},
            {"CircuitBStatus", 1},
            {"CircuitBMax", 3},
            {"CircuitBLoading", 3},
            {"CircuitBThreshold", 3},
            {"CircuitBkWh", 10},
            {"CircuitCStatus", 1},
            {"CircuitCMax", 3},
            {"CircuitCLoading", 3},
            {"CircuitCThreshold", 3},
            {"CircuitCkWh", 10},
            {"TempStatus", 1},
            {"TempMax", 4},
            {"TempLoading", 4},
            {"TempThreshold", 4},
            {"HumidityStatus", 1},
            {"HumidityMax", 4},
            {"HumidityLoading", 4},
            {"HumidityThreshold", 4},
            {"TotalOutletNum", 2},
            {"isAlive", 1},
            {"LinkageCheck", 1},
            {"LastDateModified", 19},
            {"CriticalEvent", 1},
            {"ControlTime", 19},
            {"MTSNum", 2}};
}

// A reading-log row is a snapshot of one PDU: the tb_PDU columns from
// DeviceLevel to HumidityThreshold, less TempUnit, behind its key and stamps.
QList<SchemaColumn> readingLogColumns()
{
    QList<SchemaColumn> columns{{"LogIndex", 25}, {"Date", 10}, {"Time", 8}};
    bool inSnapshot = false;
    // Both ends belong to the snapshot: the flag is set before the append, and the loop stops
    // after it. The stretch has 31 columns, 30 without TempUnit, so with the three in front a
    // reading log has 33. If DeviceLevel were renamed in pduColumns() alone, nothing would be
    // copied and no error raised.
    for (const SchemaColumn &c : pduColumns()) {
        if (c.name == QLatin1String("DeviceLevel"))
            inSnapshot = true;
        if (inSnapshot && c.name != QLatin1String("TempUnit"))
            columns.append(c);
        if (c.name == QLatin1String("HumidityThreshold"))
            break;
    }
    return columns;
}

// Combines reading columns with the Event and Description of the system log. The widths repeat
// those in pduColumns() and sysLogColumns() by hand, so a column widened there needs the same
// here, or a value that fits the one may be refused by the other.
QList<SchemaColumn> pastLogViewColumns()
{
    return {{"Date", 10},
            {"Time", 8},
            {"ModelNumber", 22},
            {"Name", 16},
            {"PDUStatus", 1},
            {"CircuitAMax", 3},
            {"CircuitALoading", 3},
            {"CircuitAThreshold", 3},
            {"CircuitBMax", 3},
            {"CircuitBLoading", 3},
            {"CircuitBThreshold", 3},
            {"Event", 50},
            {"Description", 5000},
            {"TableKEY", 10}};
}

// Makes the three log tables of one group; key "07" gives tb_PDUGroup07Log, tb_PDUGroup07SYSLog
// and tb_PDUGroup07TempLog. The index name carries the key too, because PostgreSQL keeps index
// names unique within a schema, not within a table.
QList<SchemaTable> groupTables(int groupNumber)
{
    const QString key = groupKey(groupNumber);

    SchemaTable readings = table(groupLogTableName(key, GroupLogTable::Log), readingLogColumns(), {"LogIndex"});
    // The trimming, export and past-log reload of the reading log pick one
    // level's rows of a day in time order.
    readings.indexes.append(
        {QStringLiteral("ix_PDUGroup%1Log_DeviceLevel_Date_Time").arg(key), {"DeviceLevel", "Date", "Time"}});

    return {readings, table(groupLogTableName(key, GroupLogTable::SYSLog), sysLogColumns(), {"LogIndex"}),
            table(groupLogTableName(key, GroupLogTable::TempLog), pastLogViewColumns(), {"TableKEY"})};
}

// Calls `row` once per group key, in ascending order. As tb_Connection and tb_IPDongle both get
// their rows this way, each default dongle row finds the connection row that its foreign key asks
// for.
QList<QStringList> groupRows(const std::function<QStringList(const QString &key)> &row)
{
    QList<QStringList> rows;
    for (int n = 1; n <= kGroupCount; ++n)
        rows.append(row(groupKey(n)));
    return rows;
}

} // namespace

// Compares names exactly, case included, and returns -1 for a column the table does not have.
qsizetype SchemaTable::columnIndex(const QString &column) const
{
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns.at(i).name == column)
            return i;
    }
    return -1;
}

// Returns 0 for an unknown column, so a caller that cuts text to this width must tell that case
// apart from a real width.
int SchemaTable::columnWidth(const QString &column) const
{
    const qsizetype index = columnIndex(column);
    return index < 0 ? 0 : columns.at(index).width;
}

QStringList SchemaTable::columnNames() const
{
    QStringList names;
    for (const SchemaColumn &c : columns)
        names.append(c.name);
    return names;
}

bool isGroupKey(const QString &key)
{
    const auto asciiDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    // The digits are checked by hand because toInt() also accepts a sign or a blank: "+7" has two
    // characters and would read as 7. The range test below then refuses "00" and "16".
    if (key.size() != 2 || !asciiDigit(key.at(0)) || !asciiDigit(key.at(1)))
        return false;
    const int n = key.toInt();
    return n >= 1 && n <= kGroupCount;
}

QString groupKey(int groupNumber)
{
    // Throws instead of returning an empty key, so a wrong number cannot go on into a table name.
    if (groupNumber < 1 || groupNumber > kGroupCount)
        throw DatabaseError(QStringLiteral("no PDU group number %1").arg(groupNumber));
    return platform::twoDigits(groupNumber);
}

QString groupLogTableName(const QString &key, GroupLogTable kind)
{
    // The key becomes part of the name, so anything but a group key is refused before the text is
    // put together.
    if (!isGroupKey(key))
        throw DatabaseError(QStringLiteral("not a PDU group key: \"%1\"").arg(key));
    // Picked by the numeric value of `kind`, so the endings must stand in the order of
    // GroupLogTable's enumerators; a new enumerator needs its ending at the same position.
    static const char *const endings[] = {"Log", "SYSLog", "TempLog"};
    return QLatin1String("tb_PDUGroup") + key + QLatin1String(endings[static_cast<int>(kind)]);
}

// Gives 64 tables: 13 before the group logs, 15 times 3 group logs and 6 after them. Tables can be
// created and filled in list order, since tb_Connection stands before tb_IPDongle and tb_PDU, and
// tb_PDU before tb_Outlet; dropping them one by one needs the reverse order. `digest` goes into
// the administrator row and into each group's CommandPw, both 50 wide.
QList<SchemaTable> schemaTables(const QString &digest)
{
    QList<SchemaTable> tables;

    SchemaTable sysStatus = table("tb_SysStatus", {{"Idx", 20}, {"Value", 20}}, {"Idx"});
    sysStatus.defaultRows = {{"Tessaline", "0"}, {"Service", "0"}};
    tables.append(sysStatus);

    tables.append(table("tb_Request",
                        {{"RequestID", 22},
                         {"Input", 5000},
                         {"Output", 5000},
                         {"Status", 1},
                         {"Timeout", 1},
                         {"UserID", 16},
                         {"LastDateModified", 19}},
                        {"RequestID"}));

    SchemaTable systemUser = table("tb_SystemUser",
                                   {{"SystemUserID", 16},
                                    {"Enable", 16},
                                    {"UserID", 16},
                                    {"Password", 50},
                                    {"SystemCreated", 1},
                                    {"DateCreated", 19},
                                    {"LastDateModified", 19}},
                                   {"SystemUserID"});
    systemUser.defaultRows.append({"00", "1", "admin", digest, "1", kDefaultDate, kDefaultDate});
    // These four rows exist from the start with Enable "0". Name and password are empty texts, not
    // NULL, because createTableStatement() makes every column NOT NULL.
    for (const char *id : {"01", "02", "03", "04"})
        systemUser.defaultRows.append({id, "0", "", "", "0", kDefaultDate, kDefaultDate});
    tables.append(systemUser);

    tables.append(table("tb_SystemUserLoggedin",
                        {{"Passport", 100}, {"SystemUserID", 16}, {"Status", 1}, {"LastDateModified", 19}},
                        {"Passport"}));

    SchemaTable connection = table("tb_Connection",
                                   {{"PDUGroup", 2},
                                    {"EnablePw", 1},
                                    {"CommandPw", 50},
                                    {"Mode", 1},
                                    {"Par", 15},
                                    {"ConnStatus", 1},
                                    {"DateCreated", 19},
                                    {"LastDateModified", 19},
                                    {"IPDonglePw", 50}},
                                   {"PDUGroup"});
    // Nine values for the nine columns, in their order. Capturing `digest` by reference is fine
    // here, as groupRows() calls the lambda before it returns and does not keep it.
    connection.defaultRows = groupRows([&](const QString &key) {
        return QStringList{key, "1", digest, "0", "", "0", kDefaultDate, kDefaultDate, ""};
    });
    tables.append(connection);

    SchemaTable ipDongle = table("tb_IPDongle",
                                 {{"PDUGroup", 2},
                                  {"IPDongleID", 16},
                                  {"Name", 16},
                                  {"Password", 50},
                                  {"Location", 16},
                                  {"DHCP", 1},
                                  {"DeviceIPAddress", 15},
                                  {"Subnet", 15},
                                  {"Gateway", 15},
                                  {"Port", 5},
                                  {"MACAddress", 17},
                                  {"FirmwareVersion", 16},
                                  {"LastDateModified", 19}},
                                 {"PDUGroup"});
    ipDongle.foreignKey = SchemaForeignKey{{"PDUGroup"}, "tb_Connection", {"PDUGroup"}};
    ipDongle.defaultRows = groupRows([&](const QString &key) {
        // Sized from the column list, so a column added later gets an empty default by itself. The
        // key goes to position 0, which means PDUGroup must stay the first column.
        QStringList row(ipDongle.columns.size(), QString(""));
        row[0] = key;
        return row;
    });
    tables.append(ipDongle);

    // Starts without rows; the key allows one PDU per group and level.
    SchemaTable pdu = table("tb_PDU", pduColumns(), {"PDUGroup", "DeviceLevel"});
    pdu.foreignKey = SchemaForeignKey{{"PDUGroup"}, "tb_Connection", {"PDUGroup"}};
    tables.append(pdu);

    SchemaTable outlet = table("tb_Outlet",
                               {{"PDUGroup", 2},
                                {"DeviceLevel", 2},
                                {"OutletID", 2},
                                {"OutletNumber", 2},
                                {"OutletName", 16},
                                {"OutletType", 10},
                                {"OutletControl", 1},
                                {"OutletStatus", 1},
                                {"OutletMax", 3},
                                {"OutletLoading", 3},
                                {"OutletThreshold", 3},
                                {"OutletkWh", 10},
                                {"CircuitType", 1},
                                {"LastDateModified", 19}},
                               {"PDUGroup", "DeviceLevel", "OutletID"});
    // Both columns together refer to tb_PDU's primary key, in the same order. An outlet row
    // therefore needs its PDU row first, and a PDU's outlets must be deleted before the PDU
    // itself.
    outlet.foreignKey = SchemaForeignKey{{"PDUGroup", "DeviceLevel"}, "tb_PDU", {"PDUGroup", "DeviceLevel"}};
    tables.append(outlet);

    SchemaTable snmp =
        table("tb_SNMPConfiguration",
              {{"Idx", 20}, {"Enable", 1}, {"IPAddress", 15}, {"Port", 5}, {"CommunityString", 50}, {"MibPath", 5000}},
              {"Idx"});
    snmp.defaultRows = {{"SystemCore", "0", "0.0.0.0", "161", "public", kDefaultPath}};
    tables.append(snmp);

    SchemaTable systemSetup = table("tb_SystemSetup", {{"Idx", 20}, {"Value", 20}}, {"Idx"});
    // One row per setting, so a new setting is a new row here and not a new column; its name must
    // fit the 20 characters of Idx.
    systemSetup.defaultRows = {{"AutoRefresh", "20"}, {"TempUnit", "0"}, {"AutoScan", "5"}};
    tables.append(systemSetup);

    SchemaTable smtp = table("tb_SMTPConfiguration",
                             {{"Idx", 20},
                              {"Enable", 1},
                              {"SMTPSer", 15},
                              {"SMTPPort", 5},
                              {"POP3Ser", 15},
                              {"POP3Port", 5},
                              {"UserEmail", 256},
                              {"UserName", 100},
                              {"UserPassword", 16},
                              {"Interval", 2}},
                             {"Idx"});
    // Ten values for ten columns. Interval is two characters wide, so 99 is the largest number it
    // can hold.
    smtp.defaultRows = {{"SystemCore", "0", "0.0.0.0", "0", "0.0.0.0", "0", kPlaceholderEmail, "User name", "", "15"}};
    tables.append(smtp);

    SchemaTable backup = table("tb_BackupSetting", {{"Idx", 20}, {"Enable", 1}, {"LogPath", 5000}}, {"Idx"});
    // Enable starts as "1" here, unlike in the SNMP and SMTP rows.
    backup.defaultRows = {{"SystemCore", "1", kDefaultPath}};
    tables.append(backup);

    SchemaTable pastLog = table("tb_PastLog",
                                {{"PDUGroup", 2},
                                 {"Type", 1},
                                 {"Par", 2},
                                 {"fromYear", 4},
                                 {"fromMonth", 2},
                                 {"fromDate", 2},
                                 {"toYear", 4},
                                 {"toMonth", 2},
                                 {"toDate", 2}},
                                {"PDUGroup"});
    // Both ends of the range are the day of kDefaultDate, split into year, month and day. They are
    // written out here and again for tb_SYSLogPastLog, so a new default date has to be changed in
    // all three places.
    pastLog.defaultRows = groupRows(
        [](const QString &key) { return QStringList{key, "0", "01", "2011", "01", "01", "2011", "01", "01"}; });
    tables.append(pastLog);

    for (int n = 1; n <= kGroupCount; ++n)
        tables.append(groupTables(n));

    tables.append(table("tb_MailList", {{"Idx", 25}, {"FileName", 5000}, {"LastDateModified", 19}}, {"Idx"}));

    SchemaTable recipients = table("tb_MailRecipient", {{"Idx", 2}, {"EmailAddress", 5000}}, {"Idx"});
    // The fixed "0" in front works for one digit only: slot 10 would become "010", which does not
    // fit the two characters of Idx.
    for (int slot = 1; slot <= 9; ++slot)
        recipients.defaultRows.append({QStringLiteral("0%1").arg(slot), ""});
    tables.append(recipients);

    tables.append(table("tb_SYSLog", sysLogColumns(), {"LogIndex"}));

    SchemaTable sysLogPastLog = table(
        "tb_SYSLogPastLog",
        {{"Idx", 20}, {"fromYear", 4}, {"fromMonth", 2}, {"fromDate", 2}, {"toYear", 4}, {"toMonth", 2}, {"toDate", 2}},
        {"Idx"});
    sysLogPastLog.defaultRows = {{"SystemCore", "2011", "01", "01", "2011", "01", "01"}};
    tables.append(sysLogPastLog);

    // Has the columns of sysLogColumns() at the same widths, but with TableKEY as the key in place
    // of LogIndex; the widths are repeated by hand and need to change together.
    tables.append(table("tb_SYSTempLog",
                        {{"Date", 10}, {"Time", 8}, {"Event", 50}, {"Description", 5000}, {"TableKEY", 10}},
                        {"TableKEY"}));

    // The longest ProcessToken, a 22-character RequestID and three numbers of
    // three digits, has 31 characters; a key of 30 would refuse it.
    tables.append(table("tb_Process", {{"Idx", 31}, {"Value", 10}}, {"Idx"}));

    return tables;
}

// Built on the first call and kept until the program ends, so references into it stay valid. Its
// default rows hold the default digest; a caller with another administrator password needs the
// overload that takes one.
const QList<SchemaTable> &schemaTables()
{
    static const QList<SchemaTable> tables = schemaTables(DatabaseSettings().administratorPasswordDigest);
    return tables;
}

const SchemaTable &schemaTable(const QString &name)
{
    // Maps each name to its position in the list of schemaTables(), filled once on the first call.
    // That list never changes afterwards, so the positions stay right.
    static const QHash<QString, qsizetype> byName = [] {
        QHash<QString, qsizetype> h;
        for (qsizetype i = 0; i < schemaTables().size(); ++i)
            h.insert(schemaTables().at(i).name, i);
        return h;
    }();
    const auto it = byName.constFind(name);
    // Names match exactly, case included, so "tb_pdu" does not find "tb_PDU" and raises the error.
    if (it == byName.constEnd())
        throw DatabaseError(QStringLiteral("no table \"%1\" in the schema").arg(name));
    return schemaTables().at(*it);
}

} // namespace corvantis
