#pragma once

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>

// Runs one of Debian's net-snmp tools (snmpget, snmpgetnext, snmpwalk) while
// this thread's event loop goes on serving the agent under test. The tool
// reads no configuration or MIB of the machine: home is an empty folder.
namespace nettest {

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
    // Standard output and error together, for texts that either may carry.
    QString all() const { return out + QLatin1Char('\n') + err; }
};

inline ToolRun runNetSnmpTool(const QString &tool, const QStringList &arguments, const QString &home)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SNMPCONFPATH"), home);
    env.insert(QStringLiteral("SNMP_PERSISTENT_DIR"), home);
    env.insert(QStringLiteral("MIBS"), QString());
    env.insert(QStringLiteral("MIBDIRS"), home);
    process.setProcessEnvironment(env);
    process.start(tool, arguments);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
        ADD_FAILURE() << tool.toStdString() << " did not finish";
    }
    ToolRun result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromLatin1(process.readAllStandardOutput()).trimmed();
    result.err = QString::fromLatin1(process.readAllStandardError()).trimmed();
    return result;
}

} // namespace nettest
