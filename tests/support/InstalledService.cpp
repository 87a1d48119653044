#include "tests/support/InstalledService.h"

#include "database/core/DatabaseSettings.h"
#include "installer/frm_Setup.h"
#include "tests/support/DbTestEnv.h"
#include "tests/support/WaitFor.h"
#include "platform/TextFormats.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace dbtest {

namespace {

const QString kDatabase = corvantis::DatabaseSettings().databaseName;

// A program that only records the folder it was started in and its
// arguments, one a line, into <itself>.args. The file appears whole (written
// aside, then renamed): a test that waits for it to exist reads it at once.
const QByteArray kStandIn =
    "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > \"$0.args.part\" && mv \"$0.args.part\" \"$0.args\"\n";
const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

const QChar RS(30), US(31);

} // namespace

QList<QStringList> ServiceDbQueries::rows(const QString &sql, const QStringList &values)
{
    QList<QStringList> out;
    // Passing false looks the connection up without opening it. Before the first statement the
    // name is empty and nothing is open, so the branch below makes the connection.
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.isOpen()) {
        close();
        db = openAsSuperuser(kDatabase);
        m_connection = db.connectionName();
    }
    {
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QString &v : values)
            q.addBindValue(v);
        if (!q.exec()) {
            const QString failure = sql + QStringLiteral(": ") + q.lastError().text() + QLatin1Char('\n');
            if (!m_errors.contains(failure))
                m_errors += failure;
        }
        while (q.isSelect() && q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row.append(q.value(i).toString());
            out.append(row);
        }
    }
    return out;
}

void ServiceDbQueries::close()
{
    if (m_connection.isEmpty())
        return;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    dbtest::close(db);
    m_connection.clear();
}

QString ServiceDbQueries::value(const QString &sql, const QStringList &values)
{
    const QList<QStringList> r = rows(sql, values);
    return r.isEmpty() || r[0].isEmpty() ? QStringLiteral("<none>") : r[0][0];
}

QString ServiceDbQueries::takeErrors() { return std::exchange(m_errors, QString()); }

InstalledService::InstalledService()
{
    // The cluster belongs to the user "postgres" when the tests run as root.
    QFile::setPermissions(m_root.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                              | QFile::ReadOther | QFile::ExeOther);
    QProcess cluster;
    cluster.start(QStringLiteral(CORVANTIS_SOURCE_TREE "/scripts/pgcluster"),
                  {QStringLiteral("start"), m_root.filePath(QStringLiteral("pg"))});
    if (!cluster.waitForFinished(120000) || cluster.exitCode() != 0) {
        m_error = QStringLiteral("pgcluster: ") + QString::fromUtf8(cluster.readAllStandardError())
            + QString::fromUtf8(readFile(m_root.filePath(QStringLiteral("pg/initdb.log"))));
        return;
    }
    static const QRegularExpression line(QStringLiteral("^export (CORVANTIS_[A-Z_]+)=(.*)$"),
                                         QRegularExpression::MultilineOption);
    // Multiline mode lets ^ and $ match at every line, so "export CORVANTIS_DB_PORT=5433" sets
    // that variable to "5433". This has to come before the set-up below, which reads the superuser
    // password from the environment, and before any child process that should inherit the values.
    auto it = line.globalMatch(QString::fromUtf8(cluster.readAllStandardOutput()));
    while (it.hasNext()) {
        const auto m = it.next();
        qputenv(m.captured(1).toLatin1().constData(), m.captured(2).toUtf8());
    }
    // From here on the destructor stops the cluster, even when a later step fails.
    m_clusterStarted = true;

    corvantis::frm_Setup setup;
    QString messages;
    // Messages are collected instead of shown, and any text counts as a failure below even if the
    // schema call returns true.
    setup.setMessageSink([&messages](QWidget *, const QString &text, QMessageBox::Icon) { messages += text + '\n'; });
    setup.setSuperuserPassword(superuserPassword());
    setup.setInstallSucceeded(true);
    if (!setup.toCreateDatabaseSchema() || !messages.isEmpty()) {
        m_error = QStringLiteral("the service database could not be made: ") + messages;
        return;
    }

    QProcess install;
    install.start(QStringLiteral(CORVANTIS_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(CORVANTIS_BUILD_TREE), QStringLiteral("--prefix"),
                   programFolder()});
    if (!install.waitForFinished(120000) || install.exitCode() != 0)
        m_error = QStringLiteral("cmake --install: ") + QString::fromUtf8(install.readAllStandardError());
}

InstalledService::~InstalledService()
{
    // The connection goes before its server is stopped. The temporary folder is removed after this
    // body, when the members are destroyed, so the cluster's files outlast the stop command.
    db.close();
    if (m_clusterStarted)
        QProcess::execute(QStringLiteral(CORVANTIS_SOURCE_TREE "/scripts/pgcluster"),
                          {QStringLiteral("stop"), m_root.filePath(QStringLiteral("pg"))});
}

PsqlFrontEnd InstalledService::frontEnd() const { return PsqlFrontEnd(kDatabase); }

void InstalledService::writeConfig(const QByteArray &extra) const
{
    // The text of extra lands behind the [PHP] section, so it has to open with a section header of
    // its own or its keys would join that section.
    writeFile(program(QStringLiteral("Config.ini")),
              "[KVR]\r\nSetup=1\r\n[WebBrowser]\r\nPath=" + m_root.filePath(QStringLiteral("browser")).toUtf8()
                  + "\r\n[Apache]\r\nPath=0\r\nPort=8080\r\nWWWPath=0\r\n[PHP]\r\nPath=0\r\n" + extra);
}

void InstalledService::installStandIns() const
{
    writeFile(m_root.filePath(QStringLiteral("browser")), kStandIn, kExecutable);
    writeFile(program(QStringLiteral("SNMP/Marlowin")), kStandIn, kExecutable);
}

bool InstalledService::installAgent(quint16 port)
{
    // There is no WHERE, so every row of the table gets the port.
    db.exec(QStringLiteral("UPDATE \"tb_SNMPConfiguration\" SET \"Enable\" = '1', \"Port\" = ?"),
            {QString::number(port)});
    const QString agent = program(QStringLiteral("SNMP/Marlowin"));
    QFile::remove(agent);
    if (!QFile::copy(QStringLiteral(CORVANTIS_BUILD_TREE "/apps/marlowin/Marlowin"), agent))
        return false;
    QByteArray control = readFile(QStringLiteral(CORVANTIS_SOURCE_TREE "/apps/marlowin/SNMP/SNMPSetting.ini"));
    // The line ends on both sides tie the match to the whole line: "Port=161" is replaced, while
    // "Port=1610" would stay.
    control.replace("\r\nService=0\r\n", "\r\nService=1\r\n");
    control.replace("\r\nPort=161\r\n", "\r\nPort=" + QByteArray::number(port) + "\r\n");
    return writeFile(program(QStringLiteral("SNMP/SNMPSetting.ini")), control);
}

QList<qint64> InstalledService::agentProcesses() const
{
    // The links under /proc name the real file, so symbolic links in the temporary path are
    // resolved before comparing.
    const QString agent = QFileInfo(program(QStringLiteral("SNMP/Marlowin"))).canonicalFilePath();
    QList<qint64> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isProcess = false;
        // Only the numeric entries of /proc are processes; "self", for example, fails the
        // conversion and is skipped.
        const qint64 pid = entry.toLongLong(&isProcess);
        if (isProcess && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == agent)
            found.append(pid);
    }
    return found;
}

void InstalledService::resetRunState()
{
    // The configuration, the agent and its control file go as well, so a test has to call
    // writeConfig() and installStandIns() or installAgent() again after a reset.
    for (const char *name :
         {"temp.ini", "Config.ini", "SNMP/SNMPSetting.ini", "SNMP/Marlowin", "SNMP/Marlowin.args", "Corvantis.lock"})
        QFile::remove(program(QString::fromLatin1(name)));
    QFile::remove(m_root.filePath(QStringLiteral("browser.args")));
    db.exec(QStringLiteral("UPDATE \"tb_Connection\" SET \"Mode\" = '0', \"ConnStatus\" = '1'"));
    db.exec(QStringLiteral("UPDATE \"tb_SysStatus\" SET \"Value\" = '0' WHERE \"Idx\" = 'Service'"));
    db.exec(QStringLiteral("DELETE FROM \"tb_Request\""));
    db.exec(QStringLiteral("UPDATE \"tb_SNMPConfiguration\" SET \"Enable\" = '0'"));
}

void InstalledService::enableGroup(const QString &key, const QString &address, const QString &password)
{
    // The server computes the stored form: MD5 as upper-case hex, reversed, hashed again and put
    // in upper case. The values are bound by position, so their order must follow the question
    // marks: address, password, key.
    db.exec(QStringLiteral("UPDATE \"tb_Connection\" SET \"Mode\" = '1', \"Par\" = ?, \"IPDonglePw\" = "
                           "upper(md5(reverse(upper(md5(?))))) WHERE \"PDUGroup\" = ?"),
            {address, password, key});
}

void InstalledService::setMailServer(quint16 port, const QString &recipient, int intervalMinutes)
{
    db.exec(QStringLiteral("UPDATE \"tb_SMTPConfiguration\" SET \"Enable\" = '1', \"SMTPSer\" = '127.0.0.1', "
                           "\"SMTPPort\" = ?, \"UserEmail\" = 'corvantis@example.org', \"Interval\" = ?"),
            {QString::number(port), QString::number(intervalMinutes)});
    // All recipients are blanked first, so that at most row "01" has an address afterwards.
    db.exec(QStringLiteral("UPDATE \"tb_MailRecipient\" SET \"EmailAddress\" = ''"));
    db.exec(QStringLiteral("UPDATE \"tb_MailRecipient\" SET \"EmailAddress\" = ? WHERE \"Idx\" = '01'"), {recipient});
}

bool InstalledService::start(QProcess &process) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform lets the program with its windows run where there is no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    // Standard error joins standard output, so the single read in output() gets both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program(QStringLiteral("Corvantis")), {});
    return process.waitForStarted(30000);
}

bool InstalledService::startAndWaitUntilRunning(QProcess &process, int timeoutMs)
{
    if (!start(process))
        return false;
    // The wait also ends when the process does, so a program that fails at start-up does not use
    // up the whole timeout.
    corvantis::testsupport::waitFor(
        [&] { return serviceStatus() == QLatin1String("1") || process.state() == QProcess::NotRunning; }, timeoutMs,
        100);
    // Both conditions are tested because the wait ends on either. A "1" left in the table by an
    // earlier run would satisfy the wait at once, so the status has to be reset before starting.
    return serviceStatus() == QLatin1String("1") && process.state() == QProcess::Running;
}

void InstalledService::stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(10000);
    }
}

QString InstalledService::serviceStatus()
{
    return db.value(QStringLiteral("SELECT \"Value\" FROM \"tb_SysStatus\" WHERE \"Idx\" = 'Service'"));
}

QString InstalledService::output(QProcess &process)
{
    // Reading drains the process, so the text is gathered here across calls. The key is the
    // address of the QProcess: starting the same object again adds to its earlier text.
    m_output[&process] += QString::fromUtf8(process.readAll());
    return m_output[&process];
}

QString InstalledService::insertRequest(const QString &requestID, const QString &input, const QString &userID)
{
    const QString stamp = platform::stampText(QDateTime::currentDateTime());
    const auto psql = frontEnd().start(PsqlFrontEnd::insertRequest(requestID, userID, input, stamp));
    if (!corvantis::testsupport::waitFor([&] { return psql->state() == QProcess::NotRunning; }, 120000, 5))
        return QStringLiteral("psql did not finish");
    return PsqlFrontEnd::outcome(*psql);
}

QString InstalledService::command(const QString &code, const QStringList &fields)
{
    // US (31) goes before each field and RS (30) ends the command: code "AB" with fields "1" and
    // "2" gives REQ_AB, US, x, US, 1, US, 2, RS.
    QString text = QStringLiteral("REQ_") + code + US + QStringLiteral("x");
    for (const QString &field : fields)
        text += US + field;
    return text + RS;
}

QByteArray InstalledService::readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, the same as one without content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool InstalledService::writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    // Empty permissions mean that the file keeps those it was created with or already had.
    return !permissions || f.setPermissions(permissions);
}

} // namespace dbtest
