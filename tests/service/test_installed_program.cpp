#include "database/SchemaTables.h"
#include "device_link/mGSini.h"
#include "installer/frm_Setup.h"
#include "tests/support/DbTestEnv.h"
#include "tools/DongleSimulator.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace corvantis;

namespace {

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(50);
    }
    return true;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    if (permissions)
        f.setPermissions(permissions);
}

// A program that only records the folder it was started in and its
// arguments, one a line, into <itself>.args.
const QByteArray kStandIn = "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > \"$0.args\"\n";
const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Runs the service's statements as the cluster's superuser.
class Db {
public:
    QString value(const QString &sql, const QStringList &values = {})
    {
        const QList<QStringList> r = rows(sql, values);
        return r.isEmpty() || r[0].isEmpty() ? QString("<none>") : r[0][0];
    }
    QList<QStringList> rows(const QString &sql, const QStringList &values = {})
    {
        QList<QStringList> out;
        QSqlDatabase db = dbtest::openAsSuperuser("db_KVR-01");
        {
            QSqlQuery q(db);
            q.prepare(sql);
            for (const QString &v : values)
                q.addBindValue(v);
            if (!q.exec())
                ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            while (q.isSelect() && q.next()) {
                QStringList row;
                for (int i = 0; i < q.record().count(); ++i)
                    row.append(q.value(i).toString());
                out.append(row);
            }
        }
        dbtest::close(db);
        return out;
    }
    void exec(const QString &sql, const QStringList &values = {}) { rows(sql, values); }
};

} // namespace

// The program folder installed once, with a private cluster that holds the
// service database under its fixed name.
class InstalledProgram : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!dbtest::available())
            return;
        s_root = std::make_unique<QTemporaryDir>();
        // The cluster belongs to the user "postgres" when the tests run as root.
        QFile::setPermissions(s_root->path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        QProcess cluster;
        cluster.start(CORVANTIS_SOURCE_TREE "/scripts/pgcluster", {"start", s_root->filePath("pg")});
        if (!cluster.waitForFinished(120000) || cluster.exitCode() != 0) {
            s_error = "pgcluster: " + cluster.readAllStandardError() + readFile(s_root->filePath("pg/initdb.log"));
            return;
        }
        static const QRegularExpression line("^export (CORVANTIS_[A-Z_]+)=(.*)$", QRegularExpression::MultilineOption);
        auto it = line.globalMatch(QString::fromUtf8(cluster.readAllStandardOutput()));
        while (it.hasNext()) {
            const auto m = it.next();
            qputenv(m.captured(1).toLatin1().constData(), m.captured(2).toUtf8());
        }
        s_clusterStarted = true;

        frm_Setup setup;
        setup.setMessageSink(
            [](QWidget *, const QString &text, QMessageBox::Icon) { ADD_FAILURE() << text.toStdString(); });
        setup.setSuperuserPassword(dbtest::superuserPassword());
        setup.setInstallSucceeded(true);
        if (!setup.toCreateDatabaseSchema()) {
            s_error = "the service database could not be made";
            return;
        }

        QProcess install;
        install.start(CORVANTIS_CMAKE_COMMAND, {"--install", CORVANTIS_BUILD_TREE, "--prefix", programFolder()});
        if (!install.waitForFinished(120000) || install.exitCode() != 0)
            s_error = "cmake --install: " + install.readAllStandardError();
    }
    static void TearDownTestSuite()
    {
        if (s_clusterStarted) {
            QProcess::execute(CORVANTIS_SOURCE_TREE "/scripts/pgcluster", {"stop", s_root->filePath("pg")});
            s_clusterStarted = false;
        }
        s_root.reset();
    }

    void SetUp() override
    {
        SKIP_WITHOUT_DATABASE();
        ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString();
        for (const char *name : {"temp.ini", "Config.ini", "SNMP/SNMPSetting.ini", "SNMP/Marlowin",
                                 "SNMP/Marlowin.args", "Corvantis.lock"})
            QFile::remove(program(name));
        QFile::remove(s_root->filePath("browser.args"));
        db.exec("UPDATE \"tb_Connection\" SET \"Mode\" = '0', \"ConnStatus\" = '1'");
        db.exec("UPDATE \"tb_SysStatus\" SET \"Value\" = '0' WHERE \"Idx\" = 'Service'");
        db.exec("DELETE FROM \"tb_Request\"");
    }
    void TearDown() override
    {
        for (QProcess *p : {&service, &second}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
        }
    }

    static QString programFolder() { return s_root->filePath("program"); }
    static QString program(const QString &name) { return programFolder() + "/" + name; }

    void writeConfig(const QByteArray &extra = {})
    {
        writeFile(program("Config.ini"),
                  "[KVR]\r\nSetup=1\r\n[WebBrowser]\r\nPath=" + s_root->filePath("browser").toUtf8()
                      + "\r\n[Apache]\r\nPath=0\r\nPort=8080\r\nWWWPath=0\r\n[PHP]\r\nPath=0\r\n" + extra);
    }
    void enableGroup(const QString &key, const QString &address)
    {
        db.exec("UPDATE \"tb_Connection\" SET \"Mode\" = '1', \"Par\" = ?, \"IPDonglePw\" = "
                "upper(md5(reverse(upper(md5('dongle'))))) WHERE \"PDUGroup\" = ?",
                {address, key});
    }
    void insertRequest(const QString &id)
    {
        db.exec("INSERT INTO \"tb_Request\" VALUES (?, '', '', '1', '0', 'admin', '2026/01/01 00:00:00')", {id});
    }
    void start(QProcess &process)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program("Corvantis"), {});
        ASSERT_TRUE(process.waitForStarted(30000));
    }
    QString serviceStatus() { return db.value("SELECT \"Value\" FROM \"tb_SysStatus\" WHERE \"Idx\" = 'Service'"); }
    // Everything the program wrote so far.
    QString output(QProcess &process)
    {
        m_output[&process] += QString::fromUtf8(process.readAll());
        return m_output[&process];
    }

    static inline std::unique_ptr<QTemporaryDir> s_root;
    static inline QString s_error;
    static inline bool s_clusterStarted = false;
    Db db;
    QProcess service;
    QProcess second;
    QHash<QProcess *, QString> m_output;
};

TEST_F(InstalledProgram, LayoutOfTheProgramFolder)
{
    EXPECT_TRUE(QFileInfo(program("Corvantis")).isExecutable());
    EXPECT_TRUE(QFileInfo(program("EmailServ/Cache")).isDir());
    EXPECT_TRUE(QFileInfo(program("SNMP")).isDir());
    // The model file knows the model that the simulated PDUs report.
    EXPECT_NE(toGetINI(QString::fromLatin1(SimulatedPDUReadings{}.model), "RowDataV2", program("ModelMapper.ini")),
              "0");
    EXPECT_FALSE(QFile::exists(program("Config.ini")));
    EXPECT_FALSE(QFile::exists(program("temp.ini")));
}

TEST_F(InstalledProgram, StartsResetsStartsLinksRefusesASecondInstanceAndStopsOnSigterm)
{
    DongleSimulator dongle1(testLoopbackAddress(1));
    DongleSimulator dongle3(testLoopbackAddress(3));
    ASSERT_TRUE(dongle1.start());
    ASSERT_TRUE(dongle3.start());
    enableGroup("01", dongle1.address().toString());
    enableGroup("03", dongle3.address().toString());
    // Nothing answers there, in a test's own network or beyond.
    enableGroup("05", "10.255.255.1");
    insertRequest("R-before-start");
    db.exec("INSERT INTO \"tb_Process\" VALUES ('P-before-start', '01')");
    db.exec("INSERT INTO \"tb_SystemUserLoggedin\" VALUES ('passport', '00', '1', '2026/01/01 00:00:00')");
    // The PDU row lies in a group whose dongle never answers, so that no
    // poll of the running service touches it after the reset.
    QStringList pdu(schemaTable("tb_PDU").columns.size(), "1");
    pdu[0] = "05";
    pdu[1] = "01";
    db.exec("DELETE FROM \"tb_PDU\"");
    db.exec("INSERT INTO \"tb_PDU\" VALUES (" + QStringList(pdu.size(), "?").join(", ") + ")", pdu);
    writeConfig();
    writeFile(s_root->filePath("browser"), kStandIn, kExecutable);
    writeFile(program("SNMP/Marlowin"), kStandIn, kExecutable);

    start(service);
    ASSERT_TRUE(waitFor([&] { return serviceStatus() == "1" || service.state() == QProcess::NotRunning; }, 120000))
        << output(service).toStdString();
    ASSERT_EQ(serviceStatus(), "1") << output(service).toStdString();

    // The start-up resets.
    EXPECT_EQ(db.value("SELECT count(*) FROM \"tb_Request\""), "0");
    EXPECT_EQ(db.value("SELECT count(*) FROM \"tb_Process\""), "0");
    EXPECT_EQ(db.value("SELECT count(*) FROM \"tb_SystemUserLoggedin\""), "0");
    // Groups 01 and 03 may be connected again by the time we look.
    EXPECT_EQ(db.value("SELECT count(*) FROM \"tb_Connection\" WHERE \"ConnStatus\" <> '0' "
                       "AND \"PDUGroup\" NOT IN ('01', '03')"),
        "0");
    EXPECT_EQ(db.rows("SELECT \"PDUStatus\", \"CircuitAStatus\", \"TempStatus\", \"isAlive\", \"ControlTime\" "
                      "FROM \"tb_PDU\""),
              (QList<QStringList>{{"0", "0", "-", "-", ""}}));
    EXPECT_NE(db.value("SELECT \"IPAddress\" FROM \"tb_SNMPConfiguration\""), "0.0.0.0");
    EXPECT_EQ(readFile(program("temp.ini")),
              "[temp]\r\ndata=" + QDate::currentDate().toString("yyyy/MM/dd").toLatin1() + "\r\n");

    // The browser at the front end, the agent without arguments in its folder.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(s_root->filePath("browser.args")); }, 30000));
    EXPECT_EQ(readFile(s_root->filePath("browser.args")), programFolder().toUtf8() + "\nhttp://127.0.0.1:8080\n");
    ASSERT_TRUE(waitFor([&] { return QFile::exists(program("SNMP/Marlowin.args")); }, 30000));
    EXPECT_EQ(readFile(program("SNMP/Marlowin.args")), program("SNMP").toUtf8() + "\n");

    // Every enabled group's link, in group order, after its pings.
    EXPECT_TRUE(waitFor([&] { return output(service).contains("service started"); }, 30000));
    const QString log = output(service);
    const qsizetype g1 =
        log.indexOf("group 01 served by link control 0 at " + dongle1.address().toString() + " (answered a ping)");
    const qsizetype g3 =
        log.indexOf("group 03 served by link control 1 at " + dongle3.address().toString() + " (answered a ping)");
    const qsizetype g5 = log.indexOf("group 05 served by link control 2 at 10.255.255.1 (answered no ping");
    EXPECT_TRUE(g1 >= 0 && g3 > g1 && g5 > g3) << log.toStdString();

    // A second instance says so and changes nothing.
    insertRequest("R-while-running");
    const QByteArray tempIni = readFile(program("temp.ini"));
    start(second);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(output(second).contains("Voltmere manager is already opened.")) << output(second).toStdString();
    EXPECT_EQ(serviceStatus(), "1");
    EXPECT_EQ(db.value("SELECT count(*) FROM \"tb_Request\""), "1");
    EXPECT_EQ(readFile(program("temp.ini")), tempIni);

    // SIGTERM takes the shutdown.
    service.terminate();
    ASSERT_TRUE(service.waitForFinished(60000)) << output(service).toStdString();
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0) << output(service).toStdString();
    EXPECT_EQ(serviceStatus(), "0");
    EXPECT_EQ(db.value("SELECT count(*) FROM \"tb_Request\""), "0");
    EXPECT_TRUE(readFile(program("SNMP/SNMPSetting.ini")).contains("[Application]\r\nClose=1"));
}

TEST_F(InstalledProgram, WrongRolePasswordEndsWithAClearMessageAndChangesNothing)
{
    writeConfig("[PostgreSQL]\r\nRolePassword=Wr0ng-Secret\r\n");
    insertRequest("R-kept");
    start(service);
    ASSERT_TRUE(service.waitForFinished(120000));
    const QString log = output(service);
    EXPECT_EQ(service.exitCode(), 3) << log.toStdString();
    EXPECT_TRUE(log.contains("Cannot connect to the database \"db_KVR-01\"")) << log.toStdString();
    EXPECT_TRUE(log.contains("port " + dbtest::port())) << log.toStdString();
    EXPECT_FALSE(log.contains("Wr0ng-Secret"));
    EXPECT_EQ(serviceStatus(), "0");
    EXPECT_EQ(db.value("SELECT count(*) FROM \"tb_Request\""), "1");
    EXPECT_FALSE(QFile::exists(program("temp.ini")));
    EXPECT_FALSE(QFile::exists(program("SNMP/SNMPSetting.ini")));
}

TEST_F(InstalledProgram, WithoutSetupItSaysSoAndEnds)
{
    insertRequest("R-kept");
    start(service);
    ASSERT_TRUE(service.waitForFinished(120000));
    EXPECT_EQ(service.exitCode(), 2);
    EXPECT_TRUE(output(service).contains("The set-up has not been run")) << output(service).toStdString();
    EXPECT_EQ(db.value("SELECT count(*) FROM \"tb_Request\""), "1");
    EXPECT_FALSE(QFile::exists(program("temp.ini")));
}
