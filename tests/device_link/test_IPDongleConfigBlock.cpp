// The packets of a dongle configuration write, composed from replies as the
// simulated dongle sends them and checked against the simulator's own
// reading of the packet layout.

#include "tools/DongleSimulator.h"
#include "device_link/IPDongleConfigBlock.h"
#include "device_link/mConvertion.h"
#include "device_link/mPasswordEncryption.h"

#include <gtest/gtest.h>

using namespace corvantis;

namespace {

QString notation(const QByteArray &bytes) { return toBytesToNotation(bytes, int(bytes.size()) - 1); }

DongleSimSettings dongleSettings()
{
    DongleSimSettings s;
    s.name = QStringLiteral("Rack 7 dongle");
    s.password = QStringLiteral("s3cret");
    s.location = QStringLiteral("Hall 2");
    s.ipAddress = QStringLiteral("192.168.1.100");
    s.subnet = QStringLiteral("255.255.255.0");
    s.gateway = QStringLiteral("192.168.1.1");
    s.mac = QByteArray::fromHex("001A2B3C4DFE");
    s.identification = QByteArray::fromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F");
    return s;
}

// What a link holds after verifying a dongle with these settings.
struct Verified {
    QByteArray main;
    QByteArray second;
    DongleConfig config;
    IPDongleProperties props;
};

Verified verify(const DongleSimSettings &s)
{
    Verified v;
    v.main = DongleSimulator::mainConfigReply(s, QHostAddress());
    v.second = DongleSimulator::secondBlockReply(s);
    ParseMainConfig(notation(v.main), v.config);
    v.props = PublishDongleConfig(v.config);
    return v;
}

// A write of what the link reads in full, as the dongle reported it: DHCP,
// addresses and port.
DongleConfigChange reportedSettings(const Verified &v)
{
    DongleConfigChange change;
    change.IPDongleDHCP = v.props.IPDongleDHCP;
    change.IPDongleIPaddress = v.props.IPDongleIPaddress;
    change.IPDongleSubnet = v.props.IPDongleSubnet;
    change.IPDongleGateway = v.props.IPDongleGateway;
    change.IPDonglePort = v.props.IPDonglePort;
    return change;
}

// ... and name and location as the link publishes them.
DongleConfigChange reportedValues(const Verified &v)
{
    DongleConfigChange change = reportedSettings(v);
    change.IPDongleDeviceName = v.props.IPDongleDeviceName;
    change.IPDongleLocation = v.props.IPDongleLocation;
    return change;
}

IPDongleConfigBlocks build(const Verified &v, const DongleConfigChange &change)
{
    IPDongleConfigBlocks blocks;
    QString problem;
    EXPECT_TRUE(BuildConfigBlocks(v.main, v.second, change, blocks, &problem)) << qPrintable(problem);
    return blocks;
}

// Block 1 bytes at a reply offset.
QByteArray at(const IPDongleConfigBlocks &blocks, int replyOffset, int length)
{
    return blocks.ConfigBlock1.mid(replyOffset + ConfigBlockReplyShift, length);
}

} // namespace

TEST(IPDongleConfigBlock, CommandPacketNamesTheDongleAndTheCommand)
{
    const Verified v = verify(dongleSettings());
    for (const char *word : {ClearConfigCommandWord, ResetCommandWord}) {
        SCOPED_TRACE(word);
        const QByteArray packet = toNotationToBytes(toIPDongleCommandNotation(v.config, word));
        ASSERT_EQ(packet.size(), IPDongleCommandPacketSize);
        EXPECT_EQ(packet.left(22), QByteArray(IPDongleVendorId, 22));
        EXPECT_EQ(packet.mid(22, 2), QByteArray(2, '\0'));
        EXPECT_EQ(packet.mid(24, 16), dongleSettings().identification);
        EXPECT_EQ(packet.mid(40, 6), dongleSettings().mac);
        EXPECT_EQ(packet.mid(46), QByteArray(word).leftJustified(13, '\0'));
        QByteArray taken;
        EXPECT_EQ(DongleSimulator::checkCommandPacket(packet, dongleSettings(), &taken), "");
        EXPECT_EQ(taken, word);
    }
    // Without a main reply the packet could not name the dongle.
    EXPECT_EQ(toIPDongleCommandNotation(DongleConfig{}, ResetCommandWord), "");
}

// Writing back what the dongle reported gives back the replies, for every
// reply size the dongle may send.
TEST(IPDongleConfigBlock, UnchangedValuesCarryTheRepliesOverWithHeaderAndChecksum)
{
    DongleSimSettings s = dongleSettings();
    for (int mainSize : {1008, 1990, 2835}) {
        for (int secondSize : {982, 1827}) {
            SCOPED_TRACE(testing::Message() << mainSize << "/" << secondSize);
            s.mainReplySize = mainSize;
            s.secondReplySize = secondSize;
            const Verified v = verify(s);
            const IPDongleConfigBlocks blocks = build(v, reportedValues(v));
            const QByteArray &b1 = blocks.ConfigBlock1;
            const QByteArray &b2 = blocks.ConfigBlock2;
            ASSERT_EQ(b1.size(), ConfigBlock1Size);
            ASSERT_EQ(b2.size(), ConfigBlock2Size);

            const QByteArray header = QByteArray(IPDongleVendorId, 22) + QByteArray("\x7F\x00", 2) + s.mac;
            EXPECT_EQ(b1.left(30), header);
            EXPECT_EQ(b2.left(30), header);
            EXPECT_EQ(b1.at(30), 1);
            EXPECT_EQ(b2.at(30), 2);
            EXPECT_EQ(b1.mid(31), v.main.mid(8, 1000));
            EXPECT_EQ(b2.mid(31, 974), v.second.mid(8, 974));

            unsigned sum = 0;
            for (int i = 31; i <= 1030; ++i)
                sum += quint8(b1.at(i));
            for (int i = 31; i <= 1004; ++i)
                sum += quint8(b2.at(i));
            EXPECT_EQ(quint8(b2.at(1005)), quint8(sum % 256));
            EXPECT_EQ(b2.at(1006), '\0');

            EXPECT_EQ(DongleSimulator::checkConfigBlock(b1, 1, s), "");
            EXPECT_EQ(DongleSimulator::checkConfigBlock(b2, 2, s), "");
            EXPECT_EQ(DongleSimulator::checkChecksum(b1, b2), "");
        }
    }
}

TEST(IPDongleConfigBlock, NewValuesArePatchedIntoBlock1)
{
    const Verified v = verify(dongleSettings());
    DongleConfigChange p = reportedValues(v);
    p.IPDongleDeviceName = "RackA";
    p.IPDongleLocation = QString(48, u'L');
    p.IPDongleIPaddress = "10.0.200.7";
    p.IPDongleSubnet = "255.255.0.0";
    p.IPDongleGateway = "10.0.0.254";
    p.IPDonglePort = "4000";
    namespace O = MainConfigOffset;

    const IPDongleConfigBlocks blocks = build(v, p);
    EXPECT_EQ(at(blocks, O::DeviceName, 16), QByteArray("RackA") + QByteArray(11, '\0'));
    EXPECT_EQ(at(blocks, O::Location, 48), QByteArray(48, 'L'));
    EXPECT_EQ(at(blocks, O::IPAddress, 4), QByteArray::fromHex("0A00C807"));
    EXPECT_EQ(at(blocks, O::Subnet, 4), QByteArray::fromHex("FFFF0000"));
    EXPECT_EQ(at(blocks, O::Gateway, 4), QByteArray::fromHex("0A0000FE"));
    // Low byte first: A0 at 197, 0F at 198.
    EXPECT_EQ(blocks.ConfigBlock1.mid(197, 2), QByteArray::fromHex("A00F"));
    // Everything else is the reply's, and the checksum covers the new bytes.
    EXPECT_EQ(at(blocks, O::Identification, 16), v.main.mid(O::Identification, 16));
    EXPECT_EQ(at(blocks, O::SerialNumber, 16), v.main.mid(O::SerialNumber, 16));
    EXPECT_EQ(DongleSimulator::checkChecksum(blocks.ConfigBlock1, blocks.ConfigBlock2), "");

    // The simulated dongle reads the written values back out of the block.
    DongleSimSettings taken = dongleSettings();
    DongleSimulator::applyConfigBlock(blocks.ConfigBlock1, taken);
    EXPECT_EQ(taken.name, "RackA");
    EXPECT_EQ(taken.ipAddress, "10.0.200.7");
    EXPECT_EQ(taken.reportedPort, 4000);
    EXPECT_EQ(taken.password, "s3cret");

    // Longer texts are cut to their fields: the name's characters 1 to 16,
    // the location's 1 to 48.
    DongleConfigChange longer = p;
    longer.IPDongleDeviceName = QStringLiteral("Rack A of hall 2, row 7");
    longer.IPDongleLocation = QString(48, u'L') + QStringLiteral("beyond");
    const IPDongleConfigBlocks cut = build(v, longer);
    EXPECT_EQ(at(cut, O::DeviceName, 16), QByteArray("Rack A of hall 2"));
    EXPECT_EQ(at(cut, O::Location, 48), QByteArray(48, 'L'));
    EXPECT_EQ(at(cut, O::Location + 48, 32), at(blocks, O::Location + 48, 32));

    struct Dhcp {
        const char *text;
        char written;
    };
    for (const Dhcp &d : {Dhcp{"1", 1}, Dhcp{"0", 0}, Dhcp{"yes", 0}, Dhcp{"", 0}, Dhcp{" 1", 0}}) {
        p.IPDongleDHCP = d.text;
        EXPECT_EQ(at(build(v, p), O::DHCP, 1).at(0), d.written) << d.text;
    }
    for (const char *port : {"1", "65535", "8080"}) {
        p.IPDonglePort = port;
        const QByteArray bytes = build(v, p).ConfigBlock1.mid(197, 2);
        EXPECT_EQ(quint8(bytes.at(0)) | quint8(bytes.at(1)) << 8, QByteArray(port).toInt()) << port;
    }
}

// After a verification IPDonglePassword holds the digest; writing it would
// lock the dongle out. The dongle's own password stays unless a new one is
// written, and a new one goes in as typed.
TEST(IPDongleConfigBlock, PasswordIsKeptUnlessANewOneIsWritten)
{
    const Verified v = verify(dongleSettings());
    ASSERT_EQ(v.props.IPDonglePassword, toEncryptPassword("s3cret"));
    namespace O = MainConfigOffset;

    const IPDongleConfigBlocks kept = build(v, reportedValues(v));
    EXPECT_EQ(at(kept, O::Password, 16), QByteArray("s3cret").leftJustified(16, '\0'));

    DongleConfigChange p = reportedValues(v);
    for (const QString &password : {QStringLiteral("n3w"), QString(16, u'p'), QString()}) {
        p.IPDonglePassword = password;
        const IPDongleConfigBlocks written = build(v, p);
        EXPECT_EQ(at(written, O::Password, 16), password.toLatin1().leftJustified(16, '\0')) << qPrintable(password);
    }

    // A digest is 32 characters and never fits the password field.
    p.IPDonglePassword = v.props.IPDonglePassword;
    IPDongleConfigBlocks blocks;
    EXPECT_FALSE(BuildConfigBlocks(v.main, v.second, p, blocks));
}

TEST(IPDongleConfigBlock, ValueThatDoesNotFitWritesNothing)
{
    const Verified v = verify(dongleSettings());
    struct Case {
        const char *what;
        void (*change)(DongleConfigChange &);
        const char *problem; // a word of the problem text
        bool noMain = false;
        bool noSecond = false;
    };
    const Case cases[] = {
        {"name beyond one byte", [](DongleConfigChange &p) { p.IPDongleDeviceName = QStringLiteral("Rack \u20ac"); },
         "name"},
        {"name with a Latin-1 letter",
         [](DongleConfigChange &p) { p.IPDongleDeviceName = QString::fromLatin1("Rack \xC4"); }, "name"},
        {"name with a line feed", [](DongleConfigChange &p) { p.IPDongleDeviceName = QStringLiteral("Rack\nA"); },
         "name"},
        {"location with a control byte",
         [](DongleConfigChange &p) { p.IPDongleLocation = QStringLiteral("Hall") + QChar(2); }, "location"},
        {"password with a NUL",
         [](DongleConfigChange &p) { p.IPDonglePassword = QStringLiteral("pw") + QChar(0) + "x"; }, "password"},
        {"password of 17 characters", [](DongleConfigChange &p) { p.IPDonglePassword = QString(17, u'p'); },
         "password"},
        {"three-part address", [](DongleConfigChange &p) { p.IPDongleIPaddress = "10.0.1"; }, "IP address"},
        {"five-part address", [](DongleConfigChange &p) { p.IPDongleIPaddress = "10.0.1.2.3"; }, "IP address"},
        {"part above 255", [](DongleConfigChange &p) { p.IPDongleIPaddress = "10.0.256.1"; }, "IP address"},
        {"empty part", [](DongleConfigChange &p) { p.IPDongleIPaddress = "10..1.2"; }, "IP address"},
        {"host name", [](DongleConfigChange &p) { p.IPDongleIPaddress = "dongle.local"; }, "IP address"},
        {"signed part", [](DongleConfigChange &p) { p.IPDongleIPaddress = "10.0.+1.2"; }, "IP address"},
        {"empty subnet", [](DongleConfigChange &p) { p.IPDongleSubnet = ""; }, "subnet"},
        {"gateway with blanks", [](DongleConfigChange &p) { p.IPDongleGateway = "10.0.0.1 "; }, "gateway"},
        {"port 0", [](DongleConfigChange &p) { p.IPDonglePort = "0"; }, "port"},
        {"port 65536", [](DongleConfigChange &p) { p.IPDonglePort = "65536"; }, "port"},
        {"port with a letter", [](DongleConfigChange &p) { p.IPDonglePort = "40a0"; }, "port"},
        {"empty port", [](DongleConfigChange &p) { p.IPDonglePort = ""; }, "port"},
        {"no main reply", [](DongleConfigChange &) {}, "main", true},
        {"no second block", [](DongleConfigChange &) {}, "second", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DongleConfigChange p = reportedValues(v);
        c.change(p);
        IPDongleConfigBlocks blocks{QByteArray("earlier"), QByteArray("write")};
        QString problem;
        EXPECT_FALSE(BuildConfigBlocks(c.noMain ? QByteArray() : v.main, c.noSecond ? QByteArray() : v.second, p,
                                       blocks, &problem));
        EXPECT_TRUE(problem.contains(QLatin1String(c.problem))) << qPrintable(problem);
        if (p.IPDonglePassword) {
            EXPECT_FALSE(problem.contains(*p.IPDonglePassword)) << "the problem text shows the password";
        }
        EXPECT_EQ(blocks.ConfigBlock1, "earlier");
        EXPECT_EQ(blocks.ConfigBlock2, "write");
    }
}

// The published location is the first 16 of up to 48 characters: kept, the
// dongle's own location goes back whole; written, the property replaces it.
TEST(IPDongleConfigBlock, KeptLocationIsTheDonglesWholeLocation)
{
    DongleSimSettings s = dongleSettings();
    s.location = QStringLiteral("Building 4, hall 2, row 7, rack 12");
    const Verified v = verify(s);
    ASSERT_EQ(v.props.IPDongleLocation, s.location.left(16));

    DongleConfigChange noLocation = reportedValues(v);
    noLocation.IPDongleLocation.reset();
    const IPDongleConfigBlocks kept = build(v, noLocation);
    EXPECT_EQ(kept.ConfigBlock1.mid(31), v.main.mid(8, 1000));

    const IPDongleConfigBlocks written = build(v, reportedValues(v));
    EXPECT_EQ(at(written, MainConfigOffset::Location, 48), s.location.left(16).toLatin1().leftJustified(48, '\0'));
}

// The link publishes cleaned names and the first 16 characters of the
// location, which differ from the dongle's own bytes; a write that sets no
// text keeps those. Writing the values the dongle reported, or nothing at
// all, gives back its own block 1.
TEST(IPDongleConfigBlock, TheValuesTheDongleReportedGiveBackItsOwnBlock)
{
    struct Case {
        const char *name;
        const char *location;
    };
    const Case cases[] = {
        {"Rack#7;B'x", "Building 4, hall 2, row 7, rack 12, top shelf left"},
        {" \"Edge\" & \\ ", "  Hall 3; \"rack\" #9  "},
        {"ABCDEFGHIJKLMNO#", "First_PDU_Level rack 4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DongleSimSettings s = dongleSettings();
        s.name = QLatin1String(c.name);
        s.location = QLatin1String(c.location);
        const Verified v = verify(s);
        ASSERT_NE(v.props.IPDongleDeviceName, s.name);
        for (const DongleConfigChange &change : {reportedSettings(v), DongleConfigChange{}})
            EXPECT_EQ(build(v, change).ConfigBlock1.mid(31, 1000), v.main.mid(8, 1000));
    }
}
