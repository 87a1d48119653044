// The agent's control file, INI and debug-log routines and its datagram
// ring, on files in a scratch folder.

#include "snmp_agent/AgentControlFile.h"
#include "snmp_agent/DatagramRing.h"
#include "snmp_agent/mRWINI.h"
#include "snmp_agent/mSNMPDBConnect.h"
#include "tests/support/TempFolderTest.h"

#include <QFile>

using namespace marlowin;

namespace {

// Runs the agent's file routines on small files in a scratch folder and its datagram ring in
// memory, with no socket and no database. A settings test writes a control file, lets
// readStartSettings or LoadAgentSettings fill an AgentSettings, and compares the fields as well as
// the keys written back to the file. Much of it pins down what happens to empty, missing and
// malformed values, which are treated differently from one another. An AgentSettings keeps its old
// values where a load does not apply new ones, so the order of loads in a test matters.
class AgentSettingsTest : public TempFolderTest {
protected:
    AgentSettings settings = AgentSettings::forProgramFolder(dir.path());

    void control(const QByteArray &content) { put(QStringLiteral("SNMPSetting.ini"), content); }
    // Reads the key from the file again, so it shows what the code wrote there, not what the
    // settings object holds.
    QString application(const char *key) const
    {
        return ReadINI(QStringLiteral("Application"), QString::fromLatin1(key), settings.settingPath);
    }
};

// Close and Status start with values that loading must reset. DatabaseName and UserPassword are
// present but empty, so their defaults must step in, while UserName, Host and Port must be kept.
const QByteArray FullSettings = "[Application]\r\nEnableTest=1\r\nClose=1\r\nStatus=7\r\n"
                                "[Settings]\r\nCommunity=sec ret\r\nPort=16161\r\nVersion=101000\r\n"
                                "Request=011000\r\nSWVersion=100000\r\nSWRequest=010001\r\nSWCommunity=1\r\n"
                                "SWPort=0\r\nMIB=my.mib\r\n[Mode]\r\nMode=Voltmere\r\n"
                                "[Voltmere_DBConnect]\r\nDatabaseName=\r\nUserName=elw-40\r\nUserPassword=\r\n"
                                "Host=db.example\r\nPort=6000\r\n";

} // namespace

TEST_F(AgentSettingsTest, IniReadsEmptyAndMissingAndLongValues)
{
    put(QStringLiteral("a.ini"), "[S]\r\nempty=\r\nlong=" + QByteArray(1200, 'v') + "\r\n");
    const QString file = path(QStringLiteral("a.ini"));
    EXPECT_EQ(ReadINI(QStringLiteral("S"), QStringLiteral("empty"), file), QString());
    // The default of "0" is for a missing key, section or file. A key that is there but empty
    // stays empty.
    EXPECT_EQ(ReadINIDefault0(QStringLiteral("S"), QStringLiteral("empty"), file), QString());
    EXPECT_EQ(ReadINI(QStringLiteral("S"), QStringLiteral("missing"), file), QString());
    EXPECT_EQ(ReadINIDefault0(QStringLiteral("S"), QStringLiteral("missing"), file), QStringLiteral("0"));
    EXPECT_EQ(ReadINIDefault0(QStringLiteral("S"), QStringLiteral("x"), path(QStringLiteral("none.ini"))),
              QStringLiteral("0"));
    // Without a size the reader returns at most 999 characters, so 1200 are cut to 999. A given
    // size counts one place that is not returned: 10 yields 9 characters.
    EXPECT_EQ(ReadINI(QStringLiteral("S"), QStringLiteral("long"), file), QString(999, QLatin1Char('v')));
    EXPECT_EQ(ReadINI(QStringLiteral("S"), QStringLiteral("long"), file, 10), QString(9, QLatin1Char('v')));

    // Section T does not exist yet and is created by the write; a nonzero result means success.
    // The read below finds it as t and K, so section and key names ignore case.
    EXPECT_NE(WriteINI(QStringLiteral("T"), QStringLiteral("k"), QStringLiteral("v"), file), 0);
    EXPECT_EQ(ReadINI(QStringLiteral("t"), QStringLiteral("K"), file), QStringLiteral("v"));
    DeleteINISection(QStringLiteral("s"), file);
    // This key gave an empty text above. The "0" now shows that the whole section went, although
    // it was named in lower case.
    EXPECT_EQ(ReadINIDefault0(QStringLiteral("S"), QStringLiteral("empty"), file), QStringLiteral("0"));
    // Deleting from a file that does not exist must not create it.
    DeleteINISection(QStringLiteral("S"), path(QStringLiteral("none.ini")));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("none.ini"))));
}

TEST(DebugLog, LinesAsTheLogWritesThem)
{
    const QDateTime when(QDate(2012, 2, 17), QTime(14, 5, 9));
    // The running number is padded to four digits and simply grows beyond that, as 12345 shows.
    EXPECT_EQ(debugLogKey(when, 1), QStringLiteral("2012-Feb-17 14:05:09  0001"));
    EXPECT_EQ(debugLogKey(when, 7), QStringLiteral("2012-Feb-17 14:05:09  0007"));
    EXPECT_EQ(debugLogKey(when, 12345), QStringLiteral("2012-Feb-17 14:05:09  12345"));

    // The checkpoint is written with one decimal and a bracket and padded to 8 columns, and the
    // procedure to 20. So "1.1)" gets four blanks and "Load" sixteen. "12345.1)" already fills its
    // 8 columns and gets a single blank, as the next field must stay separate; 12345.125 loses its
    // further decimals.
    const struct {
        const char *procedure;
        double checkpoint;
        const char *object;
        const char *value;
    } cases[] = {
        {"Load", 1.1, "FormMarlowin", "1.1)    Load                FormMarlowin"},
        {"Unload", 1.2, "FormMarlowin", "1.2)    Unload              FormMarlowin"},
        {"Load", 2.1, "FormSNMPManager", "2.1)    Load                FormSNMPManager"},
        // Procedure texts of 20 characters and more keep a blank before the
        // object; a long checkpoint text has no blanks to give.
        {"SckMarlowin_ConnectionRequest", 3.1, "FormMarlowin", "3.1)    SckMarlowin_ConnectionRequest FormMarlowin"},
        {"SckMarlowin_SendComp", 3.1, "F", "3.1)    SckMarlowin_SendComp F"},
        {"Load", 12345.125, "F", "12345.1) Load                F"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(debugLogValue(QString::fromLatin1(c.object), QString::fromLatin1(c.procedure), c.checkpoint),
                  QString::fromLatin1(c.value));
}

TEST_F(AgentSettingsTest, DebugLogFileKeepsEveryLine)
{
    const QDateTime when(QDate(2012, 2, 17), QTime(14, 5, 9));
    // Both lines carry the same second. The number in the key keeps them apart; with equal keys
    // the second write would replace the first.
    WriteDebugLog(settings.debugLogPath, when, 1, QStringLiteral("FormMarlowin"), QStringLiteral("Load"), 1.1);
    WriteDebugLog(settings.debugLogPath, when, 2, QStringLiteral("FormMarlowin"), QStringLiteral("Unload"), 1.2);
    EXPECT_EQ(contentOf(QStringLiteral("Debug.ini")),
              "[DEBUG]\r\n2012-Feb-17 14:05:09  0001=1.1)    Load                FormMarlowin\r\n"
              "2012-Feb-17 14:05:09  0002=1.2)    Unload              FormMarlowin\r\n");

    // The log is emptied at start when the switch is on, kept when it is off.
    control("[DEBUG]\r\nLogDebugFlag=0\r\n");
    readStartSettings(settings);
    EXPECT_FALSE(settings.DebugLogOn);
    EXPECT_TRUE(contentOf(QStringLiteral("Debug.ini")).contains("0002"));
    // Any flag value such as 2 that is not 0 has to count as on here, and the section is found in
    // spite of its different case.
    control("[Debug]\r\nLogDebugFlag=2\r\n");
    readStartSettings(settings);
    EXPECT_TRUE(settings.DebugLogOn);
    EXPECT_FALSE(contentOf(QStringLiteral("Debug.ini")).contains("0001"));
}

TEST_F(AgentSettingsTest, StartSettingsWithMissingAndOddValues)
{
    // ResTimeout falls back to 1000 when it is missing, zero, negative, not a number or, like
    // 70000, too large for a qint16, whose maximum is 32767. Blanks around a number are accepted,
    // so " 40 " gives 40. IODebugShow is set by 1 alone: 2 and "yes" give 0.
    const struct {
        const char *file;
        qint16 resTimeout;
        qint16 ioDebugShow;
        qint16 showInSysTray;
    } cases[] = {
        {"", 1000, 0, 0},
        {"[Application]\r\nResTimeout=250\r\nShowInSysTray=1\r\n[DEBUG]\r\nIODebugShow=1\r\n", 250, 1, 1},
        {"[Application]\r\nResTimeout=0\r\n[DEBUG]\r\nIODebugShow=2\r\n", 1000, 0, 0},
        {"[Application]\r\nResTimeout=-5\r\n", 1000, 0, 0},
        {"[Application]\r\nResTimeout=fast\r\n[DEBUG]\r\nIODebugShow=yes\r\n", 1000, 0, 0},
        {"[Application]\r\nResTimeout=70000\r\n", 1000, 0, 0},
        {"[Application]\r\nResTimeout= 40 \r\n", 40, 0, 0},
    };
    for (const auto &c : cases) {
        control(c.file);
        // A new object for each case, so that a value from the case before cannot pass for a
        // default.
        AgentSettings s = AgentSettings::forProgramFolder(dir.path());
        readStartSettings(s);
        EXPECT_EQ(s.ResTimeout, c.resTimeout) << c.file;
        EXPECT_EQ(s.IODebugShow, c.ioDebugShow) << c.file;
        EXPECT_EQ(s.ShowInSysTray, c.showInSysTray) << c.file;
    }
}

TEST_F(AgentSettingsTest, LoadAgentSettingsFromAFullFile)
{
    control(FullSettings);
    // The address passed in is not stored under Settings but written to the file as ServerIP,
    // which is checked below.
    LoadAgentSettings(settings, QStringLiteral("192.0.2.7"));
    EXPECT_EQ(settings.AgentMode, QStringLiteral("Voltmere"));
    EXPECT_EQ(settings.EnableTest, 1);
    EXPECT_EQ(settings.AgentCommunity, QStringLiteral("sec ret"));
    EXPECT_EQ(settings.AgentPort, QStringLiteral("16161"));
    // Each of the six characters sets one flag in order, so 101000 sets the first and third. The
    // arrays have a seventh element that the text does not reach; it stays false.
    EXPECT_EQ(settings.VersionFlags, (VersionTypeFlags{true, false, true, false, false, false, false}));
    EXPECT_EQ(settings.RequestFlags, (RequestTypeFlags{false, true, true, false, false, false, false}));
    // The SW keys decide which boxes are enabled, apart from the flags themselves:
    // SWVersion=100000 enables box 0 only, while version flag 2 is set with its box disabled.
    // SWRequest=010001 enables box 5.
    EXPECT_TRUE(settings.versionBoxEnabled[0]);
    EXPECT_FALSE(settings.versionBoxEnabled[2]);
    EXPECT_TRUE(settings.requestBoxEnabled[5]);
    EXPECT_TRUE(settings.communityBoxEnabled);
    EXPECT_FALSE(settings.portBoxEnabled);
    EXPECT_EQ(settings.MIBPath, dir.path() + QStringLiteral("/MIB/my.mib"));
    // Loading resets both keys in the file, from 1 and 7, so an old Close request does not end the
    // agent that has just started.
    EXPECT_EQ(application("Close"), QStringLiteral("0"));
    EXPECT_EQ(application("Status"), QStringLiteral("0"));
    EXPECT_EQ(application("ServerIP"), QStringLiteral("192.0.2.7"));

    // The Voltmere mode takes its values from the section Voltmere_DBConnect. The empty database
    // name gets the default, while the given user name is kept.
    const AgentDBSettings &db = settings.agentDBSettings;
    EXPECT_EQ(db.dbMode, QStringLiteral("PostgreSQL"));
    EXPECT_EQ(db.databaseName, QStringLiteral("db_KVR-01"));
    EXPECT_EQ(db.userName, QStringLiteral("elw-40"));
    // The installation's role password, not a second built-in one.
    EXPECT_EQ(db.userPassword, QStringLiteral("tqz-47"));
    EXPECT_EQ(db.connectionString,
              QStringLiteral("Driver={PostgreSQL UNICODE};Server=db.example;Port=6000;Database=db_KVR-01;Uid=elw-40;"
                             "Pwd={tqz-47};"));
}

TEST_F(AgentSettingsTest, LoadAgentSettingsWithMissingAndOddValues)
{
    // A missing file: community and port "0", no mode, MIB name "0".
    LoadAgentSettings(settings, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(settings.AgentCommunity, QStringLiteral("0"));
    EXPECT_EQ(settings.AgentPort, QStringLiteral("0"));
    EXPECT_EQ(settings.AgentMode, QStringLiteral("0"));
    EXPECT_EQ(settings.MIBPath, dir.path() + QStringLiteral("/MIB/0"));
    // Without a known mode no connection string is built at all.
    EXPECT_TRUE(settings.agentDBSettings.connectionString.isEmpty());
    EXPECT_EQ(settings.RequestFlags, RequestTypeFlags{});

    // Flags apply only when all four flag keys have six characters.
    control(FullSettings);
    // Loaded first to have flags in place, so that the next load can show whether they are kept or
    // overwritten.
    LoadAgentSettings(settings, QStringLiteral("127.0.0.1"));
    // Version has five characters, so none of the four flag texts is applied, not even the
    // well-formed Request=111111. Community and port do not depend on that and still change.
    control("[Settings]\r\nVersion=10100\r\nRequest=111111\r\nSWVersion=111111\r\nSWRequest=111111\r\n"
            "Community=c2\r\nPort=99\r\nMIB=\r\n");
    LoadAgentSettings(settings, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(settings.RequestFlags, (RequestTypeFlags{false, true, true, false, false, false, false}));
    EXPECT_EQ(settings.AgentCommunity, QStringLiteral("c2"));
    EXPECT_EQ(settings.AgentPort, QStringLiteral("99"));
    // An empty MIB key selects the default name, whereas a missing one gave "0" above.
    EXPECT_EQ(settings.MIBPath, dir.path() + QStringLiteral("/MIB/QVN-MIB2011"));

    // Characters other than "1" clear a flag.
    control("[Settings]\r\nVersion=1x1 01\r\nRequest=0y1111\r\nSWVersion=111111\r\nSWRequest=111111\r\n");
    LoadAgentSettings(settings, QStringLiteral("127.0.0.1"));
    // Read by position, "1x1 01" is on, off, on, off, off, on: the x and the blank both count as
    // off. The blank also counts towards the length of six, so the text is accepted.
    EXPECT_EQ(settings.VersionFlags, (VersionTypeFlags{true, false, true, false, false, true, false}));
    EXPECT_EQ(settings.RequestFlags, (RequestTypeFlags{false, false, true, true, true, true, false}));
}

TEST_F(AgentSettingsTest, ConnectionTemplateAndServerDefaults)
{
    // The environment supplies host and port only where the section has none: the port 6000 in the
    // file wins over 5999, and the missing host becomes 127.9.9.9.
    qputenv("CORVANTIS_DB_HOST", "127.9.9.9");
    qputenv("CORVANTIS_DB_PORT", "5999");
    control("[Mode]\r\nMode=Voltmere\r\n[Voltmere_DBConnect]\r\nPort=6000\r\n"
            "ConnectionString=Driver=x;Server=[Host];Port=[Port];Uid=[UserName];Db=[DatabaseName]\r\n");
    LoadAgentSettings(settings, QStringLiteral("127.0.0.1"));
    // The bracketed names in the template are replaced by the settled values, defaults included,
    // so the user and database absent from the file appear here too.
    EXPECT_EQ(settings.agentDBSettings.connectionString,
              QStringLiteral("Driver=x;Server=127.9.9.9;Port=6000;Uid=postgres;Db=db_KVR-01"));
    control("[Mode]\r\nMode=Voltmere\r\n");
    LoadAgentSettings(settings, QStringLiteral("127.0.0.1"));
    // With neither template nor port in the file, the built-in string is used and both server
    // values come from the environment.
    EXPECT_TRUE(settings.agentDBSettings.connectionString.contains(QStringLiteral("Server=127.9.9.9;Port=5999;")));
    // Environment variables belong to the whole process and would otherwise change the defaults in
    // later tests.
    qunsetenv("CORVANTIS_DB_HOST");
    qunsetenv("CORVANTIS_DB_PORT");
}

TEST_F(AgentSettingsTest, QuorvaneReadsDBConnect)
{
    // The depth matters: DBConnect.ini is looked for in Data beside Services, two levels above the
    // agent's folder. The fixture's own settings point at the scratch folder itself, so this test
    // makes a second object.
    const QString folder = dir.path() + QStringLiteral("/App/Services/SNMP");
    QDir().mkpath(folder);
    QDir().mkpath(dir.path() + QStringLiteral("/App/Data"));
    put(QStringLiteral("App/Services/SNMP/SNMPSetting.ini"), "[Mode]\r\nMode=Quorvane\r\n");
    put(QStringLiteral("App/Data/DBConnect.ini"),
        "[DB]\r\nHost=h\r\nDatabaseName=d\r\nUserName=u\r\n"
        "UserPassword=p\r\nConnectionString=DSN=q\r\n");
    AgentSettings s = AgentSettings::forProgramFolder(folder);
    LoadAgentSettings(s, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(s.dbConnectPath, dir.path() + QStringLiteral("/App/Data/DBConnect.ini"));
    EXPECT_EQ(s.agentDBSettings.dbMode, QStringLiteral("PostgreSQL"));
    // The connection string has no bracketed names, so it is taken over as it stands and the other
    // four values do not show in it.
    EXPECT_EQ(s.agentDBSettings.connectionString, QStringLiteral("DSN=q"));
    EXPECT_EQ(ReadFromDBConnect(s, QStringLiteral("PostgreSQL")), QStringLiteral("CFH"));
}

TEST(AgentPaths, FileNamesAndShortenedMibPath)
{
    EXPECT_EQ(FileNameOfPath(QStringLiteral("/opt/x/SNMP/MIB/QVN-MIB2011")), QStringLiteral("QVN-MIB2011"));
    // Both kinds of separator are recognised, and a path ending in one has an empty file name.
    EXPECT_EQ(FileNameOfPath(QStringLiteral("C:\\a\\QVN-MIB2011")), QStringLiteral("QVN-MIB2011"));
    EXPECT_EQ(FileNameOfPath(QStringLiteral("QVN-MIB2011")), QStringLiteral("QVN-MIB2011"));
    EXPECT_EQ(FileNameOfPath(QStringLiteral("/a/")), QString());
    EXPECT_EQ(FileNameOfPath(QString()), QString());

    // One slash, 87 letters and the 12 characters of "/QVN-MIB2011" make 100.
    const QString path100 = QStringLiteral("/") + QString(87, QLatin1Char('p')) + QStringLiteral("/QVN-MIB2011");
    ASSERT_EQ(path100.size(), 100);
    const QString shown = shortenedMIBPath(path100);
    // A long path is cut to 80 characters with the file name kept whole: the first 65, then three
    // dots, a backslash and the 11 of the name.
    EXPECT_EQ(shown, path100.left(65) + QStringLiteral("...\\QVN-MIB2011"));
    EXPECT_EQ(shown.size(), 80);
    EXPECT_EQ(shortenedMIBPath(QStringLiteral("/short")), QStringLiteral("/short"));
    // Here the name alone is longer than 80, so it cannot be kept whole, yet the result must still
    // be 80 long.
    EXPECT_EQ(shortenedMIBPath(QStringLiteral("/") + QString(100, QLatin1Char('n'))).size(), 80);
}

TEST(DatagramRing, SlotsQueueAndFullRing)
{
    DatagramRing ring;
    const QHostAddress from(QStringLiteral("127.0.0.1"));
    // The index moves on before storing, so the first datagram goes to slot 1 and slot 0 is
    // reached only after slot 99.
    EXPECT_EQ(ring.store("a", from, 1), 1);
    EXPECT_EQ(ring.takeFirst(), 1);
    // Fills slots 2 to 99, which makes 98 waiting datagrams, as slot 1 has been taken already.
    for (int i = 2; i <= 99; ++i)
        ring.store("b", from, quint16(i));
    EXPECT_EQ(ring.ringIndex(), 99);
    EXPECT_EQ(ring.store("c", from, 100), 0) << "the 100th datagram goes to slot 0";
    // The 98 from the loop and the one in slot 0. The next store goes to the free slot 1 and fills
    // the ring with 100.
    EXPECT_EQ(ring.queuedCount(), 99);
    EXPECT_EQ(ring.store("d", from, 101), 1);
    // Every slot holds a waiting datagram: the next is dropped, none is lost.
    EXPECT_FALSE(ring.store("e", from, 102));
    // Slot 2 holds the oldest waiting datagram, since slots 0 and 1 were filled again later: the
    // order is that of arrival, not of slot numbers.
    EXPECT_EQ(ring.takeFirst(), 2);
    // Taking a datagram only removes it from the queue; its slot can still be read until a later
    // store reuses it, as the next one does.
    EXPECT_EQ(ring.slot(2).senderPort, 2);
    EXPECT_EQ(ring.store("f", from, 103), 2);
    ring.clearQueue();
    EXPECT_FALSE(ring.hasQueued());
    EXPECT_EQ(ring.store("g", from, 104), 3) << "the ring index goes on after the queue is emptied";
    EXPECT_EQ(ring.slot(3).bytes, QByteArray("g"));
}
