/*
 * Runs small shell scripts through mShellControl and checks the result it returns, what it writes
 * to install.log and what becomes of the process itself. A test writes its script into a temporary
 * folder, hands the path and arguments over as a step with a limit in seconds, then reads back
 * files the script left there, such as its pid or a line for each start. Those files show what the
 * returned StepResult cannot: whether a second call started a second process. Steps that outlive
 * their limit are noted in leftOver and killed in TearDown.
 */
#include "installer/mShellControl.h"
#include "tests/support/TempFolderTest.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/types.h>

using namespace corvantis;

namespace {

// Signal 0 delivers nothing and just tells whether the process can be signalled. The check for a
// positive pid has to come first: kill takes 0 as the caller's own process group and -1 as every
// process it may signal.
bool processAlive(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

// Stand-in step programs and the install log in a folder of the test.
class StepRunner : public TempFolderTest {
protected:
    QString script(const QString &name, const QByteArray &body)
    {
        put(name, "#!/bin/sh\n" + body);
        // The file is started as a program in its own right, so it needs the execute bit besides
        // its #! line.
        QFile::setPermissions(path(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path(name);
    }

    QByteArray log() const { return contentOf("install.log"); }

    // Text that is not a number gives 0, which processAlive reports as not alive, so TearDown
    // passes over it.
    qint64 pidFrom(const QString &name) const { return contentOf(name).trimmed().toLongLong(); }

    void TearDown() override
    {
        for (qint64 pid : leftOver)
            if (processAlive(pid))
                ::kill(pid_t(pid), SIGKILL);
    }

    QList<qint64> leftOver;
};

TEST_F(StepRunner, AStepThatEndsAtOnceSucceedsAndItsOutputGoesToTheLog)
{
    mShellControl runner(path("install.log"));
    const QString program = script("ok.sh", "echo \"said on out: $1 $2\"\necho 'said on err' >&2\nexit 0\n");
    const StepResult r = runner.toRunAndWait({program, {"two words", "'quoted;$(x)'"}, {}}, 5);
    EXPECT_EQ(r.outcome, StepResult::Outcome::Ended);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.succeeded());
    EXPECT_TRUE(log().contains("said on out: two words 'quoted;$(x)'")) << "arguments arrive unchanged, no shell";
    EXPECT_TRUE(log().contains("said on err"));
    EXPECT_TRUE(log().contains("ok.sh"));
    EXPECT_FALSE(runner.isWaiting());
}

TEST_F(StepRunner, ANonZeroExitHasFailed)
{
    mShellControl runner(path("install.log"));
    const StepResult r = runner.toRunAndWait({script("fails.sh", "exit 3\n"), {}, {}}, 5);
    EXPECT_EQ(r.outcome, StepResult::Outcome::Ended);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_FALSE(r.succeeded());
    EXPECT_TRUE(log().contains("ended with code 3"));
}

TEST_F(StepRunner, AMissingProgramIsNotStarted)
{
    mShellControl runner(path("install.log"));
    const StepResult r = runner.toRunAndWait({path("no-such-step.sh"), {}, {}}, 5);
    EXPECT_EQ(r.outcome, StepResult::Outcome::NotStarted);
    EXPECT_FALSE(r.succeeded());
    EXPECT_TRUE(log().contains("could not be started"));

    // The log exists by now, because the failed start above was written to it, but it is a text
    // file that cannot be executed.
    const StepResult notExecutable = runner.toRunAndWait({path("install.log"), {}, {}}, 5);
    EXPECT_EQ(notExecutable.outcome, StepResult::Outcome::NotStarted);
}

TEST_F(StepRunner, ATimedOutStepIsLeftRunningAndNeverStartedTwice)
{
    // exec puts sleep in the place of the shell under the same pid, so the number in the pid file
    // is that of the process that stays. The starts file is appended to, so a second start would
    // show as a second line.
    const QString program = script("slow.sh", "echo started >> \"$1/starts\"\necho $$ > \"$1/pid\"\nexec sleep 60\n");
    const InstallStep step{program, {dir.path()}, {}};
    qint64 pid = 0;
    {
        mShellControl runner(path("install.log"));
        QElapsedTimer elapsed;
        elapsed.start();
        const StepResult first = runner.toRunAndWait(step, 1);
        EXPECT_EQ(first.outcome, StepResult::Outcome::TimedOut);
        EXPECT_FALSE(first.succeeded());
        EXPECT_GE(elapsed.elapsed(), 2000) << "the limit counts whole polls of a second";
        pid = pidFrom("pid");
        // Noted before the checks that follow, so that the sleeping process is killed even when
        // one of them fails.
        leftOver.append(pid);
        EXPECT_TRUE(processAlive(pid));
        EXPECT_TRUE(log().contains("left running"));

        const StepResult again = runner.toRunAndWait(step, 1);
        EXPECT_EQ(again.outcome, StepResult::Outcome::TimedOut);
        EXPECT_EQ(contentOf("starts"), "started\n") << "the run still going is followed, not a new one";
        EXPECT_EQ(pidFrom("pid"), pid);
    }
    EXPECT_TRUE(processAlive(pid)) << "the runner lets go of a running step when it goes away";
}

// The database server's installation waits through the long wait: ten
// minutes unless the install sequence gives another limit.
TEST_F(StepRunner, TheLongWaitHasALimitOfItsOwn)
{
    const QString program = script("long.sh", "echo $$ > \"$1/pid\"\nexec sleep 60\n");
    mShellControl runner(path("install.log"));
    EXPECT_EQ(runner.longLimit(), 600);
    runner.setLongLimit(1);
    QElapsedTimer elapsed;
    elapsed.start();
    const StepResult r = runner.toRunAndWaitLong({program, {dir.path()}, {}});
    leftOver.append(pidFrom("pid"));
    EXPECT_EQ(r.outcome, StepResult::Outcome::TimedOut);
    EXPECT_GE(elapsed.elapsed(), 2000);
    // Far below the script's 60 seconds and the default limit of 600, so the wait must have used
    // the limit of 1.
    EXPECT_LT(elapsed.elapsed(), 10000);
    EXPECT_TRUE(log().contains("still running after 1 s, left running")) << log().toStdString();
}

TEST_F(StepRunner, AStepThatHasEndedMeanwhileIsStartedAgain)
{
    mShellControl runner(path("install.log"));
    const QString program = script("ends-later.sh", "echo started >> \"$1/starts\"\nsleep 3\n");
    const InstallStep step{program, {dir.path()}, {}};
    // With a limit of 0 the call gives up while the script still sleeps its 3 seconds. The next
    // call joins that run and sees its end, so starts holds one line; the call after it finds
    // nothing running and adds the second.
    EXPECT_EQ(runner.toRunAndWait(step, 0).outcome, StepResult::Outcome::TimedOut);
    const StepResult second = runner.toRunAndWait(step, 10);
    EXPECT_EQ(second.outcome, StepResult::Outcome::Ended) << "followed to its end";
    EXPECT_EQ(contentOf("starts"), "started\n");
    EXPECT_TRUE(runner.toRunAndWait(step, 10).succeeded());
    EXPECT_EQ(contentOf("starts"), "started\nstarted\n");
}

// Every process's command line as it stands in /proc.
QByteArray allCommandLines()
{
    QByteArray all;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile cmdline("/proc/" + entry + "/cmdline");
        // An entry without a cmdline file, or whose process ended after the listing, is passed
        // over. Arguments are divided by zero bytes there, so a secret given as one argument would
        // still be found in one piece.
        if (cmdline.open(QIODevice::ReadOnly))
            all += cmdline.readAll() + '\n';
    }
    return all;
}

TEST_F(StepRunner, TheSecretGoesOnStandardInputOnly)
{
    const QByteArray secret = "s3cret pass;word";
    // The order matters: ready appears after the secret has been read and stored, and the sleep
    // keeps the process in /proc long enough for a timer of 100 ms to look. printf adds no line
    // end, so got can be compared byte for byte.
    const QString program = script("secret.sh",
                                   "IFS= read -r secret\nprintf '%s' \"$secret\" > \"$1/got\"\n"
                                   "touch \"$1/ready\"\nsleep 2\n");
    mShellControl runner(path("install.log"));
    bool sawReady = false;
    QByteArray seenWhileRunning;
    // Looked at from inside the wait, while the step runs.
    QObject probe;
    QTimer timer;
    // The timeouts arrive while toRunAndWait is waiting, which works because that wait lets the
    // event loop run.
    QObject::connect(&timer, &QTimer::timeout, &probe, [&] {
        if (!sawReady && QFile::exists(path("ready"))) {
            sawReady = true;
            seenWhileRunning = allCommandLines();
        }
    });
    timer.start(100);
    const StepResult r = runner.toRunAndWait({program, {dir.path()}, QString::fromLatin1(secret)}, 10);
    timer.stop();
    EXPECT_TRUE(r.succeeded());
    EXPECT_EQ(contentOf("got"), secret);
    // Without a look at the running step, the missing secret below would prove nothing.
    ASSERT_TRUE(sawReady);
    EXPECT_TRUE(seenWhileRunning.contains("secret.sh")) << "the step's own command line was looked at";
    EXPECT_FALSE(seenWhileRunning.contains(secret));
    EXPECT_FALSE(log().contains(secret));
}

TEST_F(StepRunner, AStepThatReadsInputWithoutASecretGetsItsEnd)
{
    mShellControl runner(path("install.log"));
    // cat returns at the end of its input, so with standard input left open this step would run
    // into the limit of 5 seconds.
    const StepResult r = runner.toRunAndWait({script("reads.sh", "cat > /dev/null\nexit 0\n"), {}, {}}, 5);
    EXPECT_TRUE(r.succeeded());
}

} // namespace
