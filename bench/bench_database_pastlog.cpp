// A day of one group's readings (16 levels, a reading a minute: 1440 rows a
// level) brought back from the daily files: reloaded level by level into the
// group's past-log view, and exported as the 16 CSV files; beside them, psql
// copying the same rows out of the reading log with COPY, as the floor that
// the server itself sets. Runs against the private cluster named by
// CORVANTIS_DB_HOST, CORVANTIS_DB_PORT and CORVANTIS_DB_SUPERUSER_PASSWORD,
// in a scratch database that it drops again.

#include "tests/support/DbTestEnv.h"
#include "device_link/IPDongleTable.h"
#include "tests/support/LogRows.h"
#include "database/PastLogPeriod.h"
#include "database/PastLogTable.h"
#include "database/core/SchemaStatements.h"
#include "database/core/SchemaTables.h"
#include "tests/support/ServiceDatabase.h"
#include "database/SettingsCache.h"
#include "database/uctlADO.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace corvantis;

namespace {

constexpr int ReadingsPerLevel = 1440;
const QString Group = QStringLiteral("01");

QStringList levels()
{
    QStringList list;
    for (int level = 1; level <= PDUCount; ++level)
        list << pduLevelKey(level);
    return list;
}

// The filler rows run from 2011/01/01 00:01 to 2011/01/02 00:00: one full
// day of readings over the two daily files. Readings that look like the
// real ones, so that the CSV cells take their number paths.
void fillReadings(uctlADO &ado)
{
    const QString log = groupLogTableName(Group, GroupLogTable::Log);
    dbtest::fillLogRows(ado, log, ReadingsPerLevel, levels());
    ado.runStatement(QStringLiteral("UPDATE %1 SET \"ModelNumber\" = 'PX-2415', \"Name\" = 'Rack 12', "
                                    "\"PDUStatus\" = '1', \"CircuitAMax\" = '160', \"CircuitALoading\" = '042', "
                                    "\"CircuitAThreshold\" = '080', \"CircuitBMax\" = '160', "
                                    "\"CircuitBLoading\" = '007', \"CircuitBThreshold\" = '090', "
                                    "\"HumidityStatus\" = '1', \"TempEnable\" = '1', \"TempStatus\" = '1', "
                                    "\"TempLoading\" = '0235', \"TempThreshold\" = '0400', "
                                    "\"HumidityLoading\" = '045', \"HumidityThreshold\" = '080'")
                         .arg(quoteIdentifier(log)));
    for (const QString &day : {QStringLiteral("2011/01/01"), QStringLiteral("2011/01/02")})
        ado.toExportPDULog_TxttLog(day);
}

void setPeriod(PastLogRecord &entry, const QString &level)
{
    entry.Type = QStringLiteral("0");
    entry.Par = level;
    entry.fromYear = entry.toYear = QStringLiteral("2011");
    entry.fromMonth = entry.toMonth = QStringLiteral("01");
    entry.fromDate = QStringLiteral("01");
    entry.toDate = QStringLiteral("02");
}

void reloadAllLevels(benchmark::State &state, uctlADO *ado)
{
    for (auto _ : state) {
        for (const QString &level : levels()) {
            setPeriod(PastLogTable[0], level);
            ado->toLoadPastLog(0);
        }
    }
    state.counters["rows"] = PDUCount * ReadingsPerLevel;
}

void exportCSV(benchmark::State &state, uctlADO *ado)
{
    setPeriod(PastLogTable[0], QStringLiteral("01"));
    QString names;
    for (auto _ : state)
        ado->toExportPDULog_CSVLog(0, &names);
    if (names.isEmpty())
        state.SkipWithError("the CSV export wrote no files");
    state.counters["rows"] = PDUCount * ReadingsPerLevel;
}

// The same 18 columns of the same rows, newest first per level, as CSV into
// one file.
void psqlCopy(benchmark::State &state, const QString *database, const QString *outFile)
{
    QStringList columns;
    for (const char *c :
         {"Date", "Time", "ModelNumber", "Name", "PDUStatus", "CircuitAMax", "CircuitALoading", "CircuitAThreshold",
          "CircuitBMax", "CircuitBLoading", "CircuitBThreshold", "HumidityStatus", "TempEnable", "TempStatus",
          "TempLoading", "TempThreshold", "HumidityLoading", "HumidityThreshold"})
        columns << quoteIdentifier(QLatin1String(c));
    const QString copy =
        QStringLiteral("COPY (SELECT %1 FROM %2 ORDER BY \"DeviceLevel\", \"Date\" DESC, "
                       "\"Time\" DESC) TO STDOUT WITH (FORMAT csv)")
            .arg(columns.join(QLatin1String(", ")), quoteIdentifier(groupLogTableName(Group, GroupLogTable::Log)));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), dbtest::superuserPassword());
    for (auto _ : state) {
        QProcess psql;
        psql.setProcessEnvironment(env);
        psql.setStandardOutputFile(*outFile);
        psql.start(QStringLiteral("/usr/bin/psql"),
                   {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"), dbtest::host(),
                    QStringLiteral("-p"), dbtest::port(), QStringLiteral("-U"), QStringLiteral("postgres"),
                    QStringLiteral("-d"), *database, QStringLiteral("-c"), copy});
        if (!psql.waitForFinished(60000) || psql.exitCode() != 0) {
            state.SkipWithError("psql failed");
            break;
        }
    }
    state.counters["rows"] = PDUCount * ReadingsPerLevel;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!dbtest::available()) {
        std::printf("bench_database_pastlog: skipped, no database cluster "
                    "(set CORVANTIS_DB_HOST, CORVANTIS_DB_PORT, CORVANTIS_DB_SUPERUSER_PASSWORD)\n");
        return 0;
    }
    dbtest::ServiceDatabase db(QStringLiteral("bench_pastlog"));
    QTemporaryDir backup;
    QTemporaryDir www;
    if (!db.ok() || !backup.isValid() || !www.isValid()) {
        std::fprintf(stderr, "bench_database_pastlog: %s\n", qPrintable(db.error()));
        return 1;
    }
    uctlADO ado;
    ado.toOpenConn(dbtest::superuserPassword(), QStringLiteral("postgres"), QString(), db.name());
    ado.setWWWPath(www.path());
    SettingsCache.BackupSetting.LogPath = backup.path() + QLatin1Char('/');
    PastLogTable[0].PDUGroup = Group;
    fillReadings(ado);
    const QString copyFile = www.filePath(QStringLiteral("copy.csv"));

    // Real time: most of it is spent waiting on the server or on psql.
    benchmark::RegisterBenchmark("PastLog/ReloadDayAllLevels", reloadAllLevels, &ado)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("PastLog/ExportDayCSV", exportCSV, &ado)->Unit(benchmark::kMillisecond)->UseRealTime();
    const QString database = db.name();
    benchmark::RegisterBenchmark("PastLog/PsqlCopyDay", psqlCopy, &database, &copyFile)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ado.toCloseConn();
    return 0;
}
