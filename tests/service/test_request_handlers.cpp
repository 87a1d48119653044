// The device and group link request handlers against a scratch database and
// link controls: unstarted links record what is queued, simulated dongles on
// loopback answer where the test needs a dongle.

#include "tests/service/ServiceLinkRig.h"
#include "device_link/DongleItems.h"
#include "service/Contained.h"
#include "service/RequestCodes.h"
#include "service/RequestHandlers_Device.h"
#include "service/RequestHandlers_GroupLink.h"
#include "service/ServiceLogging.h"
#include "tests/support/LoggedWarnings.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitFor.h"
#include "platform/TextFormats.h"

#include <gtest/gtest.h>

#include <map>

using namespace corvantis;
using corvantis::testsupport::waitFor;

namespace {

const QChar RS(30), US(31), FS(28);

class RequestHandlersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DATABASE();
        rig = std::make_unique<ServiceLinkRig>();
        ASSERT_TRUE(rig->ok()) << rig->error().toStdString();
        rig->ado.toGETConnection();
    }

    // A dongle on this process's loopback address n whose own password is
    // "pw", with a PDU at level 1, once the service counts as started; null
    // when it could not bind its ports.
    std::unique_ptr<DongleSimulator> startedDongle(int n)
    {
        auto sim = std::make_unique<DongleSimulator>(testLoopbackAddress(n));
        sim->settings().password = QStringLiteral("pw");
        sim->setPDULevels({1});
        if (!sim->start())
            return nullptr;
        ServiceStarted = true;
        return sim;
    }

    // Group 01 is enabled and served by control 3, which is never started:
    // its request queue records what the handlers queue.
    void enableGroup1()
    {
        ConnectionTable[0].Mode = QStringLiteral("1");
        ConnectionTable[0].LinkControl = 3;
    }

    // The queued items with each token replaced by "T", and whether every
    // token has its own tb_Process row with the group key.
    QStringList queued(int control = 3)
    {
        QStringList items;
        for (const QString &item : rig->links[control]->requestQueue()) {
            const QString id = item.section(RS, 0, 0);
            const QString token = id.section(US, 0, 0);
            const auto row =
                rig->row(QStringLiteral("SELECT \"Value\" FROM \"tb_Process\" WHERE \"Idx\" = ?"), {token});
            EXPECT_EQ(row, QStringList{QStringLiteral("01")}) << token.toStdString();
            items << QStringLiteral("T") + item.mid(token.size());
        }
        EXPECT_EQ(processRows(), items.size());
        return items;
    }

    // Outlet 3 at level 1 of the group at `group`, whose name the database
    // keeps, with its rows stored (the row's name is the new-row default).
    OutletRecord &databaseOutlet(int group)
    {
        ConnectionTable[std::size_t(group)].PDUGroup = platform::twoDigits(group + 1);
        PDURecord &pdu = IPDongleTable[std::size_t(group)].PDUs[0];
        pdu.DeviceLevel = QStringLiteral("01");
        rig->ado.toSETPDU(qint16(group), 0, {QStringLiteral("DeviceLevel")}, 1);
        OutletRecord &outlet = pdu.Outlets[2];
        outlet.OutletID = QStringLiteral("03");
        outlet.OutletControl = QStringLiteral("0");
        rig->ado.toSETOutlet(qint16(group), 0, 2, {QStringLiteral("OutletName")}, 1);
        return outlet;
    }

    int processRows() { return rig->row(QStringLiteral("SELECT COUNT(*) FROM \"tb_Process\"")).value(0).toInt(); }

    std::unique_ptr<ServiceLinkRig> rig;
};

QString item(const QString &id, const QString &rest) { return QStringLiteral("T") + id + RS + rest; }

struct DeviceCase {
    const char *what;
    const char *code;
    QStringList fields;
    QStringList expected; // items with the token as "T"
};

TEST_F(RequestHandlersTest, DeviceCommandsQueueTheirItemsOnlyForGoodFieldsOfAnEnabledGroup)
{
    const QString logged = US + QStringLiteral("webuser");
    const std::vector<DeviceCase> cases = {
        {"alarm current", "0x002", {"1", "3", "1", "160"}, {item(logged + US + "1", "0x11P0201160")}},
        {"PDU name", "0x004", {"1", "2", "Rack A"}, {item(logged, "0x06P0100Rack A")}},
        {"PDU location", "0x005", {"01", "16", "Room 2"}, {item(logged, "0x09P15--Room 2")}},
        {"switch", "0x008", {"1", "1", "5", "1"}, {item(logged + US + "1", "0x08P00041")}},
        {"last outlet", "0x008", {"1", "1", "24", "0"}, {item(logged + US + "0", "0x08P00230")}},
        {"temperature alarm", "0x047", {"1", "1", "35"}, {item(logged, "0x24T000035")}},
        {"humidity alarm", "0x048", {"1", "2", "60"}, {item(logged, "0x24T010160")}},
        {"group 16", "0x008", {"16", "1", "5", "1"}, {}},
        {"group 0", "0x004", {"0", "1", "n"}, {}},
        {"level 17", "0x008", {"1", "17", "5", "1"}, {}},
        {"level not a number", "0x004", {"1", "1a", "n"}, {}},
        {"signed level", "0x005", {"1", "+1", "n"}, {}},
        {"outlet 25", "0x008", {"1", "1", "25", "1"}, {}},
        {"empty outlet", "0x008", {"1", "1", "", "1"}, {}},
        {"circuit 2", "0x002", {"1", "1", "2", "160"}, {}},
        {"disabled group", "0x008", {"2", "1", "5", "1"}, {}},
        {"disabled group status read", "0x001", {"2"}, {}},
    };
    const RequestCode *const none = nullptr;
    for (const DeviceCase &c : cases) {
        SCOPED_TRACE(c.what);
        enableGroup1();
        const RequestCode *code = findRequestCode(requestCodes(), QString::fromLatin1(c.code));
        ASSERT_NE(code, none);
        ASSERT_NE(code->handler, nullptr);
        code->handler(rig->context, requestCall(QLatin1String(c.code), c.fields));
        EXPECT_EQ(queued(), c.expected);
        // Next case from an empty queue and table.
        rig->links[3]->toStopIPDongle();
        rig->links[3]->toStartIPDongle(QStringLiteral("127.0.0.1"), 1, QString(), true);
        rig->links[3]->toStopIPDongle();
        rig->ado.runStatement(QStringLiteral("DELETE FROM \"tb_Process\""));
    }
}

TEST_F(RequestHandlersTest, StatusReadQueuesSixteenReadsWithTheSensorWordOnlyWhereTheSensorIsOn)
{
    enableGroup1();
    IPDongleTable[0].PDUs[0].TempEnable = QStringLiteral("1");
    IPDongleTable[0].PDUs[0].HumidityStatus = QStringLiteral("0");
    IPDongleTable[0].PDUs[1].TempEnable = QStringLiteral("1");
    IPDongleTable[0].PDUs[1].HumidityStatus = QStringLiteral("1");
    P0x001(rig->context, requestCall(QStringLiteral("0x001"), {QStringLiteral("1")}));
    const QStringList items = queued();
    ASSERT_EQ(items.size(), 16);
    EXPECT_EQ(items[0], item({}, QStringLiteral("0x22P00---")));
    EXPECT_EQ(items[1], item({}, QStringLiteral("0x23T01---")));
    EXPECT_EQ(items[15], item({}, QStringLiteral("0x22P15---")));
}

TEST_F(RequestHandlersTest, ResetQueuesTheRecipeSilentlyAndLeavesACircuitOfAnUnknownRatingAlone)
{
    enableGroup1();
    PDURecord &pdu = IPDongleTable[0].PDUs[0];
    pdu.CircuitAStatus = QStringLiteral("1");
    pdu.CircuitAMax = QStringLiteral("320"); // no default of its own
    pdu.CircuitBStatus = QStringLiteral("1");
    pdu.CircuitBMax = QStringLiteral("160");
    pdu.TotalOutletNum = QStringLiteral("3");
    pdu.Outlets[0].OutletControl = QStringLiteral("1");
    pdu.Outlets[1].OutletControl = QStringLiteral("1");
    pdu.Outlets[2].OutletControl = QStringLiteral("0");
    pdu.Outlets[2].OutletName = QStringLiteral("old");
    P0x007(rig->context, requestCall(QStringLiteral("0x007"), {QStringLiteral("1"), QStringLiteral("1")}));
    const QString silent = US + QString(QChar(29));
    EXPECT_EQ(queued(),
              (QStringList{item(silent, QStringLiteral("0x06P0000PDU_name")),
                           item(silent, QStringLiteral("0x09P00--New_location")),
                           item(silent, QStringLiteral("0x11P0001130")),
                           item(silent, QStringLiteral("0x10P0000DeviceName_01")),
                           item(silent, QStringLiteral("0x10P0001DeviceName_02"))}));
    EXPECT_EQ(pdu.Outlets[2].OutletName, QStringLiteral("DeviceName_03"));
    // No event rows for a reset.
    EXPECT_TRUE(rig->groupLogDescriptions(0).isEmpty());

    // An outlet count that is no number names no outlets.
    EXPECT_EQ(toResetRecipe(PDURecord{}).commands.size(), 2);
    PDURecord odd;
    odd.TotalOutletNum = QStringLiteral("99");
    EXPECT_EQ(toResetRecipe(odd).commands.size(), 2);
}

TEST_F(RequestHandlersTest, OutletNameOfTheDatabaseIsStoredAndLoggedOnceEvenForADisabledGroup)
{
    // Group 02 is disabled; its outlet 3 at level 1 keeps its name in the
    // database only.
    OutletRecord &outlet = databaseOutlet(1);
    outlet.OutletName = QStringLiteral("old");

    const RequestCall rename = requestCall(QStringLiteral("0x006"), {"2", "1", "3", "Printer"});
    P0x006(rig->context, rename);
    EXPECT_EQ(outlet.OutletName, QStringLiteral("Printer"));
    EXPECT_EQ(rig->row(QStringLiteral("SELECT \"OutletName\" FROM \"tb_Outlet\" WHERE \"PDUGroup\" = '02' AND "
                                      "\"OutletID\" = '03'")),
              QStringList{QStringLiteral("Printer")});
    EXPECT_EQ(rig->groupLogDescriptions(1).size(), 1);
    // The same name again writes nothing.
    P0x006(rig->context, rename);
    EXPECT_EQ(rig->groupLogDescriptions(1).size(), 1);
    // A bad outlet changes nothing.
    P0x006(rig->context, requestCall(QStringLiteral("0x006"), {"2", "1", "x", "Other"}));
    EXPECT_EQ(outlet.OutletName, QStringLiteral("Printer"));
    EXPECT_EQ(processRows(), 0);
}

// An outlet name is checked whole before memory, row or frame: one the
// database keeps fits its column on one line of Latin-1, one the device
// keeps is printable ASCII. A refused name, sent again, is refused again.
TEST_F(RequestHandlersTest, AnUnfitOutletNameChangesNothing)
{
    enableGroup1();
    OutletRecord &kept = databaseOutlet(0);
    const QString original = kept.OutletName;
    OutletRecord &switched = IPDongleTable[0].PDUs[0].Outlets[3];
    switched.OutletControl = QStringLiteral("1");
    switched.OutletName = QStringLiteral("dev");
    const auto stored = [&] {
        return rig->row(QStringLiteral("SELECT \"OutletName\" FROM \"tb_Outlet\" WHERE \"PDUGroup\" = '01' AND "
                                       "\"OutletID\" = '03'"));
    };

    const QString euro(QChar(0x20AC));
    for (const QString &name : {QString(17, 'n'), QStringLiteral("a\nb"), QStringLiteral("a\rb"), "Rack " + euro}) {
        SCOPED_TRACE(name.toStdString());
        for (int repeat = 0; repeat < 2; ++repeat)
            P0x006(rig->context, requestCall(QStringLiteral("0x006"), {"1", "1", "3", name}));
        EXPECT_EQ(kept.OutletName, original);
        EXPECT_EQ(stored(), QStringList{original});
        EXPECT_TRUE(rig->groupLogDescriptions(0).isEmpty());
    }
    for (const QString &name : {QStringLiteral("a\x01b"), QStringLiteral("caf\u00e9"), QStringLiteral("a\x7f"),
                                QString(QChar(30)), QString(17, 'n') + QChar(0x85)}) {
        SCOPED_TRACE(name.toStdString());
        P0x006(rig->context, requestCall(QStringLiteral("0x006"), {"1", "1", "4", name}));
        EXPECT_TRUE(queued().isEmpty());
        EXPECT_EQ(switched.OutletName, QStringLiteral("dev"));
    }
    // Names that fit go through.
    P0x006(rig->context, requestCall(QStringLiteral("0x006"), {"1", "1", "3", QString(16, 'n')}));
    EXPECT_EQ(stored(), QStringList{QString(16, 'n')});
    EXPECT_EQ(kept.OutletName, QString(16, 'n'));
    P0x006(rig->context, requestCall(QStringLiteral("0x006"), {"1", "1", "4", QStringLiteral("Rack ~1")}));
    EXPECT_EQ(queued(), QStringList({item(US + QStringLiteral("webuser"), QStringLiteral("0x10P0003Rack ~1"))}));
    // A longer name the device keeps goes out too: the frame pads the name
    // to 16 characters and cuts a longer one there.
    const QString longName = QStringLiteral("Rack 4, outlet 4 (printer)");
    P0x006(rig->context, requestCall(QStringLiteral("0x006"), {"1", "1", "4", longName}));
    EXPECT_EQ(queued().value(1), item(US + QStringLiteral("webuser"), QStringLiteral("0x10P0003") + longName));
    EXPECT_EQ(switched.OutletName, QStringLiteral("dev"));
}

TEST_F(RequestHandlersTest, ConnectionSettingsKeepDigestsAndLogOnlyRealChanges)
{
    ConnectionRecord &rec = ConnectionTable[4];
    ASSERT_EQ(rec.PDUGroup, QStringLiteral("05"));
    const auto stored = [&](const char *column) {
        return rig
            ->row(QStringLiteral("SELECT \"%1\" FROM \"tb_Connection\" WHERE \"PDUGroup\" = '05'")
                      .arg(QLatin1String(column)))
            .value(0);
    };
    const auto systemRows = [&] {
        return rig->row(QStringLiteral("SELECT COUNT(*) FROM \"tb_SYSLog\"")).value(0).toInt();
    };
    const int before = systemRows();

    P0x012(rig->context, requestCall(QStringLiteral("0x012"), {"5", "2"}));
    EXPECT_EQ(stored("EnablePw"), QStringLiteral("2"));
    EXPECT_EQ(systemRows(), before); // no row for a value that is neither on nor off
    P0x012(rig->context, requestCall(QStringLiteral("0x012"), {"5", "1"}));
    EXPECT_EQ(systemRows(), before + 1);

    rec.CommandPw = toEncryptPassword(QStringLiteral("old"));
    P0x013(rig->context, requestCall(QStringLiteral("0x013"), {"5", "wrong", "new"}));
    EXPECT_EQ(rec.CommandPw, toEncryptPassword(QStringLiteral("old")));
    P0x013(rig->context, requestCall(QStringLiteral("0x013"), {"5", "old", "new"}));
    EXPECT_EQ(stored("CommandPw"), toEncryptPassword(QStringLiteral("new")));
    EXPECT_EQ(systemRows(), before + 2);

    // A disabled group stores a new dongle password as its digest, and the
    // same password again changes nothing.
    P0x011(rig->context, requestCall(QStringLiteral("0x011"), {"5", "secret"}));
    EXPECT_EQ(stored("IPDonglePw"), toEncryptPassword(QStringLiteral("secret")));
    EXPECT_EQ(rec.LiveState, QStringLiteral("-"));
    P0x011(rig->context, requestCall(QStringLiteral("0x011"), {"5", "secret"}));
    P0x010(rig->context, requestCall(QStringLiteral("0x010"), {"5", "10.0.0.9"}));
    EXPECT_EQ(stored("Par"), QStringLiteral("10.0.0.9"));
    EXPECT_EQ(systemRows(), before + 4);

    // Bad group numbers change nothing.
    for (const char *group : {"16", "0", "5x", ""})
        P0x010(rig->context, requestCall(QStringLiteral("0x010"), {QLatin1String(group), "10.0.0.1"}));
    EXPECT_EQ(systemRows(), before + 4);
}

// A change of a group's connection is checked whole before its log row, its
// record, its row or its link change: a value that its column cannot hold is
// refused with one line in the service's log, and the same request again is
// checked and refused again.
TEST_F(RequestHandlersTest, ConnectionChangesThatDoNotFitChangeNothing)
{
    ConnectionRecord &rec = ConnectionTable[4];
    ASSERT_EQ(rec.PDUGroup, QStringLiteral("05"));
    const auto record = [&] {
        return QStringList{rec.Mode, rec.Par, rec.IPDonglePw, rec.EnablePw, rec.ConnStatus, rec.LiveState};
    };
    const auto stored = [&] {
        return rig->row(QStringLiteral("SELECT \"Mode\", \"Par\", \"IPDonglePw\", \"EnablePw\", \"ConnStatus\" "
                                       "FROM \"tb_Connection\" WHERE \"PDUGroup\" = '05'"));
    };
    const auto systemRows = [&] {
        return rig->row(QStringLiteral("SELECT COUNT(*) FROM \"tb_SYSLog\"")).value(0).toInt();
    };
    const QString tooLong = QStringLiteral("192.168.100.1001");
    const struct {
        void (*handler)(ServiceContext &, const RequestCall &);
        const char *code;
        QStringList fields;
        const char *line;
    } cases[] = {
        {P0x010,
         "0x010",
         {"5", tooLong},
         "request \"R1\" code 0x010: tb_Connection.Par refused, 16 characters, the column holds 15; nothing changed"},
        {P0x010,
         "0x010",
         {"5", "10.0.0.1\x1b[2J"},
         "request \"R1\" code 0x010: tb_Connection.Par refused, it holds a control character; nothing changed"},
        {P0x009,
         "0x009",
         {"5", "1", tooLong, "pw"},
         "request \"R1\" code 0x009: tb_Connection.Par refused, 16 characters, the column holds 15; nothing changed"},
        {P0x012,
         "0x012",
         {"5", "11"},
         "request \"R1\" code 0x012: tb_Connection.EnablePw refused, 2 characters, the column holds 1; nothing "
         "changed"},
    };
    const QStringList recordBefore = record();
    const QStringList storedBefore = stored();
    const int rowsBefore = systemRows();
    const qsizetype freeBefore = rig->cycle.lst_IPDongleDead().size();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        for (int repeat = 0; repeat < 2; ++repeat) {
            LoggedWarnings warnings;
            EXPECT_NO_THROW(c.handler(rig->context, requestCall(QLatin1String(c.code), c.fields)));
            EXPECT_EQ(warnings.lines, QStringList{QLatin1String(c.line)});
            EXPECT_EQ(record(), recordBefore);
            EXPECT_EQ(stored(), storedBefore);
            EXPECT_EQ(systemRows(), rowsBefore);
            EXPECT_EQ(rig->cycle.lst_IPDongleDead().size(), freeBefore);
        }
    }
    // The switch keeps any value of one character, as the front end sends it.
    P0x012(rig->context, requestCall(QStringLiteral("0x012"), {"5", "x"}));
    EXPECT_EQ(rec.EnablePw, QStringLiteral("x"));
    P0x010(rig->context, requestCall(QStringLiteral("0x010"), {"5", "192.168.100.100"}));
    EXPECT_EQ(stored().value(1), QStringLiteral("192.168.100.100"));
}

// The dongle settings of one request are checked whole before the link is
// asked for a write, so a refused request leaves the link as it was and
// reaches it not at all: its own refusal would log a line too.
TEST_F(RequestHandlersTest, DongleSettingsThatCannotBeWrittenChangeNothing)
{
    enableGroup1();
    uctlIPDongle &link = *rig->links[3];
    const auto pair = [](const char *name, const QString &value) { return QLatin1String(name) + FS + value; };
    const auto settings = [&] {
        return QStringList{link.IPDongleDeviceName(), link.IPDongleLocation(), link.IPDongleIPaddress(),
                           link.IPDongleSubnet(), link.IPDongleGateway()};
    };
    const QStringList before = settings();
    const struct {
        const char *name;
        QString value;
        const char *line;
    } cases[] = {
        {"IPaddress", "10.0.0.300",
         "request \"R1\" code 0x016: dongle setting \"IPaddress\" refused, it is no dotted IPv4 address; nothing "
         "changed"},
        {"Subnet", "255.255.255",
         "request \"R1\" code 0x016: dongle setting \"Subnet\" refused, it is no dotted IPv4 address; nothing "
         "changed"},
        {"Gateway", "gw",
         "request \"R1\" code 0x016: dongle setting \"Gateway\" refused, it is no dotted IPv4 address; nothing "
         "changed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int repeat = 0; repeat < 2; ++repeat) {
            LoggedWarnings warnings;
            P0x016(rig->context,
                   requestCall(QStringLiteral("0x016"),
                               {"1", pair("Name", "New"), pair("Location", "Hall C"), pair(c.name, c.value), "last"}));
            EXPECT_EQ(warnings.lines, QStringList{QLatin1String(c.line)});
            EXPECT_EQ(settings(), before);
        }
    }
}

TEST_F(RequestHandlersTest, EnablingAGroupStartsItsLinkAndDisablingFreesIt)
{
    auto dongle = startedDongle(40);
    ASSERT_TRUE(dongle);
    DongleSimulator &sim = *dongle;
    const int before = int(rig->cycle.lst_IPDongleDead().size());

    // Mode 1 for a group that is already enabled, or anything else, does nothing.
    P0x009(rig->context, requestCall(QStringLiteral("0x009"), {"6", "3", "x", "pw"}));
    EXPECT_EQ(ConnectionTable[5].Mode, QStringLiteral("0"));

    P0x009(rig->context, requestCall(QStringLiteral("0x009"), {"6", "1", sim.address().toString(), "pw"}));
    EXPECT_EQ(ConnectionTable[5].Mode, QStringLiteral("1"));
    EXPECT_EQ(ConnectionTable[5].IPDonglePw, toEncryptPassword(QStringLiteral("pw")));
    EXPECT_EQ(int(rig->cycle.lst_IPDongleDead().size()), before - 1);
    const int control = ConnectionTable[5].LinkControl;
    ASSERT_TRUE(waitFor([&] { return ConnectionTable[5].LiveState == QLatin1String("1"); }));
    EXPECT_EQ(rig->row(QStringLiteral("SELECT \"Mode\", \"Par\" FROM \"tb_Connection\" WHERE \"PDUGroup\" = '06'")),
              (QStringList{QStringLiteral("1"), sim.address().toString()}));

    // The dongle's name and location by the configuration write; longer ones
    // are cut to the dongle's 16 and 48 characters.
    const QString name = QStringLiteral("Rack 6 in hall B, row 7");
    const QString location = QStringLiteral("Hall B, row 7, rack 6, second shelf from the top, left");
    P0x016(rig->context,
           requestCall(QStringLiteral("0x016"),
                       {"6", QStringLiteral("Name") + FS + name, QStringLiteral("Location") + FS + location,
                        QStringLiteral("Password") + FS + "ignored", "last"}));
    ASSERT_TRUE(waitFor([&] { return sim.appliedCount() == 1; }, 20000)) << sim.refusals().join('\n').toStdString();
    EXPECT_EQ(sim.settings().name, name.left(16));
    EXPECT_EQ(sim.settings().location, location.left(48));
    EXPECT_EQ(sim.settings().password, QStringLiteral("pw"));

    P0x009(rig->context, requestCall(QStringLiteral("0x009"), {"6", "0", "", ""}));
    EXPECT_EQ(rig->row(QStringLiteral("SELECT \"Mode\", \"Par\", \"ConnStatus\", \"IPDonglePw\" FROM \"tb_Connection\" "
                                      "WHERE \"PDUGroup\" = '06'")),
              (QStringList{QStringLiteral("0"), QString(), QStringLiteral("0"), QString()}));
    EXPECT_TRUE(rig->cycle.lst_IPDongleDead().contains(QString::number(control)));
    // The freed control forgot the dongle's configuration (the group may be
    // enabled again towards another dongle), and settings requests for a
    // disabled group set nothing on it.
    EXPECT_TRUE(rig->links[control]->IPDongleDeviceName().isEmpty());
    P0x018(rig->context, requestCall(QStringLiteral("0x018"), {"6"}));
    EXPECT_TRUE(rig->links[control]->IPDongleDeviceName().isEmpty());
}

TEST_F(RequestHandlersTest, FactorySettingsWriteTheConfiguredPassword)
{
    auto dongle = startedDongle(41);
    ASSERT_TRUE(dongle);
    DongleSimulator &sim = *dongle;
    // The link publishes the location as "First_PDU_Level": the reset writes
    // its own all the same.
    sim.settings().location = QStringLiteral("First_PDU_Level rack 4");
    rig->context.DongleFactoryPassword = QStringLiteral("90817263");
    P0x009(rig->context, requestCall(QStringLiteral("0x009"), {"8", "1", sim.address().toString(), "pw"}));
    ASSERT_TRUE(waitFor([&] { return ConnectionTable[7].LiveState == QLatin1String("1"); }));

    P0x018(rig->context, requestCall(QStringLiteral("0x018"), {"8"}));
    ASSERT_TRUE(waitFor([&] { return sim.appliedCount() == 1; }, 20000)) << sim.refusals().join('\n').toStdString();
    EXPECT_EQ(sim.settings().password, QStringLiteral("90817263"));
    EXPECT_EQ(sim.settings().name, QStringLiteral("PDU_Group 1"));
    EXPECT_EQ(sim.settings().location, QStringLiteral("First_PDU_Level"));
    EXPECT_EQ(sim.settings().gateway, QStringLiteral("192.168.0.254"));
}

TEST_F(RequestHandlersTest, LinkRestartHasAGivenUpLinkConnectAgainOnlyForItsEnabledGroup)
{
    auto dongle = startedDongle(42);
    ASSERT_TRUE(dongle);
    DongleSimulator &sim = *dongle;
    // The dongle answers no ping: the group's link starts given up.
    rig->context.pingDongle = [](int) { return false; };
    P0x009(rig->context, requestCall(QStringLiteral("0x009"), {"9", "1", sim.address().toString(), "pw"}));
    ASSERT_EQ(ConnectionTable[8].Mode, QStringLiteral("1"));

    // Another group's restart, or a group that is no number, reaches no link.
    for (const char *group : {"10", "9x", "16"})
        P0x003(rig->context, requestCall(QStringLiteral("0x003"), {QLatin1String(group)}));
    EXPECT_FALSE(waitFor([&] { return sim.connectionCount() > 0; }, 1500));

    P0x003(rig->context, requestCall(QStringLiteral("0x003"), {"9"}));
    EXPECT_TRUE(waitFor([&] { return ConnectionTable[8].LiveState == QLatin1String("1"); }));
    EXPECT_GT(sim.connectionCount(), 0);
}

TEST_F(RequestHandlersTest, EnablingWithoutAFreeLinkControlChangesNothing)
{
    while (rig->cycle.takeFreeControl() >= 0) {
    }
    P0x009(rig->context, requestCall(QStringLiteral("0x009"), {"7", "1", "127.0.0.1", "pw"}));
    EXPECT_EQ(ConnectionTable[6].Mode, QStringLiteral("0"));
    EXPECT_EQ(rig->row(QStringLiteral("SELECT \"Mode\" FROM \"tb_Connection\" WHERE \"PDUGroup\" = '07'")),
              QStringList{QStringLiteral("0")});
}

namespace {

// As the request dispatcher hands a command to its handler: a failure is
// logged and the next command runs.
void dispatch(ServiceContext &context, void (*handler)(ServiceContext &, const RequestCall &), const RequestCall &c)
{
    contained(lcServiceRequests, {"handling", "of request", c.M_RequestID}, [&] { handler(context, c); });
}

} // namespace

// The command password's switch and the password itself, refused by the
// database, stay as they were in memory, so that the retry stores them.
TEST_F(RequestHandlersTest, CommandPasswordChangesThatCannotBeStoredStayUndoneUntilRetried)
{
    ConnectionRecord &rec = ConnectionTable[4];
    rec.CommandPw = toEncryptPassword(QStringLiteral("old"));
    rig->ado.toSETConnection(4, {QStringLiteral("CommandPw")}, 1);
    const QString enableBefore = rec.EnablePw;
    const QString switched = enableBefore == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
    const RequestCall switchOn = requestCall(QStringLiteral("0x012"), {"5", switched});
    const RequestCall newPassword = requestCall(QStringLiteral("0x013"), {"5", "old", "new"});

    rig->refuseWrites(QStringLiteral("tb_Connection"));
    dispatch(rig->context, P0x012, switchOn);
    dispatch(rig->context, P0x013, newPassword);
    EXPECT_EQ(rec.EnablePw, enableBefore);
    EXPECT_EQ(rec.CommandPw, toEncryptPassword(QStringLiteral("old")));

    rig->acceptWrites(QStringLiteral("tb_Connection"));
    dispatch(rig->context, P0x012, switchOn);
    dispatch(rig->context, P0x013, newPassword);
    EXPECT_EQ(rig->row(QStringLiteral("SELECT \"EnablePw\", \"CommandPw\" FROM \"tb_Connection\" "
                                      "WHERE \"PDUGroup\" = '05'")),
              (QStringList{switched, toEncryptPassword(QStringLiteral("new"))}));
}

// The database refuses the writes of a disable. The group's link, halted
// before anything could fail, is out of the poll cycle all the same and the
// group left goes on polling; only the table row is left behind, logged,
// until the service timer stores it.
TEST_F(RequestHandlersTest, ADisableWhoseWritesFailStillTakesItsLinkOutOfTheCycle)
{
    auto first = startedDongle(43);
    auto second = startedDongle(44);
    ASSERT_TRUE(first && second);
    for (const auto &[group, sim] : {std::pair{"1", first.get()}, std::pair{"2", second.get()}})
        dispatch(rig->context, P0x009,
                 requestCall(QStringLiteral("0x009"), {group, "1", sim->address().toString(), "pw"}));
    ASSERT_TRUE(waitFor([] {
        return ConnectionTable[0].LiveState == QLatin1String("1") && ConnectionTable[1].LiveState == QLatin1String("1");
    }));
    const QString control = QString::number(ConnectionTable[0].LinkControl);
    int ticks = 0;
    QObject::connect(&rig->linkOf(1), &uctlIPDongle::EventProcessCompleted, [&] { ++ticks; });

    rig->refuseWrites(QStringLiteral("tb_Connection"));
    rig->refuseWrites(QStringLiteral("tb_SYSLog"));
    {
        LoggedWarnings warnings;
        dispatch(rig->context, P0x009, requestCall(QStringLiteral("0x009"), {"1", "0", "", ""}));
        EXPECT_TRUE(warnings.mention(QStringLiteral("disable log row of group \"01\" failed:")))
            << warnings.lines.join(u'\n').toStdString();
        EXPECT_TRUE(warnings.mention(QStringLiteral("stored disable of group \"01\" failed:")))
            << warnings.lines.join(u'\n').toStdString();
        EXPECT_FALSE(warnings.mention(QStringLiteral("of request")));
    }
    rig->acceptWrites(QStringLiteral("tb_Connection"));
    rig->acceptWrites(QStringLiteral("tb_SYSLog"));
    EXPECT_EQ(ConnectionTable[0].Mode, QStringLiteral("0"));
    EXPECT_TRUE(rig->cycle.lst_IPDongleDead().contains(control));
    EXPECT_FALSE(rig->cycle.lst_IPDongleProcess().contains(control));
    EXPECT_FALSE(rig->cycle.lst_IPDongleAlive().contains(control));

    const int seen = ticks;
    EXPECT_TRUE(waitFor([&] { return ticks >= seen + 10; }, 5000)) << "the group left stopped polling";
    const qsizetype frames = first->receivedFrames().size();
    EXPECT_FALSE(waitFor([&] { return first->receivedFrames().size() > frames; }, 500));
    EXPECT_EQ(rig->row(QStringLiteral("SELECT \"Mode\" FROM \"tb_Connection\" WHERE \"PDUGroup\" = '01'")),
              QStringList{QStringLiteral("1")});
}

namespace {

// The columns of a group's row that a disable writes.
const QString DisableColumns =
    QStringLiteral("SELECT \"Mode\", \"Par\", \"ConnStatus\", \"IPDonglePw\" FROM \"tb_Connection\" "
                   "WHERE \"PDUGroup\" = ?");
const QStringList DisabledRow{QStringLiteral("0"), QString(), QStringLiteral("0"), QString()};
const QStringList AllDisableColumns{"Mode", "Par", "ConnStatus", "IPDonglePw"};

} // namespace

// The row of a disable whose store failed waits in memory; the service
// timer stores it once the database takes writes again, with no further
// request, and once only. The disable's log row is not tried again.
TEST_F(RequestHandlersTest, ADisableWhoseStoreFailsIsStoredByTheServiceTimerOnceTheDatabaseTakesIt)
{
    auto sim = startedDongle(47);
    ASSERT_TRUE(sim);
    dispatch(rig->context, P0x009, requestCall(QStringLiteral("0x009"), {"1", "1", sim->address().toString(), "pw"}));
    const auto row = [&] { return rig->row(DisableColumns, {QStringLiteral("01")}); };
    ASSERT_TRUE(waitFor([&] { return row().value(2) == QLatin1String("1"); }, 20000, 100));
    const QStringList enabled = row();
    const QString logRows = rig->row(QStringLiteral("SELECT COUNT(*) FROM \"tb_SYSLog\"")).value(0);

    rig->refuseWrites(QStringLiteral("tb_Connection"));
    rig->refuseWrites(QStringLiteral("tb_SYSLog"));
    dispatch(rig->context, P0x009, requestCall(QStringLiteral("0x009"), {"1", "0", "", ""}));
    {
        LoggedWarnings warnings;
        EXPECT_FALSE(storeWaitingDisables(rig->context));
        EXPECT_TRUE(warnings.mention(QStringLiteral("stored disable of group \"01\" failed:")))
            << warnings.lines.join(u'\n').toStdString();
    }
    EXPECT_EQ(row(), enabled);

    rig->acceptWrites(QStringLiteral("tb_Connection"));
    rig->acceptWrites(QStringLiteral("tb_SYSLog"));
    {
        LoggedWarnings warnings;
        EXPECT_TRUE(storeWaitingDisables(rig->context));
        EXPECT_TRUE(warnings.mention(QStringLiteral("waiting disable of group \"01\" stored")))
            << warnings.lines.join(u'\n').toStdString();
    }
    EXPECT_EQ(row(), DisabledRow);
    EXPECT_TRUE(rig->context.waitingConnection.columns(0).isEmpty());
    // Stored once: a later tick writes it no more.
    rig->ado.runStatement(QStringLiteral("UPDATE \"tb_Connection\" SET \"Par\" = 'later' WHERE \"PDUGroup\" = '01'"));
    EXPECT_TRUE(storeWaitingDisables(rig->context));
    EXPECT_EQ(row().value(1), QStringLiteral("later"));
    EXPECT_EQ(rig->row(QStringLiteral("SELECT COUNT(*) FROM \"tb_SYSLog\"")).value(0), logRows);
}

namespace {

struct LaterChange {
    const char *what;
    const char *code;
    QStringList fields; // after the group
    bool refused; // the change's own store fails too
    QStringList waiting; // the disable's columns that wait after the change
    QStringList stored; // Mode, Par and IPDonglePw once the timer has stored what waits
};

} // namespace

// A later change of the disabled group, stored, drops the columns it
// covers from what waits (an enable all of them: its link's first report
// gives ConnStatus); one whose own store fails leaves them all waiting. The
// timer then stores what memory holds.
TEST_F(RequestHandlersTest, ALaterStoredChangeDropsTheWaitingColumnsItCoversAndAFailedOneLeavesThem)
{
    const QString address = testLoopbackAddress(61).toString();
    const QString moved = testLoopbackAddress(62).toString();
    const QString digest = toEncryptPassword(QStringLiteral("pw2"));
    const std::vector<LaterChange> cases = {
        {"stored enable", "0x009", {"1", address, "pw2"}, false, {}, {"1", address, digest}},
        {"stored new address", "0x010", {moved}, false, {"Mode", "ConnStatus", "IPDonglePw"}, {"0", moved, ""}},
        {"stored new password", "0x011", {"pw2"}, false, {"Mode", "Par", "ConnStatus"}, {"0", "", digest}},
        {"refused enable", "0x009", {"1", address, "pw2"}, true, AllDisableColumns, {"0", "", ""}},
        {"refused new address", "0x010", {moved}, true, AllDisableColumns, {"0", "", ""}},
        {"refused new password", "0x011", {"pw2"}, true, AllDisableColumns, {"0", "", ""}},
    };
    const std::map<QString, void (*)(ServiceContext &, const RequestCall &)> handlers = {
        {"0x009", P0x009}, {"0x010", P0x010}, {"0x011", P0x011}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const LaterChange &c = cases[i];
        SCOPED_TRACE(c.what);
        const int group = int(i) + 3;
        const QString key = platform::twoDigits(group + 1);
        dispatch(rig->context, P0x009,
                 requestCall(QStringLiteral("0x009"), {key, "1", testLoopbackAddress(70 + int(i)).toString(), "pw"}));
        ASSERT_EQ(ConnectionTable[std::size_t(group)].Mode, QStringLiteral("1"));
        rig->refuseWrites(QStringLiteral("tb_Connection"));
        dispatch(rig->context, P0x009, requestCall(QStringLiteral("0x009"), {key, "0", "", ""}));
        ASSERT_EQ(rig->context.waitingConnection.columns(group), AllDisableColumns);

        if (!c.refused)
            rig->acceptWrites(QStringLiteral("tb_Connection"));
        QStringList fields{key};
        fields << c.fields;
        dispatch(rig->context, handlers.at(QLatin1String(c.code)), requestCall(QLatin1String(c.code), fields));
        EXPECT_EQ(rig->context.waitingConnection.columns(group), c.waiting);

        if (c.refused)
            rig->acceptWrites(QStringLiteral("tb_Connection"));
        EXPECT_TRUE(storeWaitingDisables(rig->context));
        const QStringList row = rig->row(DisableColumns, {key});
        EXPECT_EQ((QStringList{row.value(0), row.value(1), row.value(3)}), c.stored);
        if (c.stored.first() == QLatin1String("0")) {
            EXPECT_EQ(row.value(2), QStringLiteral("0"));
        }
    }
}

// The disable before the enable could not be stored: the row still says the
// link was up ("1") where memory says "0". The dongle is away now, so the
// enabled group's link reports "0" from the start, and that first report is
// stored all the same.
TEST_F(RequestHandlersTest, AfterAnEnableTheFirstReportOfItsLinkIsStoredWhateverMemoryHolds)
{
    auto sim = startedDongle(48);
    ASSERT_TRUE(sim);
    const RequestCall enable = requestCall(QStringLiteral("0x009"), {"2", "1", sim->address().toString(), "pw"});
    dispatch(rig->context, P0x009, enable);
    const auto connStatus = [&] { return rig->row(DisableColumns, {QStringLiteral("02")}).value(2); };
    ASSERT_TRUE(waitFor([&] { return connStatus() == QLatin1String("1"); }, 20000, 100));

    rig->refuseWrites(QStringLiteral("tb_Connection"));
    dispatch(rig->context, P0x009, requestCall(QStringLiteral("0x009"), {"2", "0", "", ""}));
    rig->acceptWrites(QStringLiteral("tb_Connection"));
    ASSERT_EQ(ConnectionTable[1].ConnStatus, QStringLiteral("0"));
    ASSERT_EQ(connStatus(), QStringLiteral("1"));

    sim->stop();
    rig->context.pingDongle = [](int) { return false; };
    dispatch(rig->context, P0x009, enable);
    ASSERT_EQ(ConnectionTable[1].Mode, QStringLiteral("1"));
    EXPECT_TRUE(waitFor([&] { return connStatus() == QLatin1String("0"); }, 5000, 100)) << connStatus().toStdString();
}

// At shutdown a disable that still waits is tried once more: stored when the
// database takes it, else named by group.
TEST_F(RequestHandlersTest, AtShutdownAWaitingDisableIsTriedOnceMoreThenNamedByGroup)
{
    const QString notStored = QStringLiteral("group \"%1\" disabled but not stored: tb_Connection keeps Mode, Par, "
                                             "ConnStatus, IPDonglePw from before the disable");
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "taken" : "refused");
        const int group = taken ? 12 : 11;
        const QString key = platform::twoDigits(group + 1);
        dispatch(rig->context, P0x009,
                 requestCall(QStringLiteral("0x009"), {key, "1", testLoopbackAddress(80 + group).toString(), "pw"}));
        rig->refuseWrites(QStringLiteral("tb_Connection"));
        dispatch(rig->context, P0x009, requestCall(QStringLiteral("0x009"), {key, "0", "", ""}));
        if (taken)
            rig->acceptWrites(QStringLiteral("tb_Connection"));
        {
            LoggedWarnings warnings;
            storeWaitingDisablesAtShutdown(rig->context);
            EXPECT_EQ(warnings.mention(notStored.arg(key)), !taken) << warnings.lines.join(u'\n').toStdString();
        }
        if (!taken)
            rig->acceptWrites(QStringLiteral("tb_Connection"));
        EXPECT_EQ(rig->row(DisableColumns, {key}).value(0), taken ? QStringLiteral("0") : QStringLiteral("1"));
    }
}

// An enable or a new dongle address that the database refuses to store
// leaves memory and links as they were: the group stays disabled with no
// link control, or keeps its dongle, and the front end's retry does the
// whole change.
TEST_F(RequestHandlersTest, AnEnableOrANewAddressThatCannotBeStoredChangesNothingUntilRetried)
{
    auto first = startedDongle(45);
    auto moved = startedDongle(46);
    ASSERT_TRUE(first && moved);
    const qsizetype free = rig->cycle.lst_IPDongleDead().size();
    const RequestCall enable = requestCall(QStringLiteral("0x009"), {"3", "1", first->address().toString(), "pw"});

    rig->refuseWrites(QStringLiteral("tb_Connection"));
    {
        LoggedWarnings warnings;
        dispatch(rig->context, P0x009, enable);
        EXPECT_TRUE(warnings.mention(QStringLiteral("handling of request \"R1\" failed:")))
            << warnings.lines.join(u'\n').toStdString();
    }
    EXPECT_EQ(ConnectionTable[2].Mode, QStringLiteral("0"));
    EXPECT_EQ(ConnectionTable[2].Par, QString());
    EXPECT_EQ(ConnectionTable[2].IPDonglePw, QString());
    EXPECT_EQ(rig->cycle.lst_IPDongleDead().size(), free);
    EXPECT_FALSE(waitFor([&] { return first->connectionCount() > 0; }, 500));

    rig->acceptWrites(QStringLiteral("tb_Connection"));
    dispatch(rig->context, P0x009, enable);
    ASSERT_EQ(ConnectionTable[2].Mode, QStringLiteral("1"));
    EXPECT_EQ(rig->cycle.lst_IPDongleDead().size(), free - 1);
    ASSERT_TRUE(waitFor([] { return ConnectionTable[2].LiveState == QLatin1String("1"); }));

    const RequestCall move = requestCall(QStringLiteral("0x010"), {"3", moved->address().toString()});
    rig->refuseWrites(QStringLiteral("tb_Connection"));
    dispatch(rig->context, P0x010, move);
    EXPECT_EQ(ConnectionTable[2].Par, first->address().toString());
    EXPECT_EQ(ConnectionTable[2].LiveState, QStringLiteral("1"));
    EXPECT_FALSE(waitFor([&] { return moved->connectionCount() > 0; }, 500));

    rig->acceptWrites(QStringLiteral("tb_Connection"));
    dispatch(rig->context, P0x010, move);
    EXPECT_EQ(ConnectionTable[2].Par, moved->address().toString());
    EXPECT_TRUE(waitFor([&] { return moved->connectionCount() > 0 && ConnectionTable[2].LiveState == "1"; }));
    EXPECT_EQ(rig->row(QStringLiteral("SELECT \"Mode\", \"Par\" FROM \"tb_Connection\" WHERE \"PDUGroup\" = '03'")),
              (QStringList{QStringLiteral("1"), moved->address().toString()}));
}

TEST(DongleSettingNames, OnlyKnownNamesWithNewValuesAreSet)
{
    // A link that has read no dongle reads every setting as empty.
    const uctlIPDongle link;
    DongleConfigChange change;
    EXPECT_FALSE(toSetDongleSetting(link, change, QStringLiteral("Gateway"), QString()));
    EXPECT_FALSE(toSetDongleSetting(link, change, QStringLiteral("Password"), QStringLiteral("x")));
    EXPECT_FALSE(toSetDongleSetting(link, change, QStringLiteral("gateway"), QStringLiteral("1.2.3.4")));
    EXPECT_EQ(change, DongleConfigChange{});
    EXPECT_TRUE(toSetDongleSetting(link, change, QStringLiteral("Mode"), QStringLiteral("1")));
    DongleConfigChange mode;
    mode.IPDongleDHCP = QStringLiteral("1");
    EXPECT_EQ(change, mode);
    EXPECT_EQ(link.IPDongleDHCP(), QString());
}

} // namespace
