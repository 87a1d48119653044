// The settings members of the data access control: the start-up loaders of
// the three settings caches and the setters of single settings.

#include "database/uctlADO.h"

#include "database/IndexCheck.h"

#include "database/core/DatabaseError.h"
#include "database/core/DatabaseLogging.h"
#include "database/PastLogTable.h"
#include "database/core/SchemaStatements.h"
#include "database/core/SchemaTables.h"
#include "database/SettingColumns.h"
#include "database/SettingsCache.h"
#include "database/SystemUserTable.h"
#include "platform/TextChecks.h"

#include <utility>

namespace corvantis {

namespace {

// Key of the row that holds a whole group of settings: the backup, SNMP, SMTP and system-log
// period tables are each read through it. tb_SystemSetup is different: there each setting has a
// row and a key of its own.
const QString kSystemCore = QStringLiteral("SystemCore");
const QString kIdx = QStringLiteral("Idx");

// Names come from the schema so that a misspelt table or column fails when
// the statement is composed, never as a statement that reads nothing.
QString quotedColumn(const SchemaTable &table, const QString &column)
{
    // A negative index means the schema does not know the column. Under loadAtStartup the
    // exception ends as a warning in the log; from a setter it reaches the caller.
    if (table.columnIndex(column) < 0)
        throw DatabaseError(QStringLiteral("%1 has no column \"%2\"").arg(table.name, column));
    return quoteIdentifier(column);
}

// Names each schema column instead of using a star, so a database that lacks one of them makes the
// statement fail instead of returning a row with a gap. For a table with columns A and B the text
// is SELECT "A", "B" FROM the quoted table name.
QString selectAllColumns(const SchemaTable &table)
{
    QStringList columns;
    for (const QString &column : table.columnNames())
        columns.append(quoteIdentifier(column));
    return QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QLatin1String(", ")), quoteIdentifier(table.name));
}

// ---- loading ----

using CacheFields = QList<std::pair<QString, QString *>>;

// Copies the columns of the row keyed `key` into the fields. Every value is
// read before the first field changes, so a failure leaves the group as it
// was, and so does a missing row.
void loadSingleRow(uctlADO &ado, const QString &tableName, const QString &key, const CacheFields &fields)
{
    const SchemaTable &table = schemaTable(tableName);
    // Only names checked against the schema go into the statement text; the key travels as a bound
    // value.
    const StatementResult result = ado.runStatement(
        QStringLiteral("%1 WHERE %2 = ?").arg(selectAllColumns(table), quotedColumn(table, kIdx)), {key});
    // No row is not an error here: the fields keep the values they had before the load, and
    // nothing is logged.
    if (result.rows.isEmpty())
        return;
    QStringList values;
    for (const auto &field : fields)
        values.append(result.rows.first().text(field.first));
    // The first loop appended in the order of the fields, so value i belongs to field i. This pass
    // only assigns texts already in hand.
    for (qsizetype i = 0; i < fields.size(); ++i)
        *fields.at(i).second = values.at(i);
}

// Pairs a column name with a pointer to a record member, so one list serves every entry of a
// table, for reading rows into entries and for taking values out again. CacheFields instead points
// straight at the texts of one particular object.
template<typename Record>
using RecordFields = QList<std::pair<QString, QString Record::*>>;

// Entry n receives the row at position n in key order; entries past the last
// row keep what they held, and rows past the last entry are left out.
template<typename Record, std::size_t N>
void loadTable(uctlADO &ado, const QString &tableName, const QString &keyColumn, std::array<Record, N> &entries,
               const RecordFields<Record> &fields)
{
    const SchemaTable &table = schemaTable(tableName);
    // Keys are compared as texts, byte by byte, whatever the database's
    // collation: "01" to "15" and "00" to "04" sort as numbers that way.
    const StatementResult result = ado.runStatement(QStringLiteral("%1 ORDER BY %2 COLLATE \"C\" ASC")
                                                        .arg(selectAllColumns(table), quotedColumn(table, keyColumn)));
    // Surplus rows are reported but do not stop the load; the loop below takes the first N in key
    // order.
    if (result.rows.size() > qsizetype(N))
        qCWarning(lcDatabase) << tableName << "holds" << result.rows.size() << "rows; the rows after the first" << N
                              << "are left out";
    // Works on a copy that starts from the present entries. With five entries and three rows,
    // entries 0 to 2 take the rows while 3 and 4 keep what they held. An exception halfway through
    // discards the copy and leaves the real table as it was.
    std::array<Record, N> loaded = entries;
    for (qsizetype i = 0; i < result.rows.size() && i < qsizetype(N); ++i) {
        for (const auto &field : fields)
            loaded[i].*field.second = result.rows.at(i).text(field.first);
    }
    entries = loaded;
}

// A loader that fails leaves its cache untouched and lets start-up go on with
// the next loader: a service without, say, its SMTP settings still monitors.
template<typename Load>
void loadAtStartup(const char *what, Load load)
{
    // Only DatabaseError is caught; an exception of another type still leaves the loader and
    // reaches its caller.
    try {
        load();
    } catch (const DatabaseError &e) {
        qCWarning(lcDatabase).noquote() << "could not load the" << what
                                        << "settings:" << platform::logQuoted(e.description());
    }
}

// Idx is loaded along with the address because toChangeSMTPRecipient finds its row by the Idx kept
// in the entry, not by the entry's position.
const RecordFields<MailRecipientRecord> kMailRecipientFields{
    {"Idx", &MailRecipientRecord::Idx},
    {"EmailAddress", &MailRecipientRecord::EmailAddress},
};

// Kept apart from the query fields so that loading can read both lists joined, while an update
// writes the query fields alone and uses PDUGroup only to find the row.
const RecordFields<PastLogRecord> kPastLogKey{{"PDUGroup", &PastLogRecord::PDUGroup}};
// The query fields of a past-log entry, in column order; toChangePastLog
// writes exactly these.
const RecordFields<PastLogRecord> kPastLogQuery{
    {"Type", &PastLogRecord::Type},         {"Par", &PastLogRecord::Par},
    {"fromYear", &PastLogRecord::fromYear}, {"fromMonth", &PastLogRecord::fromMonth},
    {"fromDate", &PastLogRecord::fromDate}, {"toYear", &PastLogRecord::toYear},
    {"toMonth", &PastLogRecord::toMonth},   {"toDate", &PastLogRecord::toDate},
};

// SystemUserID has to stay in this list: changeSystemUser takes the key of the row it updates from
// the loaded entry.
const RecordFields<SystemUserRecord> kSystemUserFields{
    {"SystemUserID", &SystemUserRecord::SystemUserID},
    {"Enable", &SystemUserRecord::Enable},
    {"UserID", &SystemUserRecord::UserID},
    {"Password", &SystemUserRecord::Password},
    {"SystemCreated", &SystemUserRecord::SystemCreated},
    {"DateCreated", &SystemUserRecord::DateCreated},
    {"LastDateModified", &SystemUserRecord::LastDateModified},
};

// The pointers lead into the live cache, so the same list works in both directions:
// toGETLogPastLog writes through it and toChangeLogPastLog reads through it. A field added here is
// both loaded and stored.
CacheFields sysLogPastLogFields()
{
    auto &range = SettingsCache.SYSLogPastLog;
    return {{"fromYear", &range.fromYear}, {"fromMonth", &range.fromMonth}, {"fromDate", &range.fromDate},
            {"toYear", &range.toYear},     {"toMonth", &range.toMonth},     {"toDate", &range.toDate}};
}

// ---- changing ----

namespace columns = settingColumns;

// Throws instead of returning false, so a caller can tell a refused value from an update that
// found no row. The message names the table and column but leaves the value out.
void refuseLineBreaks(const QString &tableName, const QString &column, const QString &value)
{
    if (!isSingleLineText(value))
        throw DatabaseError(
            QStringLiteral("refused a new %1.%2: the value holds a line break (CR or LF)").arg(tableName, column));
}

// One update of the named columns of the row whose keyColumn is key; true
// when a row changed.
bool updateRow(uctlADO &ado, const QString &tableName, const QStringList &columns, QStringList values,
               const QString &keyColumn, const QString &key)
{
    // Columns and values run in parallel: value i is for column i, so callers must pass lists of
    // equal length. The list of values is taken by copy because the key is appended to it below.
    const SchemaTable &table = schemaTable(tableName);
    QStringList assignments;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString &column = columns.at(i);
        assignments.append(QStringLiteral("%1 = ?").arg(quotedColumn(table, column)));
        // The server's own error names neither the row nor the column.
        const int width = table.columnWidth(column);
        // A width of zero or less means no limit is checked. With a width of 10, a text of 10
        // passes and one of 11 is refused. Each column is checked before the statement runs, so
        // one value that is too long leaves the whole row unchanged. The message gives lengths,
        // not the value, which may be a password.
        if (width > 0 && values.at(i).size() > width)
            throw DatabaseError(QStringLiteral("refused a new %1.%2 for \"%3\": %4 characters, the column holds %5")
                                    .arg(table.name, column, key)
                                    .arg(values.at(i).size())
                                    .arg(width));
    }
    // The key goes last because its placeholder stands in the WHERE clause, after those of the
    // assignments. Three columns thus give four bound values.
    values.append(key);
    const QString sql =
        QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
            .arg(quoteIdentifier(table.name), assignments.join(QLatin1String(", ")), quotedColumn(table, keyColumn));
    // PostgreSQL also counts a matched row whose new values equal the old ones, so false means
    // that no row has this key. Nothing is inserted in that case.
    return ado.runStatement(sql, values).rowsAffected > 0;
}

// Writes the database row only. SettingsCache is not touched here, so bringing the cached value in
// line is left to the caller.
bool changeSetting(uctlADO &ado, const SettingColumn &setting, const QString &value)
{
    const QString table = QString::fromLatin1(setting.table);
    const QString column = QString::fromLatin1(setting.column);
    if (setting.singleLine)
        refuseLineBreaks(table, column, value);
    return updateRow(ado, table, {column}, {value}, kIdx, QString::fromLatin1(setting.key));
}

// Walks the fields in the same order as columnNames does. Called with the same list, the two give
// matching columns and values, as updateRow requires.
template<typename Record>
QStringList recordValues(const Record &record, const RecordFields<Record> &fields)
{
    QStringList values;
    for (const auto &field : fields)
        values.append(record.*field.second);
    return values;
}

template<typename Record>
QStringList columnNames(const RecordFields<Record> &fields)
{
    QStringList names;
    for (const auto &field : fields)
        names.append(field.first);
    return names;
}

// Shared by the web user setters. The index is a position in SystemUserTable, and the row is found
// by the SystemUserID stored there, so the table has to be loaded first.
bool changeSystemUser(uctlADO &ado, qint16 index, const QStringList &columns, const QStringList &values)
{
    // Must come before the subscript below, which does no range check of its own.
    checkIndex(index, SystemUserCount, "SystemUserTable");
    return updateRow(ado, QStringLiteral("tb_SystemUser"), columns, values, QStringLiteral("SystemUserID"),
                     SystemUserTable[index].SystemUserID);
}

} // namespace

// ---- Loaders ----

void uctlADO::toGETBackupSetting()
{
    loadAtStartup("backup", [this] {
        auto &backup = SettingsCache.BackupSetting;
        loadSingleRow(*this, QStringLiteral("tb_BackupSetting"), kSystemCore,
                      {{"Enable", &backup.Enable}, {"LogPath", &backup.LogPath}});
    });
}

void uctlADO::toGETAutoRefresh()
{
    // The three settings in tb_SystemSetup are loaded by separate calls, so a failure with one of
    // them does not keep the others from loading.
    loadAtStartup("refresh rate", [this] {
        loadSingleRow(*this, QStringLiteral("tb_SystemSetup"), QStringLiteral("AutoRefresh"),
                      {{"Value", &SettingsCache.SystemSetup.AutoRefresh}});
    });
}

void uctlADO::toGETAutoScan()
{
    loadAtStartup("scan rate", [this] {
        loadSingleRow(*this, QStringLiteral("tb_SystemSetup"), QStringLiteral("AutoScan"),
                      {{"Value", &SettingsCache.SystemSetup.AutoScan}});
    });
}

void uctlADO::toGETTempUnit()
{
    loadAtStartup("temperature unit", [this] {
        const SchemaTable &table = schemaTable(QStringLiteral("tb_SystemSetup"));
        const QString key = QStringLiteral("TempUnit");
        const StatementResult present = runStatement(QStringLiteral("SELECT COUNT(*) AS \"Rows\" FROM %1 WHERE %2 = ?")
                                                         .arg(quoteIdentifier(table.name), quotedColumn(table, kIdx)),
                                                     {key});
        // The test for an empty result comes first because first() needs a row. A count that is
        // not a number converts to 0 and is treated as a missing row.
        if (present.rows.isEmpty() || present.rows.first().text("Rows").toInt() < 1) {
            // Databases made before the unit existed lack the row; Celsius.
            runStatement(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)")
                             .arg(quoteIdentifier(table.name), quotedColumn(table, kIdx),
                                  quotedColumn(table, QStringLiteral("Value"))),
                         {key, QStringLiteral("0")},
                         rowStoredCheck(table.name, {kIdx, QStringLiteral("Value")}, {key, QStringLiteral("0")}));
        }
        // Has to follow the insert, so that a newly added row reaches the cache in the same
        // start-up. If the count or the insert throws, this line is skipped and the cached unit
        // stays as it was.
        loadSingleRow(*this, table.name, key, {{"Value", &SettingsCache.SystemSetup.TempUnit}});
    });
}

void uctlADO::toGETSNMP()
{
    loadAtStartup("SNMP", [this] {
        auto &snmp = SettingsCache.SNMPConfiguration;
        loadSingleRow(*this, QStringLiteral("tb_SNMPConfiguration"), kSystemCore,
                      {{"Enable", &snmp.Enable},
                       {"IPAddress", &snmp.IPAddress},
                       {"Port", &snmp.Port},
                       {"CommunityString", &snmp.CommunityString},
                       {"MibPath", &snmp.MibPath}});
    });
}

void uctlADO::toGETSMTP()
{
    // All nine values come from one row and are copied together, so the cache never mixes newly
    // loaded mail settings with earlier ones.
    loadAtStartup("SMTP", [this] {
        auto &smtp = SettingsCache.SMTPConfiguration;
        loadSingleRow(*this, QStringLiteral("tb_SMTPConfiguration"), kSystemCore,
                      {{"Enable", &smtp.Enable},
                       {"SMTPSer", &smtp.SMTPSer},
                       {"SMTPPort", &smtp.SMTPPort},
                       {"POP3Ser", &smtp.POP3Ser},
                       {"POP3Port", &smtp.POP3Port},
                       {"UserEmail", &smtp.UserEmail},
                       {"UserName", &smtp.UserName},
                       {"UserPassword", &smtp.UserPassword},
                       {"Interval", &smtp.Interval}});
    });
}

void uctlADO::toGETSMTPRecipient()
{
    loadAtStartup("mail recipient", [this] {
        loadTable(*this, QStringLiteral("tb_MailRecipient"), kIdx, SettingsCache.MailRecipient, kMailRecipientFields);
    });
}

void uctlADO::toGETPastLog()
{
    // The key and the query fields are joined for loading. An entry's index is its row's position,
    // not its key: with only the keys 01 and 03 present, entry 1 holds 03. Code that needs the
    // group must therefore read PDUGroup from the entry.
    loadAtStartup("past-log", [this] {
        loadTable(*this, QStringLiteral("tb_PastLog"), QStringLiteral("PDUGroup"), PastLogTable,
                  kPastLogKey + kPastLogQuery);
    });
}

void uctlADO::toGETSystemUser()
{
    loadAtStartup("web user", [this] {
        loadTable(*this, QStringLiteral("tb_SystemUser"), QStringLiteral("SystemUserID"), SystemUserTable,
                  kSystemUserFields);
    });
}

void uctlADO::toGETLogPastLog()
{
    // Loads just the six parts of the period, which toLoadLogPastLog later reads from the cache;
    // there is no type or level as in a past-log entry.
    loadAtStartup("system log past-log", [this] {
        loadSingleRow(*this, QStringLiteral("tb_SYSLogPastLog"), kSystemCore, sysLogPastLogFields());
    });
}

// ---- Single-value setters ----

bool uctlADO::toChangeBackupSettingEnable(const QString &V_VAL)
{
    // The single-value setters share one contract: true when the row was written, false when no
    // row has the setting's key, and a DatabaseError when the value is refused.
    return changeSetting(*this, columns::BackupEnable, V_VAL);
}

// The request carries the path with each backslash doubled, the form the
// cache keeps; the row keeps single backslashes, the form the load reads.
bool uctlADO::toChangeBackupSettingPath(const QString &V_VAL)
{
    // A path that arrives as D:\\Logs is stored as D:\Logs. The conversion comes before
    // changeSetting, so the width check counts each backslash once.
    return changeSetting(*this, columns::BackupPath, withSingleBackslashes(V_VAL));
}

bool uctlADO::toChangeSystemSettingAutoRefresh(const QString &V_VAL)
{
    return changeSetting(*this, columns::AutoRefresh, V_VAL);
}
bool uctlADO::toChangeSystemSettingAutoScan(const QString &V_VAL)
{
    return changeSetting(*this, columns::AutoScan, V_VAL);
}
bool uctlADO::toChangeSystemSettingTempUnit(const QString &V_VAL)
{
    // Relies on the row that toGETTempUnit adds when it is missing; an update alone would find
    // nothing to change and return false.
    return changeSetting(*this, columns::TempUnit, V_VAL);
}
bool uctlADO::toChangeSNMPEnable(const QString &V_VAL) { return changeSetting(*this, columns::SNMPEnable, V_VAL); }
bool uctlADO::toChangeSNMPServer(const QString &V_VAL) { return changeSetting(*this, columns::SNMPServer, V_VAL); }
bool uctlADO::toChangeSNMPPort(const QString &V_VAL) { return changeSetting(*this, columns::SNMPPort, V_VAL); }
bool uctlADO::toChangeSNMPCommunityString(const QString &V_VAL)
{
    return changeSetting(*this, columns::SNMPCommunity, V_VAL);
}
bool uctlADO::toChangeSMTPEnable(const QString &V_VAL) { return changeSetting(*this, columns::SMTPEnable, V_VAL); }
bool uctlADO::toChangeSMTPServer(const QString &V_VAL) { return changeSetting(*this, columns::SMTPServer, V_VAL); }
bool uctlADO::toChangeSMTPPort(const QString &V_VAL) { return changeSetting(*this, columns::SMTPPort, V_VAL); }
bool uctlADO::toChangePOP3Server(const QString &V_VAL) { return changeSetting(*this, columns::POP3Server, V_VAL); }
bool uctlADO::toChangePOP3Port(const QString &V_VAL) { return changeSetting(*this, columns::POP3Port, V_VAL); }
bool uctlADO::toChangeSMTPUserEmail(const QString &V_VAL)
{
    return changeSetting(*this, columns::SMTPUserEmail, V_VAL);
}
bool uctlADO::toChangeSMTPUserName(const QString &V_VAL) { return changeSetting(*this, columns::SMTPUserName, V_VAL); }
bool uctlADO::toChangeSMTPUserPassword(const QString &V_VAL)
{
    return changeSetting(*this, columns::SMTPUserPassword, V_VAL);
}
bool uctlADO::toChangeSMTPInterval(const QString &V_VAL) { return changeSetting(*this, columns::SMTPInterval, V_VAL); }

// ---- Setters keyed by a cache entry ----

bool uctlADO::toChangePastLog(qint16 V_PDUGroupIdx)
{
    checkIndex(V_PDUGroupIdx, PastLogCount, "PastLogTable");
    // Unlike the single-value setters, this one writes what the cache holds, so the caller stores
    // the new query in the entry first. A reference is enough, because the texts and the key are
    // copied into the value list before the statement runs.
    const PastLogRecord &entry = PastLogTable[V_PDUGroupIdx];
    return updateRow(*this, QStringLiteral("tb_PastLog"), columnNames(kPastLogQuery),
                     recordValues(entry, kPastLogQuery), QStringLiteral("PDUGroup"), entry.PDUGroup);
}

bool uctlADO::toChangeSMTPRecipient(qint16 V_Idx, const QString &V_VAL)
{
    Q_UNUSED(V_VAL); // the caller has stored the same text in the entry
    checkIndex(V_Idx, MailRecipientCount, "SettingsCache.MailRecipient");
    // The row's key comes from this entry rather than from the setting's description, which is why
    // changeSetting is not used here.
    const MailRecipientRecord &entry = SettingsCache.MailRecipient[V_Idx];
    const QString table = QString::fromLatin1(columns::MailRecipient.table);
    const QString column = QString::fromLatin1(columns::MailRecipient.column);
    // Checks the text of the entry, not the argument, because the entry's text is what gets
    // written.
    refuseLineBreaks(table, column, entry.EmailAddress);
    return updateRow(*this, table, {column}, {entry.EmailAddress}, kIdx, entry.Idx);
}

bool uctlADO::toChangeSystemUserName(qint16 V_Idx, const QString &V_VAL)
{
    // toAuthenticateUserLogin compares this column for equality with the name given at login, so
    // the text must be stored exactly as it will be entered there.
    return changeSystemUser(*this, V_Idx, {QStringLiteral("UserID")}, {V_VAL});
}

bool uctlADO::toChangeSystemUserPassword(qint16 V_Idx, const QString &V_VAL)
{
    // Stored as passed in, with no conversion. toAuthenticateUserLogin compares the column
    // directly with its own argument, so both callers must supply the password in the same form.
    return changeSystemUser(*this, V_Idx, {QStringLiteral("Password")}, {V_VAL});
}

bool uctlADO::toChangeSystemUserEnable(qint16 V_Idx, const QString &V_Enable, const QString &V_Name,
                                       const QString &V_Password)
{
    // One statement sets all three columns, so an account is never left enabled with only its name
    // or only its password replaced. If one value is too wide, none of the three is written.
    return changeSystemUser(*this, V_Idx,
                            {QStringLiteral("Enable"), QStringLiteral("UserID"), QStringLiteral("Password")},
                            {V_Enable, V_Name, V_Password});
}

bool uctlADO::toChangeLogPastLog()
{
    QStringList columns;
    QStringList values;
    // The list is a temporary that lives until the loop ends, and its pointers lead to
    // SettingsCache. The caller must therefore have put the new period into the cache before this
    // call.
    for (const auto &field : sysLogPastLogFields()) {
        columns.append(field.first);
        values.append(*field.second);
    }
    return updateRow(*this, QStringLiteral("tb_SYSLogPastLog"), columns, values, kIdx, kSystemCore);
}

} // namespace corvantis
