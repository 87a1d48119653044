/*
 * Answers an SNMP OID with a value from the database. The OID is split into numbers and its
 * enterprise prefix removed; AgentMode then decides whether the rest becomes a key of the mapping
 * file or a query on fixed tables. Values from the OID are bound as parameters, and the statement
 * runs on a connection that OIDValueLookup keeps between calls, along with the parsed mapping and
 * a stall flag. An OID that cannot be resolved and a failed lookup both give NoOIDValue.
 * ReadFromDBConnect and voltmereConnectionString prepare the connection settings this relies on.
 */
#include "snmp_agent/mSNMPDBConnect.h"

#include "database/core/DatabaseError.h"
#include "database/core/DatabaseSettings.h"
#include "database/core/OdbcConnectionText.h"
#include "database/core/SchemaStatements.h"
#include "database/core/SchemaTables.h"
#include "database/core/DatabaseConnection.h"
#include "snmp_agent/AgentLogging.h"
#include "snmp_agent/mRWINI.h"
#include "platform/TextFormats.h"
#include "platform/TextChecks.h"

#include <QFile>
#include <QFileInfo>

namespace marlowin {

namespace {

const QString MapperSection = QStringLiteral("VoltmereOID");
const QString Voltmere = QStringLiteral("Voltmere");
const QString Quorvane = QStringLiteral("Quorvane");
const QString PostgreSQL = QStringLiteral("PostgreSQL");
// A lookup answers while the request waits and the supervisor does not tick:
// a locked table or a server that stopped answering must not hold the agent
// for longer than this.
constexpr int LookupWaitLimitMs = 3000;
// The row conditions of the mapped tables, in the order the OID gives them.
const QStringList ConditionColumns = {QStringLiteral("PDUGroup"), QStringLiteral("DeviceLevel"),
                                      QStringLiteral("OutletID")};

// The components behind the enterprise number, with a GET's trailing 0
// dropped; nothing for an OID outside the agent's tree.
std::optional<QList<quint32>> agentSuffix(const QString &oid, const QString &typeName)
{
    const std::optional<QList<quint32>> all = oidComponents(oid);
    const qsizetype prefix = std::size(AgentEnterpriseOID);
    // At least one component must follow the prefix, which also makes suffix.last() below valid.
    if (!all || all->size() <= prefix)
        return std::nullopt;
    for (qsizetype i = 0; i < prefix; ++i) {
        if (all->at(i) != AgentEnterpriseOID[i])
            return std::nullopt;
    }
    QList<quint32> suffix = all->mid(prefix);
    // Only one 0 is dropped, and only for GET or an empty type: the tail .2.5.0 gives 2, 5 for a
    // GET but stays 2, 5, 0 for a GETNEXT. A tail of just .0 leaves an empty list, so callers
    // check the size before they index.
    if ((typeName.isEmpty() || typeName == QLatin1String("GET")) && suffix.last() == 0)
        suffix.removeLast();
    return suffix;
}

// Groups, levels and outlets are two-digit keys in the tables; a larger
// number matches no row rather than the row of its last two digits.
std::optional<QString> twoDigits(quint32 n)
{
    if (n > 99)
        return std::nullopt;
    return platform::twoDigits(int(n));
}

} // namespace

// Accepts only a leading dot followed by decimal numbers that fit in 32 bits. One bad part rejects
// the whole OID; ".", ".1..3" and ".1.3." fail because they contain an empty part.
std::optional<QList<quint32>> oidComponents(const QString &oid)
{
    if (!oid.startsWith(QLatin1Char('.')))
        return std::nullopt;
    QList<quint32> components;
    for (const QStringView part : QStringView(oid).mid(1).split(QLatin1Char('.'))) {
        // Ten digits are enough for 4294967295. The limit also keeps the sum below well inside 64
        // bits, so the range check sees the true number.
        if (part.isEmpty() || part.size() > 10)
            return std::nullopt;
        quint64 value = 0;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
            value = value * 10 + (c.unicode() - '0');
        }
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
        components.append(quint32(value));
    }
    return components;
}

// Turns the OID's tail into the key of a mapping entry and the values that pick the row. Tails
// outside branch 2 give nothing. The numbers that choose a row are left out of the key, so one
// mapping entry serves every group, level and outlet.
std::optional<VoltmereKey> VoltmereMappingKey(const QString &oid, const QString &typeName)
{
    const std::optional<QList<quint32>> suffix = agentSuffix(oid, typeName);
    if (!suffix || suffix->size() < 2 || suffix->at(0) != 2)
        return std::nullopt;
    // Branches .2.0 to .2.9 are plain keys without conditions, and components after the second are
    // ignored: .2.5.7 gives ".2.5". Branches above 10 give nothing.
    if (suffix->at(1) != 10) {
        if (suffix->at(1) > 9)
            return std::nullopt;
        return VoltmereKey{QStringLiteral(".2.%1").arg(suffix->at(1)), {}};
    }

    const QList<quint32> after = suffix->mid(2);
    const qsizetype h = after.size();
    // A single number after .2.10 is not enough to name a column, so .2.10 and .2.10.3 share the
    // key ".2.10" without conditions.
    if (h <= 1)
        return VoltmereKey{QStringLiteral(".2.10"), {}};
    if (h > 6)
        return std::nullopt;

    VoltmereKey key;
    // For the tail .2.10.1.4.2.6.3.8 the parts are 1, 4, 2, 6, 3, 8. The key becomes
    // ".2.10.n.4.pdu.6.outlet.8", and 1, 2 and 3 become the conditions. A shorter tail stops
    // earlier: .2.10.1.4.2 gives ".2.10.n.4.pdu" with the conditions 1 and 2.
    key.key = QStringLiteral(".2.10.n.%1").arg(after[1]);
    if (h >= 3)
        key.key += QStringLiteral(".pdu");
    if (h >= 4)
        key.key += QStringLiteral(".%1").arg(after[3]);
    if (h >= 5)
        key.key += QStringLiteral(".outlet");
    if (h >= 6)
        key.key += QStringLiteral(".%1").arg(after[5]);
    // g, l and o stand at parts 1, 3 and 5 of the OID form.
    for (const qsizetype at : {0, 2, 4}) {
        if (at >= h)
            break;
        const std::optional<QString> condition = twoDigits(after[at]);
        if (!condition)
            return std::nullopt;
        // The order matters: planVoltmereLookup pairs each condition with the entry of
        // ConditionColumns at the same index. Three positions here match the three columns there.
        key.conditions.append(*condition);
    }
    return key;
}

// Reads a mapping value as one of two things: text without a dot is the answer itself, and
// "table.column" becomes a statement. An empty value, more than one dot or an unknown name leaves
// the plan empty. A constant therefore cannot contain a dot: "1.5" would be taken as table 1,
// column 5.
LookupPlan planVoltmereLookup(const VoltmereKey &key, const QString &mappingValue)
{
    LookupPlan plan;
    if (mappingValue.isEmpty())
        return plan;
    const QStringList names = mappingValue.split(QLatin1Char('.'));
    if (names.size() == 1) {
        plan.constant = mappingValue;
        return plan;
    }
    if (names.size() != 2)
        return plan;

    // The mapping file is the only source of names in the statement, and
    // only names of the service's own schema pass.
    const QString &tableName = names[0];
    const QString &column = names[1];
    const QList<corvantis::SchemaTable> &tables = corvantis::schemaTables();
    const auto table = std::find_if(tables.begin(), tables.end(),
                                    [&](const corvantis::SchemaTable &t) { return t.name == tableName; });
    if (table == tables.end() || table->columnIndex(column) < 0) {
        qCWarning(lcAgent) << "mapping of" << key.key << "names no table and column of the database:" << mappingValue;
        return plan;
    }
    // Table and column names cannot be bound as parameters, so they are checked against the schema
    // and quoted. The values from the OID go in as "?".
    QString sql = QStringLiteral("SELECT %1 FROM %2")
                      .arg(corvantis::quoteIdentifier(column), corvantis::quoteIdentifier(tableName));
    QStringList where;
    for (qsizetype i = 0; i < key.conditions.size(); ++i) {
        // A table may lack one of the condition columns. Leaving that condition out would select
        // some other row, so the whole lookup is dropped instead.
        if (table->columnIndex(ConditionColumns[i]) < 0) {
            qCWarning(lcAgent) << "mapping of" << key.key << "names a table without" << ConditionColumns[i];
            return plan;
        }
        where.append(corvantis::quoteIdentifier(ConditionColumns[i]) + QStringLiteral(" = ?"));
    }
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // The values are in the same order as the "?" marks, since both follow key.conditions.
    plan.statement = LookupStatement{sql + QStringLiteral(" LIMIT 1"), key.conditions};
    return plan;
}

// Needs no mapping file: the tail itself selects the table and row. Tails under .1.10 read a
// column of tbsnmpcarvelledata, and other tails look up tbappbase by their full dotted text, such
// as ".4.2".
std::optional<LookupStatement> planQuorvaneLookup(const QString &oid, const QString &typeName)
{
    const std::optional<QList<quint32>> suffix = agentSuffix(oid, typeName);
    if (!suffix || suffix->isEmpty())
        return std::nullopt;
    if (suffix->size() >= 2 && suffix->at(0) == 1 && suffix->at(1) == 10) {
        if (suffix->size() < 3)
            return std::nullopt;
        // The third component picks the row and the ones after it the column: .1.10.7.2.3 reads
        // subid_2_3 where carvellesnmpoid is ".1.10.7". With nothing after it, as in .1.10.7, the
        // column is subid_1.
        QStringList rest;
        for (const quint32 c : suffix->mid(3))
            rest.append(QString::number(c));
        // Digits and '_' only, so the column name cannot be anything else.
        const QString column = QStringLiteral("subid_") + (rest.isEmpty() ? QStringLiteral("1") : rest.join(u'_'));
        return LookupStatement{QStringLiteral("SELECT %1 FROM tbsnmpcarvelledata WHERE carvellesnmpoid = ? LIMIT 1")
                                   .arg(corvantis::quoteIdentifier(column)),
                               {QStringLiteral(".1.10.%1").arg(suffix->at(2))}};
    }
    QString dotted;
    for (const quint32 c : *suffix)
        dotted += QLatin1Char('.') + QString::number(c);
    return LookupStatement{QStringLiteral("SELECT snmpdata FROM tbappbase WHERE snmpoid = ? LIMIT 1"), {dotted}};
}

// Builds the connection text from the separate fields when no template is set; otherwise it fills
// in the bracketed placeholders of the template. The password is inserted last, so its own
// characters are not searched for placeholders.
QString voltmereConnectionString(const AgentDBSettings &db)
{
    if (db.connectionString.isEmpty())
        return corvantis::odbcConnectionText(db.host, db.port, db.databaseName, db.userName, db.userPassword);
    QString text = db.connectionString;
    text.replace(QLatin1String("[Host]"), db.host);
    text.replace(QLatin1String("[Port]"), db.port);
    text.replace(QLatin1String("[DatabaseName]"), db.databaseName);
    text.replace(QLatin1String("[UserName]"), db.userName);
    text.replace(QLatin1String("[UserPassword]"), db.userPassword);
    return text;
}

// Loads the DB section into the settings and returns one letter for each key that is missing or
// empty: without Host and UserPassword the result is "AE", and an empty result means all eight
// were found. The settings are overwritten even when letters are returned. The port is not read
// here and keeps its value.
QString ReadFromDBConnect(AgentSettings &settings, const QString &dbMode)
{
    static const struct {
        const char *key;
        char letter;
    } keys[] = {{"Host", 'A'},         {"DatabaseName", 'B'}, {"DatabaseNameLog", 'C'},  {"UserName", 'D'},
                {"UserPassword", 'E'}, {"DatabasePath", 'F'}, {"ConnectionString", 'G'}, {"ConnectionStringLog", 'H'}};
    QString missing;
    QStringList values;
    for (const auto &k : keys) {
        values.append(ReadINI(QStringLiteral("DB"), QString::fromLatin1(k.key), settings.dbConnectPath));
        if (values.last().isEmpty())
            missing += QLatin1Char(k.letter);
    }
    AgentDBSettings &db = settings.agentDBSettings;
    db.dbMode = dbMode;
    // These indexes follow the order of the keys table, so a key inserted or moved there shifts
    // them. The values at 2, 5 and 7 count only towards the missing letters.
    db.host = values[0];
    db.databaseName = values[1];
    db.userName = values[3];
    db.userPassword = values[4];
    db.connectionString = values[6];
    return missing;
}

OIDValueLookup::OIDValueLookup(const AgentSettings &settings)
    : m_settings(settings)
{ }

OIDValueLookup::~OIDValueLookup() = default;

// The outer boundary of a lookup: an empty type counts as GET, and a standard exception from any
// step below is logged and answered with NoOIDValue instead of reaching the caller.
QString OIDValueLookup::LookupOIDValue(const QString &oid, const QString &typeName)
{
    try {
        return GetOIDvalueFromDB(oid, typeName.isEmpty() ? QStringLiteral("GET") : typeName);
    } catch (const std::exception &e) {
        qCWarning(lcAgent).noquote() << "lookup of" << platform::logQuoted(oid)
                                     << "failed:" << platform::logQuoted(QString::fromUtf8(e.what()));
        return NoOIDValue;
    }
}

// Does nothing until a report function has been set. The connection text passes through
// maskedConnectionText before it becomes part of the message.
void OIDValueLookup::reportFailure(int number, const QString &description, int step, const QString &statement)
{
    if (m_failureReport)
        m_failureReport(
            lookupFailureText(number, description, step, m_settings.agentDBSettings.connectionString, statement));
}

QString lookupFailureText(int number, const QString &description, int step, const QString &connectionText,
                          const QString &statement)
{
    return QStringLiteral("GetOIDvalueFromDBError=") + QString::number(number) + QLatin1Char(',') + description
        + QStringLiteral("\nLine=") + QString::number(step) + QStringLiteral("\n DB.ConnectionString=")
        + corvantis::maskedConnectionText(connectionText) + QStringLiteral("\nSOL=") + statement;
}

// Creates the connection object at the first lookup and opens it again when the connection text
// has changed or the connection is closed. After a failed open the next lookup tries again. The
// result is null while the database cannot be reached.
corvantis::DatabaseConnection *OIDValueLookup::connection()
{
    const QString &text = m_settings.agentDBSettings.connectionString;
    if (!m_db) {
        m_db = std::make_unique<corvantis::DatabaseConnection>(QStringLiteral("OIDLookup"));
        // Lookups repeat the same few statements with different values, so prepared ones are worth
        // keeping.
        m_db->setKeepPreparedStatements(true);
        m_db->setWaitLimit(LookupWaitLimitMs);
    }
    if (m_openedWith != text || !m_db->isOpen()) {
        m_db->openConnectionText(text);
        m_openedWith = text;
    }
    return m_db->isOpen() ? m_db.get() : nullptr;
}

// Keeps the parsed mapping file in memory and reads it again when its path, modification time or
// size changes, so edits take effect without a restart. A file that cannot be opened gives an
// empty mapping, in which every key reads as "".
QString OIDValueLookup::mappingValue(const QString &key)
{
    const QFileInfo info(m_settings.mapperPath);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    // A missing file gets size -1, which no real file has, so its later appearance is noticed.
    const qint64 size = info.exists() ? info.size() : -1;
    if (m_mappingPath != m_settings.mapperPath || modified != m_mappingModified || size != m_mappingSize) {
        QFile in(m_settings.mapperPath);
        m_mapping = in.open(QIODevice::ReadOnly) ? platform::IniFile(in.readAll()) : platform::IniFile();
        m_mappingPath = m_settings.mapperPath;
        m_mappingModified = modified;
        m_mappingSize = size;
    }
    // Read as ReadINI reads: at most 999 characters.
    return m_mapping.value(MapperSection, key).value_or(QString()).left(999);
}

QString OIDValueLookup::GetOIDvalueFromDB(const QString &oid, const QString &typeName)
{
    // The shortest OID with a value is the enterprise number and one more
    // component; nothing shorter opens a connection.
    if (oid.size() < 19 || m_settings.agentDBSettings.dbMode != PostgreSQL)
        return NoOIDValue;

    std::optional<LookupStatement> statement;
    std::optional<QString> constant;
    if (m_settings.AgentMode == Voltmere) {
        const std::optional<VoltmereKey> key = VoltmereMappingKey(oid, typeName);
        if (!key)
            return NoOIDValue;
        // The mapping is read before the connection is asked for, so an OID without a usable entry
        // never waits for the database.
        const LookupPlan plan = planVoltmereLookup(*key, mappingValue(key->key));
        constant = plan.constant;
        statement = plan.statement;
    } else if (m_settings.AgentMode == Quorvane) {
        statement = planQuorvaneLookup(oid, typeName);
    }
    // Also ends lookups under an AgentMode that is neither of the two, as nothing was planned for
    // them.
    if (!constant && !statement)
        return NoOIDValue;

    // A constant needs no statement, but like every answer of the database
    // mode it is given only while the database can be reached.
    corvantis::DatabaseConnection *db = connection();
    if (!db) {
        qCWarning(lcAgent).noquote() << "no database connection for the lookup of" << platform::logQuoted(oid);
        reportFailure(LookupConnectStep, QStringLiteral("the database connection could not be opened"),
                      LookupConnectStep, statement ? statement->sql : QString());
        return NoOIDValue;
    }
    if (constant)
        return *constant;
    try {
        const corvantis::StatementResult result = db->run(statement->sql, statement->values);
        // A statement that completes ends the stall, even if it finds no row, so the next timeout
        // is logged again.
        m_stalled = false;
        if (result.rows.isEmpty() || result.rows.first().size() < 1)
            return NoOIDValue;
        return result.rows.first().text(0);
    } catch (const corvantis::DatabaseError &e) {
        // A timeout is only logged, once per stall, and does not reach the failure report. Other
        // database errors are logged and reported each time and leave the stall flag as it was.
        if (e.ranOut()) {
            // Every request waits that long while the stall lasts: one line
            // for all of them.
            if (!m_stalled)
                qCWarning(lcAgent).noquote()
                    << "lookup of" << platform::logQuoted(oid)
                    << QStringLiteral("ran out after %1 ms waiting for the database; lookups that run out are "
                                      "answered without a value, said again once one has succeeded")
                           .arg(LookupWaitLimitMs);
            m_stalled = true;
            return NoOIDValue;
        }
        qCWarning(lcAgent).noquote() << "lookup of" << platform::logQuoted(oid)
                                     << "failed:" << platform::logQuoted(e.description())
                                     << "statement:" << platform::logQuoted(statement->sql);
        reportFailure(LookupStatementStep, e.description(), LookupStatementStep, statement->sql);
        return NoOIDValue;
    }
}

} // namespace marlowin
