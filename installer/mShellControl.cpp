/*
 * Runs install steps as child processes whose output is appended to the install log, and waits for
 * each by polling. A step that outlasts its limit is left running and remembered under a key of
 * its program and arguments. The next call with that key waits for the same process instead of
 * starting a second one.
 */
#include "installer/mShellControl.h"

#include "device_link/mTimeCount.h"
#include "installer/InstallerLogging.h"
#include "platform/TextFormats.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>

namespace corvantis {

namespace {
constexpr int kPollMs = 1000;
constexpr int kStartPollMs = 20;
constexpr int kStartLimitMs = 10000;
} // namespace

mShellControl::mShellControl(QString installLogPath, QObject *parent)
    : QObject(parent)
    , m_installLogPath(std::move(installLogPath))
{ }

mShellControl::~mShellControl()
{
    // Destroying a running QProcess would kill it. Its output goes straight
    // into the log file, not through a pipe of ours, so it may outlive this
    // program: let go of it.
    for (QProcess *process : std::as_const(m_leftRunning)) {
        if (process->state() != QProcess::NotRunning) {
            process->disconnect();
            // Otherwise the QObject destructor would delete it as a child.
            process->setParent(nullptr);
        } else {
            delete process;
        }
    }
}

QString mShellControl::keyOf(const InstallStep &step)
{
    // The separator character keeps argument borders apart, so {"a b"} and {"a", "b"} give
    // different keys; the secret is no part of the key.
    return (QStringList{step.program} + step.arguments).join(QChar(31));
}

void mShellControl::appendToLog(const QString &text) const
{
    QFile log(m_installLogPath);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    log.write((platform::stampText(QDateTime::currentDateTime()) + u' ').toUtf8());
    log.write(text.toUtf8());
    log.write("\n");
}

QProcess *mShellControl::start(const InstallStep &step)
{
    // Written before the process opens the same file, so the line stands above the step's own
    // output.
    appendToLog(QStringLiteral("step: %1").arg((QStringList{step.program} + step.arguments).join(QLatin1Char(' '))));
    auto *process = new QProcess(this);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardOutputFile(m_installLogPath, QIODevice::Append);
    // A quick step may have ended already when the wait below returns, so
    // whether it started is told by the signal, not by its state.
    bool started = false;
    connect(process, &QProcess::started, process, [&started] { started = true; });
    process->start(step.program, step.arguments);
    for (int waited = 0; process->state() == QProcess::Starting && waited < kStartLimitMs; waited += kStartPollMs)
        toDelayMS(kStartPollMs);
    // The slot holds a reference to the local started, so it must be gone before this function
    // returns.
    process->disconnect(process);
    if (!started) {
        appendToLog(QStringLiteral("could not be started: %1").arg(process->errorString()));
        qCWarning(lcInstaller) << "step could not be started:" << step.program << process->errorString();
        delete process;
        return nullptr;
    }
    // The secret goes in on standard input, which keeps it out of the logged command line.
    if (!step.secret.isEmpty())
        process->write(step.secret.toUtf8() + '\n');
    // Closed in any case, so a step that reads its input never waits for
    // more.
    process->closeWriteChannel();
    return process;
}

StepResult mShellControl::waitFor(QProcess *process, int limitSeconds)
{
    StepResult result;
    // With a limit of 2, the state is checked after about 1, 2 and 3 seconds, and the fourth poll
    // gives TimedOut without checking it.
    for (int count = 0;; ++count) {
        toDelayMS(kPollMs);
        if (count > limitSeconds) {
            result.outcome = StepResult::Outcome::TimedOut;
            return result;
        }
        if (process->state() == QProcess::NotRunning)
            break;
    }
    result.outcome = StepResult::Outcome::Ended;
    // A crashed process has no usable exit code, so it counts as -1.
    result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    return result;
}

StepResult mShellControl::toRunAndWait(const InstallStep &step, int limitSeconds)
{
    m_waiting = true;
    const QString key = keyOf(step);
    // Taking the entry out hands the process to this call, which deletes it once it has ended or
    // puts it back on a timeout.
    QProcess *process = m_leftRunning.take(key);
    if (process && process->state() == QProcess::NotRunning) {
        delete process;
        process = nullptr;
    }
    if (process)
        appendToLog(QStringLiteral("step still running from before, waiting for it again: %1").arg(step.program));
    else
        process = start(step);

    StepResult result;
    if (process) {
        result = waitFor(process, limitSeconds);
        if (result.outcome == StepResult::Outcome::TimedOut) {
            appendToLog(
                QStringLiteral("still running after %1 s, left running: %2").arg(limitSeconds).arg(step.program));
            qCWarning(lcInstaller) << "step still running at its limit, left running:" << step.program;
            m_leftRunning.insert(key, process);
        } else {
            appendToLog(QStringLiteral("ended with code %1: %2").arg(result.exitCode).arg(step.program));
            delete process;
        }
    }
    // Cleared before the signal, so slots run with the wait already over.
    m_waiting = false;
    emit stepEnded();
    return result;
}

} // namespace corvantis
