// The identity replies of a PDU (model, location, name, outlet names) over
// reply bytes as a simulated PDU sends them, with model files of the test's
// own and the one the program ships.

#include "tests/service/StatusReplies.h"

#include "device_link/mGSini.h"
#include "service/IdentityReplies.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvantis;
using namespace statustest;

namespace {

// Both indexes are spelled out in the expected sink texts such as "pdu 2 1 Name", so a change here
// must be carried into those strings.
constexpr qint16 G = 2;
constexpr int P = 1;

// A reply whose 22 model bytes are exactly these (any byte value).
QString modelReplyBytes(const QByteArray &bytes)
{
    // The model field starts at byte 7. leftJustified pads a short text with spaces but does not
    // cut a long one, so more than 22 bytes would lengthen the reply and shift whatever follows
    // the field.
    QByteArray reply = DongleSimulator::pduReply(P, 0x1A);
    reply.replace(7, 22, bytes.leftJustified(22, ' '));
    return notation(reply);
}

// googletest builds a new fixture for each test, so the directory, the model file and the sink
// start fresh. The dongle table outlives the fixture and has to be reset in TearDown.
class IdentityReplies : public ::testing::Test {
protected:
    void SetUp() override
    {
        setUpGroup(G, "03");
        m_file = m_dir.filePath(QStringLiteral("ModelMapper.ini"));
        // VM-12 and VM-ZERO give usable layouts, and the other sections each break one rule: too
        // many outlets, four outlets with three order entries, a non-numeric entry and a zero
        // entry. The outlet numbers of VM-12 run backwards in its second row, so that a lookup by
        // position and one by number give different results.
        writeModelFile("[VM-12]\n"
                       "RowDataV2=12111111,2121\n"
                       "OutletOrderV2=1,2,3,4,5,6,7,8,12,11,10,9\n"
                       "OutletControlV2=110111110010\n"
                       "[VM-ZERO]\n"
                       "RowDataV2=1010,11\n"
                       "OutletOrderV2=1,2,3,4\n"
                       "OutletControlV2=1\n"
                       "[VM-25]\n"
                       "RowDataV2=1111111111111,111111111111\n"
                       "OutletOrderV2=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25\n"
                       "OutletControlV2=1111111111111111111111111\n"
                       "[VM-SHORT]\n"
                       "RowDataV2=1111\n"
                       "OutletOrderV2=1,2,3\n"
                       "OutletControlV2=1111\n"
                       "[VM-BADORDER]\n"
                       "RowDataV2=111\n"
                       "OutletOrderV2=1,x,3\n"
                       "OutletControlV2=111\n"
                       "[VM-ZEROORDER]\n"
                       "RowDataV2=11\n"
                       "OutletOrderV2=1,0\n"
                       "OutletControlV2=11\n");
    }
    void TearDown() override { resetTables(); }

    void writeModelFile(const QByteArray &text)
    {
        QFile f(m_file);
        // ASSERT_TRUE leaves the function with a plain return, so this helper has to return void.
        // The file is closed when f goes out of scope, before a test reads it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    PDURecord &pdu() { return IPDongleTable[G].PDUs[P]; }
    OutletRecord &outlet(int o) { return pdu().Outlets[std::size_t(o)]; }

    void applyModel(const QByteArray &model) { applyModelReply(identityReply(0x1A, model)); }
    void applyModelReply(const QString &reply)
    {
        // Clearing first makes the recorded calls those of the latest reply alone, which the exact
        // call counts below depend on.
        m_sink.clear();
        ApplyPDUModel(reply, G, m_file, m_sink);
    }

    QTemporaryDir m_dir;
    QString m_file;
    RecordingSink m_sink;
};

TEST_F(IdentityReplies, ModelStoresTheLayoutOfItsRowsOrderAndControls)
{
    applyModel("VM-12");
    // There is one column list per outlet written: eight characters in the first row plus four in
    // the second.
    ASSERT_EQ(m_sink.outletColumns.size(), 12);
    const QStringList all{"OutletID", "OutletNumber", "OutletType", "OutletControl", "CircuitType"};
    for (const QStringList &columns : m_sink.outletColumns)
        EXPECT_EQ(columns, all);
    EXPECT_EQ(m_sink.calls.last(), "pdu 2 1 ModelNumber,TotalOutletNum,HumidityStatus");
    EXPECT_EQ(pdu().ModelNumber, "VM-12");
    EXPECT_EQ(pdu().TotalOutletNum, "12");
    EXPECT_EQ(pdu().HumidityStatus, "0");

    struct Expected {
        int o;
        const char *id, *number, *type, *control, *circuit;
    };
    // Type and circuit follow the outlet's position, but the control flag follows its number.
    // Index 9 is the second character of row "2121", so its type is 1 and its circuit is 1, the
    // second row. Its order entry is 11, and the 11th character of "110111110010" is 1; the
    // character at its own position, the 10th, is 0.
    const Expected cases[] = {
        {0, "01", "1", "1", "1", "0"},  {1, "02", "2", "2", "1", "0"},  {2, "03", "3", "1", "0", "0"},
        {7, "08", "8", "1", "1", "0"},  {8, "09", "12", "2", "0", "1"}, {9, "10", "11", "1", "1", "1"},
        {11, "12", "9", "1", "0", "1"},
    };
    for (const Expected &e : cases) {
        SCOPED_TRACE(e.o);
        EXPECT_EQ(outlet(e.o).OutletID, e.id);
        EXPECT_EQ(outlet(e.o).OutletNumber, e.number);
        EXPECT_EQ(outlet(e.o).OutletType, e.type);
        EXPECT_EQ(outlet(e.o).OutletControl, e.control);
        EXPECT_EQ(outlet(e.o).CircuitType, e.circuit);
    }
    EXPECT_TRUE(outlet(12).OutletID.isEmpty());

    // The same reply again changes nothing but still writes every outlet and the PDU.
    applyModel("VM-12");
    // Twelve outlet calls and then one PDU call. The trailing space in the expected texts is what
    // remains when the list of changed columns is empty.
    ASSERT_EQ(m_sink.calls.size(), 13);
    EXPECT_EQ(m_sink.calls.first(), "outlet 2 1 0 ");
    EXPECT_EQ(m_sink.calls.last(), "pdu 2 1 ");
}

TEST_F(IdentityReplies, ZerosInARowCountNoOutletButKeepThePositions)
{
    applyModel("VM-ZERO");
    EXPECT_EQ(pdu().TotalOutletNum, "4");
    // Row "1010" has two outlets, typed by its first two characters.
    EXPECT_EQ(outlet(0).OutletType, "1");
    EXPECT_EQ(outlet(1).OutletType, "0");
    // The first row gives indexes 0 and 1, so index 2 is the first outlet of row "11".
    EXPECT_EQ(outlet(2).CircuitType, "1");
    // Order entries beyond the control text give no control flag.
    EXPECT_EQ(outlet(0).OutletControl, "1");
    EXPECT_EQ(outlet(1).OutletControl, "");
}

TEST_F(IdentityReplies, ModelFileCases)
{
    struct Case {
        const char *what;
        QByteArray model;
        const char *total; // nullptr: the PDU's columns are not written
        int outletsWritten;
    };
    // Where total is nullptr, outletsWritten counts the outlets stored before the layout broke
    // off. "1,x,3" gives 1, because the valid 3 after the bad entry is not used either.
    const Case cases[] = {
        {"unknown model: no outlets", "VM-99", "0", 0},
        {"section names ignore case", "vm-12", "12", 12},
        {"more than 24 outlets", "VM-25", nullptr, 24},
        {"fewer order entries than outlets", "VM-SHORT", nullptr, 3},
        {"an order entry that is no number", "VM-BADORDER", nullptr, 1},
        {"an order entry below 1", "VM-ZEROORDER", nullptr, 1},
        // Characters that end a section name or start a comment in the file
        // never reach another section.
        {"closing bracket", "VM-12]", "0", 0},
        {"bracket pair", "[VM-12]", "0", 0},
        {"equals sign", "VM=12", "0", 0},
        {"semicolon", ";VM-12", "0", 0},
        {"blank model", "", "0", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Without the reset, a model number stored by an earlier case would still be there when a
        // broken layout is expected to leave it empty.
        resetTables();
        setUpGroup(G, "03");
        applyModel(c.model);
        EXPECT_EQ(m_sink.outletColumns.size(), c.outletsWritten);
        if (c.total) {
            // Only the start is compared, since the columns listed depend on which values changed
            // in each case.
            EXPECT_TRUE(m_sink.calls.last().startsWith("pdu 2 1 "));
            EXPECT_EQ(pdu().TotalOutletNum, c.total);
            EXPECT_EQ(pdu().ModelNumber, QString::fromLatin1(c.model).trimmed());
        } else {
            // A layout that breaks off keeps the outlets already written but makes no PDU call at
            // all, so the model number stays empty.
            EXPECT_TRUE(m_sink.pduColumns.isEmpty());
            EXPECT_TRUE(pdu().ModelNumber.isEmpty());
        }
    }
}

TEST_F(IdentityReplies, ModelTextIsCleanedAndNamesTheSensor)
{
    struct Case {
        QByteArray bytes;
        const char *model;
        const char *sensor;
    };
    // The sensor flag depends on letter case: "/T" and "/TH" set it while "/th" does not, and a
    // final "a" sets it while "A" does not. Most of these models have no section in the test's
    // file, which shows that model and flag are stored even without a layout.
    const Case cases[] = {
        {"VM-0820-S/TH", "VM-0820-S/TH", "1"},   {"VM-1632-D/T", "VM-1632-D/T", "1"},
        {"VM-2420-DA", "VM-2420-DA", "0"}, // upper-case A is no sensor
        {"VM-2420-Da", "VM-2420-Da", "1"},       {"VM-2420-D/th", "VM-2420-D/th", "0"},
        {"  VM-12\x01\x7f\xff  ", "VM-12", "0"}, {"VM#12", "VM#12", "0"}, // the model keeps # and the like
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        applyModelReply(modelReplyBytes(c.bytes));
        EXPECT_EQ(pdu().ModelNumber, c.model);
        EXPECT_EQ(pdu().HumidityStatus, c.sensor);
    }
}

TEST_F(IdentityReplies, NamesAreCleanedAndOnlyTheirRecordTouched)
{
    struct Case {
        quint8 commandByte;
        QByteArray text;
        const char *stored;
    };
    // Names lose quotes, semicolons, backslashes, ampersands and #, as well as control bytes,
    // while inner spaces stay. The 0x11 case must remain last, because the check after the loop
    // relies on "Server 5" still being stored for outlet 5.
    const Case cases[] = {
        {0x15, "PDU#1", "PDU1"}, {0x15, "  Main\x01 PDU  ", "Main PDU"}, {0x10, "Rack \"A\"; row'3", "Rack A row3"},
        {0x10, "a\\b&c", "abc"}, {0x11, "Server 5", "Server 5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        resetTables();
        setUpGroup(G, "03");
        m_sink.clear();
        const QString reply = identityReply(c.commandByte, c.text, 5);
        if (c.commandByte == 0x15) {
            ApplyPDUName(reply, G, m_sink);
            EXPECT_EQ(pdu().Name, c.stored);
            EXPECT_EQ(m_sink.calls, QStringList{"pdu 2 1 Name"});
        } else if (c.commandByte == 0x10) {
            ApplyPDULocation(reply, G, m_sink);
            EXPECT_EQ(pdu().Location, c.stored);
            EXPECT_EQ(m_sink.calls, QStringList{"pdu 2 1 Location"});
        } else {
            ApplyOutletNames(reply, G, 5, m_sink);
            EXPECT_EQ(outlet(5).OutletName, c.stored);
            // The neighbouring outlet must stay empty, which would catch an index that is off by
            // one.
            EXPECT_TRUE(outlet(4).OutletName.isEmpty());
            EXPECT_EQ(m_sink.calls, QStringList{"outlet 2 1 5 OutletName"});
        }
    }
    // The same name again writes an empty list.
    m_sink.clear();
    ApplyOutletNames(identityReply(0x11, "Server 5", 5), G, 5, m_sink);
    EXPECT_EQ(m_sink.calls, QStringList{"outlet 2 1 5 "});
}

TEST_F(IdentityReplies, OutOfRangeIndexesChangeNothing)
{
    // Valid outlet indexes end at 23, so 24 and -1 lie just outside on either side. The sink is
    // not cleared between the calls, so the one expectation at the end covers all six.
    ApplyOutletNames(identityReply(0x11, "X", 5), G, 24, m_sink);
    ApplyOutletNames(identityReply(0x11, "X", 5), G, -1, m_sink);
    ApplyPDUName(identityReply(0x15, "X"), 15, m_sink);
    ApplyPDUName(identityReply(0x15, "X"), -1, m_sink);
    QString badIndex = identityReply(0x15, "X");
    // The PDU index is not an argument of the Apply functions but comes from the reply itself.
    // Elements 3 and 4 are overwritten to put it out of range while the group index stays valid.
    badIndex = withElement(badIndex, 3, "1");
    badIndex = withElement(badIndex, 4, "6");
    ApplyPDUName(badIndex, G, m_sink);
    ApplyPDUModel(badIndex, G, m_file, m_sink);
    EXPECT_TRUE(m_sink.calls.isEmpty());
}

// The model file the program ships: every model in it makes a whole layout
// of 8, 16 or 24 outlets, and the simulated PDU's model is among them.
TEST(ShippedModelFile, EveryModelHasAWholeLayout)
{
    const QString file = QStringLiteral(CORVANTIS_MODEL_FILE);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Section names are taken from lines that begin with a bracket. Trimming drops a carriage
    // return first, so that removing one character at each end leaves just the name: "[VM-12]"
    // becomes "VM-12".
    QStringList models;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith('['))
            models << QString::fromLatin1(line.trimmed().mid(1, line.trimmed().size() - 2));
    EXPECT_TRUE(models.contains(QString::fromLatin1(SimulatedPDUReadings{}.model)));
    QSet<int> sizes;
    int withSensor = 0;
    for (const QString &model : models) {
        SCOPED_TRACE(model.toStdString());
        const ModelLayout layout = readModelLayout(model, file);
        EXPECT_TRUE(layout.complete);
        EXPECT_EQ(int(layout.outlets.size()), layout.total);
        sizes << layout.total;
        // An empty flag would mean that an outlet's number lies beyond the end of the model's
        // control text.
        for (const ModelOutlet &o : layout.outlets)
            EXPECT_FALSE(o.OutletControl.isEmpty());
        withSensor += modelSensorFlag(model) == u"1";
    }
    // Set equality works both ways: a model of another size fails, and so does a file in which one
    // of the three sizes no longer occurs.
    EXPECT_EQ(sizes, (QSet<int>{8, 16, 24}));
    // The file must hold at least one model with a sensor and one without, so a flag that came out
    // the same for every model would fail here.
    EXPECT_GT(withSensor, 0);
    EXPECT_LT(withSensor, models.size());
}

} // namespace
