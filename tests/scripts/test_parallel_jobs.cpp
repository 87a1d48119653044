// The job counts of scripts/run, scripts/fuzz and scripts/test: a level the
// caller set for CMake's build or for ctest holds; every core otherwise.

#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Scripts = QStringLiteral(SCRIPTS_FOLDER);

// The expected default comes from nproc at run time, so it follows the machine; the text is empty
// when nproc cannot be started.
QString cores()
{
    QProcess nproc;
    nproc.start(QStringLiteral("nproc"), {});
    nproc.waitForFinished();
    return QString::fromLatin1(nproc.readAllStandardOutput()).trimmed();
}

// The environment without either level, whatever the caller of the tests set.
QProcessEnvironment withoutLevels()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("CMAKE_BUILD_PARALLEL_LEVEL"));
    environment.remove(QStringLiteral("CTEST_PARALLEL_LEVEL"));
    return environment;
}

TEST(ParallelJobs, ALevelTheCallerSetHoldsEveryCoreOtherwise)
{
    const QString all = cores();
    ASSERT_FALSE(all.isEmpty());
    struct Case {
        const char *what;
        std::vector<std::pair<const char *, const char *>> set;
        QString build;
        QString ctest;
    };
    // The last row sets both variables to empty text, which must count the same as not setting
    // them.
    const std::vector<Case> cases{
        {"neither set", {}, all, all},
        {"build level", {{"CMAKE_BUILD_PARALLEL_LEVEL", "3"}}, "3", all},
        {"ctest level", {{"CTEST_PARALLEL_LEVEL", "2"}}, all, "2"},
        {"both", {{"CMAKE_BUILD_PARALLEL_LEVEL", "5"}, {"CTEST_PARALLEL_LEVEL", "1"}}, "5", "1"},
        {"both empty", {{"CMAKE_BUILD_PARALLEL_LEVEL", ""}, {"CTEST_PARALLEL_LEVEL", ""}}, all, all},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so a level set by one row cannot leak into the next.
        QProcessEnvironment environment = withoutLevels();
        for (const auto &[name, value] : c.set)
            environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        QProcess shell;
        shell.setProcessEnvironment(environment);
        // Bash takes the argument after the -c text as $0, so the script sources parallel-jobs.sh
        // without its path being pasted into shell code. Under set -u, reading an unset level
        // without a default would fail the "neither set" row.
        shell.start(QStringLiteral("bash"),
                    {QStringLiteral("-c"), QStringLiteral("set -eu; . \"$0\"; echo \"$(build_jobs) $(ctest_jobs)\""),
                     Scripts + QStringLiteral("/parallel-jobs.sh")});
        ASSERT_TRUE(shell.waitForFinished(30000));
        EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromLatin1(shell.readAllStandardOutput()).trimmed(), c.build + u' ' + c.ctest);
    }
}

// scripts/fuzz against a stand-in cmake that only notes how it was called:
// the fuzz run itself then fails at once, as no target was built.
TEST(ParallelJobs, FuzzBuildsWithTheLevelTheCallerSet)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString calls = dir.filePath(QStringLiteral("cmake-calls"));
    QFile standIn(dir.filePath(QStringLiteral("bin/cmake")));
    // Opening a file for writing does not create its folder, so bin must exist first.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(standIn.open(QIODevice::WriteOnly));
    // Each call appends its arguments as one line, joined by spaces, which the loop below splits
    // again.
    standIn.write("#!/bin/sh\necho \"$*\" >>\"$CMAKE_CALLS\"\n");
    standIn.close();
    ASSERT_TRUE(standIn.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // Two more than the core count, so the default cannot pass for the caller's level: with 8
    // cores the level is 10.
    const QString level = QString::number(cores().toInt() + 2);
    QProcessEnvironment environment = withoutLevels();
    environment.insert(QStringLiteral("PATH"),
                       dir.filePath(QStringLiteral("bin")) + u':' + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("CMAKE_CALLS"), calls);
    environment.insert(QStringLiteral("CORVANTIS_FUZZ_BUILD_DIR"), dir.filePath(QStringLiteral("build-fuzz")));
    environment.insert(QStringLiteral("CMAKE_BUILD_PARALLEL_LEVEL"), level);
    QProcess fuzz;
    fuzz.setProcessEnvironment(environment);
    fuzz.start(Scripts + QStringLiteral("/fuzz"), {QStringLiteral("fuzz_pdu_reply")});
    // Only the end of the run is required; its exit code is not checked, as failure is expected.
    ASSERT_TRUE(fuzz.waitForFinished(60000));

    QFile file(calls);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int builds = 0;
    for (const QString &call : QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        if (!call.startsWith(QLatin1String("--build")))
            continue;
        ++builds;
        const QStringList words = call.split(u' ');
        const qsizetype j = words.indexOf(QStringLiteral("-j"));
        // Without -j, cmake itself reads the level from the environment, so that passes. With -j
        // the next word must be the level; a bare -j at the end yields an empty word and fails.
        EXPECT_TRUE(j < 0 || words.value(j + 1) == level) << call.toStdString();
    }
    // Without this count, a run that built nothing would pass the loop unchecked.
    EXPECT_EQ(builds, 2);
}

} // namespace
