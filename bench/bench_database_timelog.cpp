// One minute of the time-log timer at full size: a reading row for every
// PDU of every group (240 calls of toSETTimeLog) while every level of every
// reading log already holds its cap, so each call counts, trims one row and
// inserts one. Runs against the private cluster named by CORVANTIS_DB_HOST,
// CORVANTIS_DB_PORT and CORVANTIS_DB_SUPERUSER_PASSWORD, in a scratch
// database that it drops again; with and without the reading logs' index on
// ("DeviceLevel", "Date", "Time"). MinuteJob times the service's whole
// minute from the jobs' side: the reading-log job over 15 connected groups of
// 16 answering PDUs, the agent's service switch and a mail dispatch of an
// empty queue, as the timers of one minute run them.

#include "device_link/ConnectionTable.h"
#include "tests/support/DbTestEnv.h"
#include "device_link/IPDongleTable.h"
#include "tests/support/LogRows.h"
#include "database/SchemaStatements.h"
#include "database/SchemaTables.h"
#include "tests/support/ServiceDatabase.h"
#include "database/SettingsCache.h"
#include "database/uctlADO.h"
#include "platform/Clock.h"
#include "service/PeriodicJobs.h"
#include "service/ServiceEnvironment.h"
#include "service/frm_Corvantis.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace corvantis;

namespace {

constexpr int RowsPerLevel = 5001;

QStringList levels()
{
    QStringList list;
    for (int level = 1; level <= PDUCount; ++level)
        list << QStringLiteral("%1").arg(level, 2, 10, QLatin1Char('0'));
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

void timeLogRound(benchmark::State &state, uctlADO *ado, bool indexed)
{
    setIndexes(*ado, indexed);
    for (auto _ : state) {
        for (int g = 0; g < GroupCount; ++g) {
            for (int p = 0; p < PDUCount; ++p)
                ado->toSETTimeLog(qint16(g), qint16(p));
        }
    }
    state.counters["calls"] = GroupCount * PDUCount;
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
    for (auto _ : state) {
        job->jobs->tmr_TimeLog_Timer();
        // The switch runs every second of the minute.
        for (int second = 0; second < 60; ++second)
            job->jobs->tmr_SNMPSer_Timer();
        job->jobs->SendQueuedMail();
    }
    state.counters["timelog_rows"] = GroupCount * PDUCount;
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
    job.jobs = new PeriodicJobs(form);
    benchmark::RegisterBenchmark("MinuteJob", minuteJob, &job)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    env.closeMailConnection();
    env.closeDatabase();
    ado.toCloseConn();
    return 0;
}
