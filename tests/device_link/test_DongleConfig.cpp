/*
 * Checks how raw dongle replies become the properties the link publishes. Byte arrays from the
 * simulator are turned into notation text, parsed into a DongleConfig and then published, which is
 * the step that cleans, cuts and formats the values. The main reply and the firmware block are
 * parsed into the same config, so either can be tested without the other. Some tests patch bytes
 * at fixed offsets in a reply to reach cases such as control characters or a reversed port.
 */
#include "device_link/DongleConfig.h"
#include "tools/DongleSimulator.h"
#include "device_link/mConvertion.h"
#include "device_link/mPasswordEncryption.h"

#include <gtest/gtest.h>

using namespace corvantis;

namespace {

// The second argument is the index of the last byte, not the count, hence size - 1.
QString notation(const QByteArray &bytes) { return toBytesToNotation(bytes, int(bytes.size()) - 1); }

// The value is cut or NUL-padded to exactly length bytes, so the replacement never shifts the
// fields behind it. "Rack;7" in a 16-byte field becomes 6 characters and 10 NULs, which also wipes
// whatever the field held before.
void putField(QByteArray &bytes, int offset, const QByteArray &value, int length)
{
    QByteArray field = value.left(length);
    field.append(QByteArray(length - field.size(), '\0'));
    bytes.replace(offset, length, field);
}

// What the link publishes from one main reply and one firmware block.
IPDongleProperties publish(const QByteArray &main, const QByteArray &firmware)
{
    // Both parsers fill this one object, and publishing has to come last because it reads what
    // they stored.
    DongleConfig config;
    ParseMainConfig(notation(main), config);
    ParseFirmwareBlock(notation(firmware), config);
    return PublishDongleConfig(config);
}

} // namespace

TEST(DongleConfig, QueryIsTheVendorIdentificationAndOneZeroByte)
{
    const QByteArray query = toNotationToBytes(toIPDongleQueryNotation());
    ASSERT_EQ(query.size(), 23);
    EXPECT_EQ(query.left(22), QByteArray(IPDongleVendorId, 22));
    EXPECT_EQ(query.at(22), '\0');
    EXPECT_TRUE(DongleSimulator::isConfigQuery(query));
}

// The longer sizes are sums of the shorter ones: 1990 is 1008 + 982, 2835 is 1990 + 845, and 1827
// is 982 + 845. The kind follows the block that comes first. Sizes must match exactly, so 1007,
// 1009 and 846 are Other, as is 23, the size of the query itself.
TEST(DongleConfig, RepliesAreToldApartBySizeAlone)
{
    struct Case {
        qsizetype size;
        IPDongleReplyKind kind;
    };
    const Case cases[] = {
        {1008, IPDongleReplyKind::MainConfig},  {1990, IPDongleReplyKind::MainConfig},
        {2835, IPDongleReplyKind::MainConfig},  {982, IPDongleReplyKind::SecondBlock},
        {1827, IPDongleReplyKind::SecondBlock}, {845, IPDongleReplyKind::FirmwareBlock},
        {0, IPDongleReplyKind::Other},          {23, IPDongleReplyKind::Other},
        {1007, IPDongleReplyKind::Other},       {1009, IPDongleReplyKind::Other},
        {846, IPDongleReplyKind::Other},        {3001, IPDongleReplyKind::Other},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toIPDongleReplyKind(c.size), c.kind) << c.size;
}

TEST(DongleConfig, PublishesEveryFieldOfAMainReply)
{
    DongleSimSettings s;
    s.name = "Rack A dongle";
    s.password = "letmein";
    s.location = "Hall 2";
    s.serialNumber = "SN778899";
    s.dhcp = 1;
    s.ipAddress = "192.168.1.100";
    s.subnet = "255.255.255.0";
    s.gateway = "192.168.1.1";
    s.mac = QByteArray::fromHex("001A2B3C4DFE");
    s.identification = QByteArray::fromHex("000102030405060708090A0B0C0D0E0F");
    s.reportedPort = 4000;
    // The same settings must parse alike at each main reply size, so bytes after the first 1008
    // must not disturb the fields.
    for (int size : {1008, 1990, 2835}) {
        s.mainReplySize = size;
        const QByteArray main = DongleSimulator::mainConfigReply(s, QHostAddress());
        DongleConfig config;
        ParseMainConfig(notation(main), config);
        // The config keeps raw identifiers as notation, one bracketed pair of upper-case hex
        // digits per byte; only publishing turns the MAC into its colon form.
        EXPECT_EQ(config.IdentificationNotation, "<00><01><02><03><04><05><06><07><08><09><0A><0B><0C><0D><0E><0F>");
        EXPECT_EQ(config.MACNotation, "<00><1A><2B><3C><4D><FE>");

        const IPDongleProperties p = PublishDongleConfig(config);
        EXPECT_EQ(p.IPDongleDeviceName, "Rack A dongle");
        EXPECT_EQ(p.IPDonglePassword, toEncryptPassword("letmein"));
        EXPECT_EQ(p.IPDongleLocation, "Hall 2");
        EXPECT_EQ(p.IPDongleDHCP, "1");
        EXPECT_EQ(p.IPDongleIPaddress, "192.168.1.100");
        EXPECT_EQ(p.IPDongleSubnet, "255.255.255.0");
        EXPECT_EQ(p.IPDongleGateway, "192.168.1.1");
        EXPECT_EQ(p.IPDonglePort, "4000");
        EXPECT_EQ(p.IPDongleSerialNumber, "SN778899");
        EXPECT_EQ(p.IPDongleMACaddress, "00:1A:2B:3C:4D:FE");
    }
}

TEST(DongleConfig, PortIsLowByteFirst)
{
    QByteArray main = DongleSimulator::mainConfigReply(DongleSimSettings{}, QHostAddress());
    // Bytes 174 and 175 hold the port: 0xA0 + 0x0F * 256 = 160 + 3840 = 4000. Swapped, the same
    // bytes would give 15 + 160 * 256 = 40975.
    main[174] = char(0xA0);
    main[175] = char(0x0F);
    EXPECT_EQ(publish(main, DongleSimulator::firmwareReply({})).IPDonglePort, "4000");
    main[174] = char(0x0F);
    main[175] = char(0xA0);
    EXPECT_NE(publish(main, DongleSimulator::firmwareReply({})).IPDonglePort, "4000");
}

TEST(DongleConfig, NamesAndLocationsAreCutAndCleaned)
{
    struct Case {
        QByteArray name; // the 16-byte field, NUL-padded
        QByteArray location; // the 48-byte field, NUL-padded
        const char *expectedName;
        const char *expectedLocation;
    };
    const Case cases[] = {
        {"PDU_Group 1", "Room 1", "PDU_Group 1", "Room 1"},
        {"Rack;7", "A#B&C'D\"E\\F", "Rack7", "ABCDEF"},
        {"   padded   ", "  ", "padded", ""},
        {QByteArray("bell\x07"
                    "ok",
                    7),
         "tab\there", "bellok", "tabhere"},
        {"AAAAAAAAAAAAAAAA", "Location of thirty characters", "AAAAAAAAAAAAAAAA", "Location of thir"},
    };
    for (const Case &c : cases) {
        QByteArray main = DongleSimulator::mainConfigReply(DongleSimSettings{}, QHostAddress());
        // Writing into the finished reply puts these exact bytes before the parser, whatever the
        // simulator would do with such a setting.
        putField(main, MainConfigOffset::DeviceName, c.name, 16);
        putField(main, MainConfigOffset::Location, c.location, 48);
        const IPDongleProperties p = publish(main, DongleSimulator::firmwareReply({}));
        EXPECT_EQ(p.IPDongleDeviceName, c.expectedName) << c.name.constData();
        EXPECT_EQ(p.IPDongleLocation, c.expectedLocation) << c.location.constData();
    }
}

// The stored digests were made from at most 15 characters: a dongle with a
// 16-character password does not match the digest of the whole password.
TEST(DongleConfig, PasswordDigestCoversTheFirstFifteenCharacters)
{
    DongleSimSettings s;
    s.password = "ABCDEFGHIJKLMNOP";
    const IPDongleProperties p =
        publish(DongleSimulator::mainConfigReply(s, QHostAddress()), DongleSimulator::firmwareReply(s));
    EXPECT_EQ(p.IPDonglePassword, toEncryptPassword("ABCDEFGHIJKLMNO"));
    EXPECT_NE(p.IPDonglePassword, toEncryptPassword("ABCDEFGHIJKLMNOP"));

    // An empty password takes the same path as a set one and is published as the digest of empty
    // text.
    s.password = "";
    EXPECT_EQ(publish(DongleSimulator::mainConfigReply(s, QHostAddress()), DongleSimulator::firmwareReply(s))
                  .IPDonglePassword,
              toEncryptPassword(""));
}

TEST(DongleConfig, FirmwareIsBothPartsJoinedByAHyphen)
{
    DongleSimSettings s;
    s.firmwarePart1 = "1.02";
    s.firmwarePart2 = "B3";
    const QByteArray firmware = DongleSimulator::firmwareReply(s);
    // 845 is the size that marks a reply as a firmware block, so a reply of another length would
    // not stand for what the link receives.
    ASSERT_EQ(firmware.size(), 845);
    EXPECT_EQ(publish(DongleSimulator::mainConfigReply(s, QHostAddress()), firmware).IPDongleFirmware, "1.02-B3");

    // Without a firmware block the parts stay as they were: empty at first.
    DongleConfig config;
    // The settings do carry firmware parts, but this main reply does not deliver them. Publishing
    // adds the hyphen unconditionally, so two empty parts give "-".
    ParseMainConfig(notation(DongleSimulator::mainConfigReply(s, QHostAddress())), config);
    EXPECT_EQ(PublishDongleConfig(config).IPDongleFirmware, "-");
}
