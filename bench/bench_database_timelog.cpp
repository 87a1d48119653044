// One minute of the time-log timer at full size: a reading row for every
// PDU of every group (15 calls of toSETTimeLogs, 16 rows each) while every
// level of every reading log already holds its cap, so each row trims one
// row and inserts one. Runs against the private cluster named by CORVANTIS_DB_HOST,
// CORVANTIS_DB_PORT and CORVANTIS_DB_SUPERUSER_PASSWORD, in a scratch
// database that it drops again; with and without the reading logs' index on
// ("DeviceLevel", "Date", "Time"). MinuteJob times the service's whole
// minute from the jobs' side: the reading-log job over 15 connected groups of
// 16 answering PDUs, the agent's service switch and a mail dispatch of an
// empty queue, as the timers of one minute run them. PlainSQLRound is the
// anchor: the same rows and trims as plain SQL in one round trip per group;
// MinuteBesideAnchor runs a minute of each in turn and gives their ratio.
// Run it against a cluster with fsync on (CORVANTIS_PG_FSYNC=on
// scripts/pgcluster start DIR), as commits cost there what they cost on a
// real server.

#include "device_link/ConnectionTable.h"
#include "tests/support/DbTestEnv.h"
#include "device_link/IPDongleTable.h"
#include "tests/support/LogRows.h"
#include "database/core/SchemaStatements.h"
#include "database/core/SchemaTables.h"
#include "tests/support/ServiceDatabase.h"
#include "database/SettingsCache.h"
#include "database/uctlADO.h"
#include "platform/Clock.h"
#include "service/PeriodicJobs.h"
#include "service/ServiceEnvironment.h"
#include "service/frm_Corvantis.h"

#include "bench/BenchSupport.h"
#include "platform/TextFormats.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>

using namespace corvantis;

namespace {

constexpr int RowsPerLevel = 5001;

QStringList levels()
{
    QStringList list;
    for (int level = 1; level <= PDUCount; ++level)
        list << platform::twoDigits(level);
    return list;
}

void setUpPDUs()
{
    for (int g = 0; g < GroupCount; ++g) {
        ConnectionTable[g].PDUGroup = groupKey(g + 1);
        for (int p = 0; p < PDUCount; ++p) {
            PDURecord &pdu = IPDongleTable[g].PDUs[p];
            pdu.DeviceLevel = levels().at(p);
            pdu.PDUID = QStringLiteral("PDU%1%2").arg(g).arg(p);
            pdu.ModelNumber = QStringLiteral("MODEL-24");
            pdu.Name = QStringLiteral("Rack %1").arg(p);
            pdu.PDUStatus = QStringLiteral("1");
            pdu.CircuitALoading = QStringLiteral("12");
            pdu.CircuitBLoading = QStringLiteral("9");
            pdu.LinkageCheck = QStringLiteral("1");
        }
        ConnectionTable[g].ConnStatus = QStringLiteral("1");
    }
}

void setIndexes(uctlADO &ado, bool present)
{
    for (int g = 1; g <= GroupCount; ++g) {
        const SchemaTable &table = schemaTable(groupLogTableName(groupKey(g), GroupLogTable::Log));
        for (const SchemaIndex &index : table.indexes) {
            ado.runStatement(QStringLiteral("DROP INDEX IF EXISTS %1").arg(quoteIdentifier(index.name)));
            if (present)
                ado.runStatement(createIndexStatement(table, index));
        }
        // As autovacuum leaves a table that has stood a while: statistics
        // current and the visibility map set, so counts read the index only.
        ado.runStatement(QStringLiteral("VACUUM ANALYZE %1").arg(quoteIdentifier(table.name)));
    }
}

// One minute as the job writes it: one call for each group's rows. The
// failure, or nothing.
std::optional<QString> writeMinute(uctlADO &ado)
{
    QList<qint16> pdus;
    for (int p = 0; p < PDUCount; ++p)
        pdus << qint16(p);
    for (int g = 0; g < GroupCount; ++g) {
        const QList<uctlADO::TimeLogFailure> failures = ado.toSETTimeLogs(qint16(g), pdus);
        if (!failures.isEmpty())
            return failures.first().reason;
    }
    return std::nullopt;
}

// The anchor: the same rows and trims as plain SQL, a group's minute in one
// round trip: one transaction that deletes each level's oldest row (the
// tables are known to be at their cap, so nothing is counted) and inserts
// the sixteen rows with one statement.
std::optional<QString> writePlainMinute(DatabaseConnection &plain)
{
    static int serial = 0;
    const QDateTime now = QDateTime::currentDateTime();
    const QString date = now.toString(QStringLiteral("yyyy/MM/dd"));
    const QString time = now.toString(QStringLiteral("HH:mm:ss"));
    for (int g = 1; g <= GroupCount; ++g) {
        const QString table = quoteIdentifier(groupLogTableName(groupKey(g), GroupLogTable::Log));
        const QStringList columns = schemaTable(groupLogTableName(groupKey(g), GroupLogTable::Log)).columnNames();
        QString sql = QStringLiteral("BEGIN;");
        QStringList rows;
        for (const QString &level : levels()) {
            sql += QStringLiteral("DELETE FROM %1 WHERE \"LogIndex\" = ANY (ARRAY(SELECT \"LogIndex\" FROM %1 "
                                  "WHERE \"DeviceLevel\" = '%2' ORDER BY \"Date\", \"Time\" LIMIT 1));")
                       .arg(table, level);
            QStringList values;
            for (const QString &column : columns) {
                if (column == QLatin1String("LogIndex"))
                    values << QStringLiteral("'A%1'").arg(++serial);
                else if (column == QLatin1String("Date"))
                    values << QLatin1Char('\'') + date + QLatin1Char('\'');
                else if (column == QLatin1String("Time"))
                    values << QLatin1Char('\'') + time + QLatin1Char('\'');
                else if (column == QLatin1String("DeviceLevel"))
                    values << QLatin1Char('\'') + level + QLatin1Char('\'');
                else
                    values << QStringLiteral("'x'");
            }
            rows << QLatin1Char('(') + values.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        QStringList names;
        for (const QString &column : columns)
            names << quoteIdentifier(column);
        sql += QStringLiteral("INSERT INTO %1 (%2) VALUES %3;COMMIT;")
                   .arg(table, names.join(QLatin1Char(',')), rows.join(QLatin1Char(',')));
        QString failure;
        if (!plain.tryRun(sql, {}, &failure))
            return failure;
    }
    return std::nullopt;
}

double wallSeconds() { return bench::cpuSeconds(CLOCK_MONOTONIC); }

void timeLogRound(benchmark::State &state, uctlADO *ado, bool indexed)
{
    setIndexes(*ado, indexed);
    for (auto _ : state) {
        if (const auto failure = writeMinute(*ado)) {
            state.SkipWithError(qPrintable(*failure));
            return;
        }
    }
    state.counters["calls"] = GroupCount * PDUCount;
}

void plainSQLRound(benchmark::State &state, DatabaseConnection *plain)
{
    for (auto _ : state) {
        if (const auto failure = writePlainMinute(*plain)) {
            state.SkipWithError(qPrintable(*failure));
            return;
        }
    }
    state.counters["calls"] = GroupCount * PDUCount;
}

// The project's minute and the anchor's in turn, so that both meet the same
// load of a shared machine; a control of its own, so that its first minute
// counts the levels (reported apart, as the service pays it once).
struct Anchor {
    DatabaseConnection *plain;
    QString database;
};

void minuteBesideAnchor(benchmark::State &state, Anchor anchorSide)
{
    DatabaseConnection *plain = anchorSide.plain;
    uctlADO ado;
    ado.toOpenConn(dbtest::superuserPassword(), QStringLiteral("postgres"), QString(), anchorSide.database);
    double project = 0, anchor = 0;
    const double f0 = wallSeconds();
    if (const auto failure = writeMinute(ado)) {
        state.SkipWithError(qPrintable(*failure));
        return;
    }
    const double first = wallSeconds() - f0;
    for (auto _ : state) {
        const double t0 = wallSeconds();
        const auto failure = writeMinute(ado);
        const double t1 = wallSeconds();
        const auto plainFailure = writePlainMinute(*plain);
        anchor += wallSeconds() - t1;
        project += t1 - t0;
        if (failure || plainFailure) {
            state.SkipWithError(qPrintable(failure ? *failure : *plainFailure));
            return;
        }
    }
    ado.toCloseConn();
    const double n = double(state.iterations());
    state.counters["first_minute_ms"] = 1e3 * first;
    state.counters["project_ms"] = 1e3 * project / n;
    state.counters["anchor_ms"] = 1e3 * anchor / n;
    state.counters["ratio"] = project / anchor;
}

struct MinuteJob {
    ProgramPaths paths;
    ServiceEnvironment *env;
    frm_Corvantis *form;
    PeriodicJobs *jobs;
};

void minuteJob(benchmark::State &state, MinuteJob *job)
{
    // As installed: with the index.
    setIndexes(job->env->uc_Database(), true);
    double timeLog = 0, switches = 0, mail = 0;
    for (auto _ : state) {
        const double t0 = bench::cpuSeconds(CLOCK_MONOTONIC);
        job->jobs->tmr_TimeLog_Timer();
        const double t1 = bench::cpuSeconds(CLOCK_MONOTONIC);
        // The switch runs every second of the minute.
        for (int second = 0; second < 60; ++second)
            job->jobs->tmr_SNMPSer_Timer();
        const double t2 = bench::cpuSeconds(CLOCK_MONOTONIC);
        job->jobs->SendQueuedMail();
        timeLog += t1 - t0;
        switches += t2 - t1;
        mail += bench::cpuSeconds(CLOCK_MONOTONIC) - t2;
    }
    state.counters["timelog_rows"] = GroupCount * PDUCount;
    // Wall milliseconds per minute of each job.
    const double n = double(state.iterations());
    state.counters["timelog_ms"] = 1e3 * timeLog / n;
    state.counters["switch_ms"] = 1e3 * switches / n;
    state.counters["mail_ms"] = 1e3 * mail / n;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!dbtest::available()) {
        std::printf("bench_database_timelog: skipped, no database cluster "
                    "(set CORVANTIS_DB_HOST, CORVANTIS_DB_PORT, CORVANTIS_DB_SUPERUSER_PASSWORD)\n");
        return 0;
    }
    dbtest::ServiceDatabase db(QStringLiteral("bench_timelog"));
    if (!db.ok()) {
        std::fprintf(stderr, "bench_database_timelog: %s\n", qPrintable(db.error()));
        return 1;
    }
    uctlADO ado;
    ado.toOpenConn(dbtest::superuserPassword(), QStringLiteral("postgres"), QString(), db.name());
    setUpPDUs();
    for (int g = 1; g <= GroupCount; ++g)
        dbtest::fillLogRows(ado, groupLogTableName(groupKey(g), GroupLogTable::Log), RowsPerLevel, levels());

    // Real time: the round waits on the server far more than it computes.
    benchmark::RegisterBenchmark("TimeLogRound/indexed", timeLogRound, &ado, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    benchmark::RegisterBenchmark("TimeLogRound/unindexed", timeLogRound, &ado, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(2);
    DatabaseConnection plain(QStringLiteral("bench-anchor"));
    plain.open(db.name(), QStringLiteral("postgres"), dbtest::superuserPassword());
    QTemporaryDir folder;
    platform::ManualClock clock;
    MinuteJob job;
    job.paths = ProgramPaths::under(folder.path());
    QDir().mkpath(QFileInfo(job.paths.SNMPSettingFile).absolutePath());
    ServiceEnvironment env(job.paths, clock);
    env.openDatabase(dbtest::superuserPassword(), QStringLiteral("postgres"), db.name());
    env.openMailConnection(dbtest::superuserPassword(), QStringLiteral("postgres"), db.name());
    frm_Corvantis form(env, job.paths, ConfigValues{});
    SettingsCache.SNMPConfiguration.Enable = QStringLiteral("1");
    job.env = &env;
    job.form = &form;
    job.jobs = &form.jobs();
    benchmark::RegisterBenchmark("MinuteJob", minuteJob, &job)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    // Last, so they run with the index in place as the two before them.
    benchmark::RegisterBenchmark("PlainSQLRound/anchor", plainSQLRound, &plain)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    benchmark::RegisterBenchmark("MinuteBesideAnchor", minuteBesideAnchor, Anchor{&plain, db.name()})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(10);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    env.closeMailConnection();
    env.closeDatabase();
    plain.close();
    ado.toCloseConn();
    return 0;
}
