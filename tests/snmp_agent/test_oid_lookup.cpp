// The lookup's pure parts: which mapping key and row conditions an OID
// gives, what a mapping value makes of it, and the connection string.

#include "snmp_agent/mSNMPDBConnect.h"

#include <gtest/gtest.h>

using namespace marlowin;

namespace {

// Tables of inputs are run through the lookup functions and the returned values compared; no
// statement is executed. On the Voltmere side an OID first becomes a mapping key plus row
// conditions, and planVoltmereLookup then turns that key and a mapping value into a constant, a
// statement or neither. planQuorvaneLookup goes from the OID to a statement in one step.
// Conditions end up as the bound values of the statement, so their order has to match the
// placeholders.
const QString E = QStringLiteral(".1.3.6.1.4.1.58217");

// One OID with the expected outcome; conditions are compared only when a key is expected, and in
// order.
struct KeyCase {
    const char *suffix; // behind the enterprise number
    const char *type;
    const char *key; // nullptr: no value
    QStringList conditions;
};

} // namespace

TEST(VoltmereMappingKey, EveryOidForm)
{
    // Behind .2.10, some components select rows and the others stay in the key. In
    // .2.10.1.2.5.1.7.9 the 1, 5 and 7 become the conditions 01, 05 and 07, while 2, 1 and 9
    // remain, giving .2.10.n.2.pdu.1.outlet.9. Conditions are padded to two digits, so 104 and 116
    // are refused, whereas the last key component may go up to 4294967295. GET drops a trailing 0
    // before the form is decided; GETNEXT keeps it, so .2.10.4.3.0 then names PDU 00.
    const KeyCase cases[] = {
        // .2.d, anything behind d ignored; GET drops a trailing 0.
        {".2.5", "GET", ".2.5", {}},
        {".2.5.0", "GET", ".2.5", {}},
        {".2.5.0", "GETNEXT", ".2.5", {}},
        {".2.0", "GET", nullptr, {}},
        {".2.0", "GETNEXT", ".2.0", {}},
        {".2.9.4.4.4.4.4.4.4.4", "GET", ".2.9", {}},
        {".2.12", "GET", nullptr, {}},
        {".2.100", "GET", nullptr, {}},
        {".3.1", "GET", nullptr, {}},
        {".2", "GET", nullptr, {}},
        {".2.0", "", nullptr, {}},
        {".0", "GET", nullptr, {}},
        // .2.10 and its forms.
        {".2.10", "GET", ".2.10", {}},
        {".2.10.7", "GET", ".2.10", {}},
        {".2.10.4.3", "GET", ".2.10.n.3", {"04"}},
        {".2.10.4.3.0", "GET", ".2.10.n.3", {"04"}},
        {".2.10.4.3.0", "GETNEXT", ".2.10.n.3.pdu", {"04", "00"}},
        {".2.10.12.1.16", "GET", ".2.10.n.1.pdu", {"12", "16"}},
        {".2.10.1.1.2.5", "GET", ".2.10.n.1.pdu.5", {"01", "02"}},
        {".2.10.1.2.5.1.7", "GET", ".2.10.n.2.pdu.1.outlet", {"01", "05", "07"}},
        {".2.10.1.2.5.1.7.9", "GET", ".2.10.n.2.pdu.1.outlet.9", {"01", "05", "07"}},
        {".2.10.1.2.5.1.7.9.0", "GET", ".2.10.n.2.pdu.1.outlet.9", {"01", "05", "07"}},
        {".2.10.1.2.5.1.7.9.0", "GETNEXT", nullptr, {}},
        {".2.10.1.2.5.1.7.9.3", "GET", nullptr, {}},
        // Zero and huge components: numbers, never their last two digits.
        {".2.10.0.3", "GET", ".2.10.n.3", {"00"}},
        {".2.10.104.3", "GET", nullptr, {}},
        {".2.10.1.1.116", "GET", nullptr, {}},
        {".2.10.1.1.2.4294967295", "GET", ".2.10.n.1.pdu.4294967295", {"01", "02"}},
        {".2.10.1.1.2.4294967296", "GET", nullptr, {}},
        {".2.10.1.1.2.99999999999999999999", "GET", nullptr, {}},
        {".2.10.01.3", "GET", ".2.10.n.3", {"01"}},
    };
    for (const KeyCase &c : cases) {
        const QString oid = E + QString::fromLatin1(c.suffix);
        const std::optional<VoltmereKey> key = VoltmereMappingKey(oid, QString::fromLatin1(c.type));
        if (!c.key) {
            // The message is evaluated only when the expectation fails, that is when key holds a
            // value, so the dereference is valid.
            EXPECT_FALSE(key) << c.suffix << " " << c.type << " gave " << key->key.toStdString();
            continue;
        }
        // An ASSERT, because the next two checks dereference key.
        ASSERT_TRUE(key) << c.suffix << " " << c.type;
        EXPECT_EQ(key->key, QString::fromLatin1(c.key)) << c.suffix << " " << c.type;
        EXPECT_EQ(key->conditions, c.conditions) << c.suffix << " " << c.type;
    }
}

TEST(VoltmereMappingKey, OidsOutsideTheAgentsTree)
{
    // The enterprise number must match as a whole component: .582179 starts with the same digits
    // but is another number, and .5821 is only a part of it. A missing leading dot, an empty
    // component, a letter and a negative number are refused too, by both lookups.
    for (const char *oid : {"", ".1.3.6.1.4.1.58217", ".1.3.6.1.4.1.58217.", ".1.3.6.1.4.1.582179.2.5",
                            ".1.3.6.1.4.1.5821.2.5", ".1.3.6.1.4.1.9.58217.2.5", "1.3.6.1.4.1.58217.2.5",
                            ".1.3.6.1.4.1.58217..2.5", ".1.3.6.1.4.1.58217.2.x", ".1.3.6.1.4.1.58217.2.-1"}) {
        EXPECT_FALSE(VoltmereMappingKey(QString::fromLatin1(oid), QStringLiteral("GET"))) << oid;
        EXPECT_FALSE(planQuorvaneLookup(QString::fromLatin1(oid), QStringLiteral("GET"))) << oid;
    }
}

TEST(PlanVoltmereLookup, MappingValues)
{
    // The keys are written by hand, so this test does not depend on VoltmereMappingKey. They carry
    // no, two and three conditions, which shows in the WHERE clauses expected below.
    const VoltmereKey none{QStringLiteral(".2.5"), {}};
    const VoltmereKey pdu{QStringLiteral(".2.10.n.1.pdu.4"), {QStringLiteral("04"), QStringLiteral("02")}};
    const VoltmereKey outlet{QStringLiteral(".2.10.n.2.pdu.5.outlet"),
                             {QStringLiteral("01"), QStringLiteral("05"), QStringLiteral("07")}};
    // A value without a dot is a constant, one dot separates table and column, and a.b.c is
    // neither. With constant and sql both nullptr the plan must be empty.
    const struct {
        VoltmereKey key;
        const char *value;
        const char *constant;
        const char *sql;
    } cases[] = {
        {none, "Running", "Running", nullptr},
        {none, "", nullptr, nullptr},
        {none, "a.b.c", nullptr, nullptr},
        {none, "tb_PDU.Location", nullptr, "SELECT \"Location\" FROM \"tb_PDU\" LIMIT 1"},
        {pdu, "tb_PDU.Location", nullptr,
         "SELECT \"Location\" FROM \"tb_PDU\" WHERE \"PDUGroup\" = ? AND \"DeviceLevel\" = ? LIMIT 1"},
        {outlet, "tb_Outlet.OutletName", nullptr,
         "SELECT \"OutletName\" FROM \"tb_Outlet\" WHERE \"PDUGroup\" = ? AND \"DeviceLevel\" = ? AND \"OutletID\" "
         "= ? LIMIT 1"},
        // Only the schema's own names, spelt exactly, reach a statement.
        {none, "tb_pdu.Location", nullptr, nullptr},
        {none, "tb_PDU.location", nullptr, nullptr},
        {none, "tb_PDU.Location\" FROM pg_shadow --", nullptr, nullptr},
        {none, "pg_shadow.passwd", nullptr, nullptr},
        // A table without the columns the OID form selects by.
        {pdu, "tb_Connection.Mode", nullptr, nullptr},
        {outlet, "tb_PDU.Name", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        const LookupPlan plan = planVoltmereLookup(c.key, QString::fromLatin1(c.value));
        // Presence is compared in both directions, so an unexpected constant fails just as a
        // missing one does.
        EXPECT_EQ(plan.constant.has_value(), c.constant != nullptr) << c.value;
        if (c.constant && plan.constant) {
            EXPECT_EQ(*plan.constant, QString::fromLatin1(c.constant));
        }
        EXPECT_EQ(plan.statement.has_value(), c.sql != nullptr) << c.value;
        if (c.sql && plan.statement) {
            EXPECT_EQ(plan.statement->sql, QString::fromLatin1(c.sql));
            // The conditions are bound, not written into the SQL: for the pdu key, 04 goes to
            // PDUGroup and 02 to DeviceLevel.
            EXPECT_EQ(plan.statement->values, c.key.conditions);
        }
    }
}

TEST(PlanQuorvaneLookup, Statements)
{
    // Behind .1.10 the next component stays in the bound value and the rest names the column:
    // .1.10.3.2.1 asks for subid_2_1 of .1.10.3. With nothing left over the column is subid_1, and
    // .1.10 alone gives no statement. Elsewhere the whole suffix is bound, less a trailing 0 for
    // GET.
    const struct {
        const char *suffix;
        const char *type;
        const char *sql;
        const char *value;
    } cases[] = {
        {".1.5.0", "GET", "SELECT snmpdata FROM tbappbase WHERE snmpoid = ? LIMIT 1", ".1.5"},
        {".1.5.0", "GETNEXT", "SELECT snmpdata FROM tbappbase WHERE snmpoid = ? LIMIT 1", ".1.5.0"},
        {".1.10.3.2.1", "GET", "SELECT \"subid_2_1\" FROM tbsnmpcarvelledata WHERE carvellesnmpoid = ? LIMIT 1",
         ".1.10.3"},
        {".1.10.3", "GET", "SELECT \"subid_1\" FROM tbsnmpcarvelledata WHERE carvellesnmpoid = ? LIMIT 1", ".1.10.3"},
        {".1.10", "GET", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        const auto statement = planQuorvaneLookup(E + QString::fromLatin1(c.suffix), QString::fromLatin1(c.type));
        ASSERT_EQ(statement.has_value(), c.sql != nullptr) << c.suffix;
        if (statement) {
            EXPECT_EQ(statement->sql, QString::fromLatin1(c.sql)) << c.suffix;
            EXPECT_EQ(statement->values, QStringList{QString::fromLatin1(c.value)}) << c.suffix;
        }
    }
}

TEST(VoltmereConnectionString, TemplateAndDefault)
{
    AgentDBSettings db;
    db.host = QStringLiteral("localhost");
    db.port = QStringLiteral("6000");
    db.databaseName = QStringLiteral("db_KVR-01");
    db.userName = QStringLiteral("elw-40");
    // Holds both characters that need care in an ODBC string. A bare semicolon would end the
    // value, so it is put in braces, and a closing brace inside is doubled: a;b}c becomes
    // {a;b}}c}.
    db.userPassword = QStringLiteral("a;b}c");
    // No template has been set yet, so the built-in driver string is expected.
    EXPECT_EQ(voltmereConnectionString(db),
              QStringLiteral("Driver={PostgreSQL UNICODE};Server=localhost;Port=6000;Database=db_KVR-01;Uid=elw-40;"
                             "Pwd={a;b}}c};"));
    // A template of one's own replaces the default entirely: each placeholder is filled wherever
    // it occurs, [Host] twice here, and no user or password is added.
    db.connectionString = QStringLiteral("DSN=x;Server=[Host];Port=[Port];[Host]");
    EXPECT_EQ(voltmereConnectionString(db), QStringLiteral("DSN=x;Server=localhost;Port=6000;localhost"));
}
