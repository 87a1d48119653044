#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

namespace corvantis {

// One installation step: a program started with a fixed argument list, never
// through a shell. A secret (a password the step sets up) goes to the
// program's standard input followed by a line end, never onto its command
// line, where every user of the machine could read it.
struct InstallStep {
    QString program;
    QStringList arguments;
    QString secret;
};

struct StepResult {
    enum class Outcome {
        Ended, // the program ended within the limit; exitCode holds its code
        TimedOut, // still running at the limit; it is left running
        NotStarted // the program could not be started
    };
    Outcome outcome = Outcome::NotStarted;
    int exitCode = -1;

    // A step that ended with a code other than 0, or crashed, has failed too.
    bool succeeded() const { return outcome == Outcome::Ended && exitCode == 0; }
};

// Runs installation steps one after the other and waits for each with a time
// limit. The wait polls once a second with the yielding wait, so the window
// repaints and takes events meanwhile; a step is seen to have ended within
// about a second of its end. Whatever a step prints goes, after a line naming
// it, into the install log. A step still running at its limit is left
// running (stopping an installer half-way would do more harm than letting it
// finish); asked for again while it still runs, it is not started a second
// time: the new wait follows the run already going.
class mShellControl : public QObject {
    Q_OBJECT

public:
    explicit mShellControl(QString installLogPath, QObject *parent = nullptr);
    // Steps still running are left running.
    ~mShellControl() override;

    // Runs the step and waits for it. TimedOut after about limitSeconds + 2
    // seconds (the limit counts polls of a second).
    StepResult toRunAndWait(const InstallStep &step, int limitSeconds = 300);
    // The same with the limit of a long step (a database server's own
    // installation), which setLongLimit() gives.
    StepResult toRunAndWaitLong(const InstallStep &step) { return toRunAndWait(step, m_longLimitSeconds); }
    static constexpr int DefaultLongLimitSeconds = 600;
    void setLongLimit(int seconds) { m_longLimitSeconds = seconds; }
    int longLimit() const { return m_longLimitSeconds; }

    // Whether a wait is going on (an event handled inside it sees true).
    bool isWaiting() const { return m_waiting; }
    QString installLogPath() const { return m_installLogPath; }

signals:
    // After every wait, whatever its outcome.
    void stepEnded();

private:
    static QString keyOf(const InstallStep &step);
    void appendToLog(const QString &text) const;
    QProcess *start(const InstallStep &step);
    StepResult waitFor(QProcess *process, int limitSeconds);

    QString m_installLogPath;
    // Steps that outlived their limit, by program and arguments.
    QHash<QString, QProcess *> m_leftRunning;
    bool m_waiting = false;
    int m_longLimitSeconds = DefaultLongLimitSeconds;
};

} // namespace corvantis
