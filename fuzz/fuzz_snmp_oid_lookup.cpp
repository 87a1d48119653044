// Any OID in a request and any mapping file (OIDToDBMapper.ini), taken the
// way the agent's lookup takes them: the OID's components, its mapping key,
// the mapping value read from the file and the statement planned from it, in
// both database modes. A key exists only for an OID under the enterprise
// number whose components lie in range; a statement names only a table of
// the service's schema and one of its columns, and binds every value it
// compares.
//
// The input: the OID on the first line, the request type on the second, a
// mapping value on the third, and the mapping file after it.

#include "database/core/SchemaTables.h"
#include "fuzz/FuzzCheck.h"
#include "platform/IniFile.h"
#include "snmp_agent/mSNMPDBConnect.h"
#include "platform/TextFormats.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <optional>

using namespace marlowin;

namespace {

// The components of a dotted OID, worked out apart from the parser under
// test: a leading dot, then one to ten ASCII digits between dots, each
// number within 32 bits. Read once per input: it is the costliest check.
std::optional<QList<quint64>> referenceComponents(const QString &oid)
{
    if (oid.isEmpty() || oid.front() != u'.')
        return std::nullopt;
    QList<quint64> out;
    quint64 value = 0;
    int digits = 0;
    for (qsizetype i = 1; i <= oid.size(); ++i) {
        if (i == oid.size() || oid.at(i) == u'.') {
            if (digits == 0 || value > 0xFFFFFFFFull)
                return std::nullopt;
            out.append(value);
            value = 0;
            digits = 0;
            continue;
        }
        const char16_t c = oid.at(i).unicode();
        if (c < u'0' || c > u'9' || ++digits > 10)
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return out;
}

// The components behind the enterprise number, a GET's trailing 0 dropped.
std::optional<QList<quint64>> referenceSuffix(const std::optional<QList<quint64>> &all, const QString &type)
{
    static const QList<quint64> prefix{1, 3, 6, 1, 4, 1, 58217};
    if (!all || all->size() <= prefix.size() || all->mid(0, prefix.size()) != prefix)
        return std::nullopt;
    QList<quint64> suffix = all->mid(prefix.size());
    if ((type.isEmpty() || type == u"GET") && suffix.last() == 0)
        suffix.removeLast();
    return suffix;
}

const corvantis::SchemaTable *schemaTableNamed(const QString &name)
{
    for (const corvantis::SchemaTable &t : corvantis::schemaTables()) {
        if (t.name == name)
            return &t;
    }
    return nullptr;
}

void checkVoltmerePlan(const VoltmereKey &key, const QString &value)
{
    const LookupPlan plan = planVoltmereLookup(key, value);
    FUZZ_CHECK(!(plan.constant && plan.statement));
    const QStringList names = value.split(u'.');
    if (plan.constant)
        FUZZ_CHECK(!value.isEmpty() && names.size() == 1 && *plan.constant == value);
    else if (!value.isEmpty() && names.size() == 1)
        FUZZ_CHECK(false);

    static const QStringList conditionColumns{QStringLiteral("PDUGroup"), QStringLiteral("DeviceLevel"),
                                              QStringLiteral("OutletID")};
    const corvantis::SchemaTable *table = names.size() == 2 ? schemaTableNamed(names[0]) : nullptr;
    bool plannable = table && table->columnIndex(names[1]) >= 0;
    for (qsizetype i = 0; plannable && i < key.conditions.size(); ++i)
        plannable = table->columnIndex(conditionColumns[i]) >= 0;
    FUZZ_CHECK(plan.statement.has_value() == plannable);
    if (!plan.statement)
        return;

    // Both names come from the schema, quoted as they stand there; nothing
    // else of the file reaches the text.
    static const QRegularExpression form(
        QStringLiteral("^SELECT \"([^\"]+)\" FROM \"([^\"]+)\"((?: (?:WHERE|AND) \"[A-Za-z]+\" = \\?)*) LIMIT 1$"));
    const QRegularExpressionMatch m = form.match(plan.statement->sql);
    FUZZ_CHECK(m.hasMatch());
    FUZZ_CHECK(m.captured(2) == table->name && m.captured(1) == names[1]);
    FUZZ_CHECK(table->columnIndex(m.captured(1)) >= 0);
    FUZZ_CHECK(plan.statement->values == key.conditions);
    FUZZ_CHECK(plan.statement->sql.count(u'?') == key.conditions.size());
}

void checkVoltmereKey(const std::optional<QList<quint64>> &suffix, const std::optional<VoltmereKey> &key)
{
    // Whether the OID has a key, from the forms .2.d, .2.10 and
    // .2.10.g.k[.l[.j[.o[.m]]]] with group, level and outlet up to 99.
    bool expected = false;
    if (suffix && suffix->size() >= 2 && suffix->at(0) == 2) {
        if (suffix->at(1) <= 9) {
            expected = true;
        } else if (suffix->at(1) == 10) {
            const QList<quint64> after = suffix->mid(2);
            expected = after.size() <= 1
                || (after.size() <= 6 && after[0] <= 99 && (after.size() < 3 || after[2] <= 99)
                    && (after.size() < 5 || after[4] <= 99));
        }
    }
    FUZZ_CHECK(key.has_value() == expected);
    if (!key)
        return;

    static const QRegularExpression keyForm(
        QStringLiteral("^\\.2\\.([0-9]|10|10\\.n\\.[0-9]+(\\.pdu(\\.[0-9]+(\\.outlet(\\.[0-9]+)?)?)?)?)$"));
    FUZZ_CHECK(keyForm.match(key->key).hasMatch());
    const QList<quint64> after = suffix->at(1) == 10 ? suffix->mid(2) : QList<quint64>();
    const qsizetype conditions = after.size() <= 1 ? 0 : (after.size() + 1) / 2;
    FUZZ_CHECK(key->conditions.size() == conditions);
    for (qsizetype i = 0; i < key->conditions.size(); ++i)
        FUZZ_CHECK(key->conditions[i] == platform::twoDigits(int(after[2 * i])));
}

void checkQuorvane(const QString &oid, const QString &type, const std::optional<QList<quint64>> &suffix)
{
    const std::optional<LookupStatement> statement = planQuorvaneLookup(oid, type);
    const bool shortTable = suffix && suffix->size() == 2 && suffix->at(0) == 1 && suffix->at(1) == 10;
    FUZZ_CHECK(statement.has_value() == (suffix && !suffix->isEmpty() && !shortTable));
    if (!statement)
        return;
    FUZZ_CHECK(statement->values.size() == 1 && statement->sql.count(u'?') == 1);
    static const QRegularExpression table(QStringLiteral(
        "^SELECT \"subid_[0-9]+(_[0-9]+)*\" FROM tbsnmpcarvelledata WHERE carvellesnmpoid = \\? LIMIT 1$"));
    static const QRegularExpression tableKey(QStringLiteral("^\\.1\\.10\\.[0-9]+$"));
    static const QRegularExpression base(
        QStringLiteral("^SELECT snmpdata FROM tbappbase WHERE snmpoid = \\? LIMIT 1$"));
    static const QRegularExpression baseKey(QStringLiteral("^(\\.[0-9]+)+$"));
    if (table.match(statement->sql).hasMatch())
        FUZZ_CHECK(tableKey.match(statement->values[0]).hasMatch());
    else
        FUZZ_CHECK(base.match(statement->sql).hasMatch() && baseKey.match(statement->values[0]).hasMatch());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A refused mapping is logged; the checks, not the log, judge it.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<QByteArray> head;
    qsizetype at = 0;
    while (head.size() < 3) {
        const qsizetype end = bytes.indexOf('\n', at);
        head.append(bytes.mid(at, end < 0 ? -1 : end - at));
        at = end < 0 ? bytes.size() : end + 1;
    }
    const QString oid = QString::fromLatin1(head[0]);
    const QString type = QString::fromLatin1(head[1]);
    const QString value = QString::fromLatin1(head[2]);

    const std::optional<QList<quint32>> components = oidComponents(oid);
    const std::optional<QList<quint64>> reference = referenceComponents(oid);
    FUZZ_CHECK(components.has_value() == reference.has_value());
    if (components) {
        FUZZ_CHECK(components->size() == reference->size());
        for (qsizetype i = 0; i < components->size(); ++i)
            FUZZ_CHECK(components->at(i) == reference->at(i));
    }

    const std::optional<QList<quint64>> suffix = referenceSuffix(reference, type);
    const std::optional<VoltmereKey> key = VoltmereMappingKey(oid, type);
    checkVoltmereKey(suffix, key);
    checkQuorvane(oid, type, suffix);
    if (!key)
        return 0;
    checkVoltmerePlan(*key, value);
    // The value the mapping file gives the key, read as the agent reads it.
    const platform::IniFile mapping(bytes.mid(at));
    checkVoltmerePlan(*key, mapping.value(QStringLiteral("VoltmereOID"), key->key).value_or(QString()).left(999));
    return 0;
}
