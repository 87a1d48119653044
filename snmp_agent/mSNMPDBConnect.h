#pragma once

#include "snmp_agent/AgentSettings.h"

#include "platform/IniFile.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace corvantis {
class DatabaseConnection;
}

namespace marlowin {

// The agent's OIDs lie under this enterprise number; the lookup reads the
// components behind it.
inline constexpr quint32 AgentEnterpriseOID[] = {1, 3, 6, 1, 4, 1, 58217};

// The components of a dotted OID text (".1.3.6..."), each a whole number of
// 0 to 4294967295; nothing for any other text.
std::optional<QList<quint32>> oidComponents(const QString &oid);

// What the mode "Voltmere" reads for an OID: the key of OIDToDBMapper.ini and
// the two-digit group, level and outlet texts of the row conditions (as many
// as the OID form gives; none for the forms without a condition).
struct VoltmereKey {
    QString key;
    QStringList conditions; // "PDUGroup", then "DeviceLevel", then "OutletID"
    bool operator==(const VoltmereKey &) const = default;
};

// The mapping key of an OID in a request of the given type ("GET" drops a
// trailing component 0). Components are compared as numbers: only OIDs under
// the agent's enterprise number and of the forms .2.d (d 0 to 9, anything
// behind it ignored), .2.10 and .2.10.g.k[.l[.j[.o[.m]]]] have a key; a
// group, level or outlet above 99 has none, as it has no row.
std::optional<VoltmereKey> VoltmereMappingKey(const QString &oid, const QString &typeName);

// One statement of the lookup: SQL with '?' marks, the values bound to them.
struct LookupStatement {
    QString sql;
    QStringList values;
    bool operator==(const LookupStatement &) const = default;
};

// What a mapping value makes of a key: a constant answer, a statement, or
// no value (nothing in either). A table and column must name a table of
// the service's schema and one of its columns, exactly; they are quoted.
struct LookupPlan {
    std::optional<QString> constant;
    std::optional<LookupStatement> statement;
};
LookupPlan planVoltmereLookup(const VoltmereKey &key, const QString &mappingValue);

// The statement of the mode "Quorvane" for an OID, or nothing when the OID
// has no value there.
std::optional<LookupStatement> planQuorvaneLookup(const QString &oid, const QString &typeName);

// The finished connection string of the mode "Voltmere" from the settings
// (empty values already replaced by their defaults): the template with its
// place-holders filled, or the standard ODBC text without one.
QString voltmereConnectionString(const AgentDBSettings &db);

// Fills the database settings from DBConnect.ini; the letters of the empty
// keys in table order ("" when all are present).
QString ReadFromDBConnect(AgentSettings &settings, const QString &dbMode);

// The lookup of OID values, with its database connection, which stays open
// between lookups and is reopened once when a statement finds it lost. Each
// wait on the database is bounded: a lookup that runs out has no value.
class OIDValueLookup {
public:
    explicit OIDValueLookup(const AgentSettings &settings);
    ~OIDValueLookup();

    // The value text of an OID, or NoOIDValue for no value and for every
    // failure. An empty type name counts as "GET".
    QString LookupOIDValue(const QString &oid, const QString &typeName);
    QString GetOIDvalueFromDB(const QString &oid, const QString &typeName);

    // Called with the text of the error box (lookupFailureText) when a
    // lookup fails to connect or its statement fails; the lookup goes on
    // when it returns.
    void setFailureReport(std::function<void(const QString &text)> report) { m_failureReport = std::move(report); }

private:
    void reportFailure(int number, const QString &description, int step, const QString &statement);
    // The open connection for the current settings; nullptr when it cannot
    // be opened.
    corvantis::DatabaseConnection *connection();
    // The mapping file's value of a key. The file is parsed again only when
    // it changed, so an edit takes effect at the next lookup as before,
    // without reading the whole file for every request.
    QString mappingValue(const QString &key);

    const AgentSettings &m_settings;
    std::unique_ptr<corvantis::DatabaseConnection> m_db;
    QString m_openedWith;
    platform::IniFile m_mapping;
    QString m_mappingPath;
    QDateTime m_mappingModified;
    qint64 m_mappingSize = -1;
    std::function<void(const QString &)> m_failureReport;
    // A lookup ran out of its wait and none has succeeded since.
    bool m_stalled = false;
};

// The steps of a lookup that can fail, as the error box numbers them.
enum LookupStep { LookupConnectStep = 1, LookupStatementStep = 2 };

// The error box's text of a failed lookup: the failure's number and
// description, the step that failed, the connection text with the value of
// its password masked, and the statement.
QString lookupFailureText(int number, const QString &description, int step, const QString &connectionText,
                          const QString &statement);

} // namespace marlowin
