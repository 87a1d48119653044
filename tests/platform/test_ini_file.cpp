/*
 * Fixes the rules by which settings are found and changed, first on bytes in memory through
 * IniFile and then on real files through the platform functions. The in-memory rules are mostly
 * tables of cases run by parameterised tests. The disk tests each work in a temporary folder of
 * their own and look at defaults, refused writes, replacement of the whole file, permissions and
 * the size limit of the control file. One rule runs through both halves: a change that is refused
 * leaves the earlier bytes exactly as they were.
 */
#include "platform/IniFile.h"
#include "platform/SNMPSettingFile.h"
#include "tests/support/LoggedWarnings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

using platform::IniFile;

namespace {

struct ReadCase {
    const char *name;
    // Bytes rather than text, so that a row can hold single bytes such as 0xE9 and exact line
    // ends.
    QByteArray content;
    QString section;
    QString key;
    // nullopt means that the key is not found, which is different from an empty string for a key
    // with nothing after the equals sign.
    std::optional<QString> expected;
};

// Far longer than the 999 characters readIniString gives by default, to show that IniFile itself
// cuts nothing. It must stay above readCases, whose initialisation uses it.
const QString longValue(5000, QLatin1Char('x'));

// A lookup stays in the first section of the name: with k in [A] and j in a later [a], j is not
// found. Blanks are trimmed before quotes are looked at, and quotes go only as a matching pair, so
// a value of one lone quote survives.
const ReadCase readCases[] = {
    {"plain", "[A]\r\nk=v\r\n", "A", "k", QString("v")},
    {"names ignore case", "[SeCtIoN]\nKeY=v\n", "section", "KEY", QString("v")},
    {"missing key", "[A]\nk=v\n", "A", "j", std::nullopt},
    {"missing section", "[A]\nk=v\n", "B", "k", std::nullopt},
    {"empty file", "", "A", "k", std::nullopt},
    {"empty value", "[A]\nk=\n", "A", "k", QString("")},
    {"blanks and tabs trimmed", "[A]\n \t k \t=  v w \t\n", "A", "k", QString("v w")},
    {"no-break space kept", "[A]\nk=\xa0v\xa0\n", "A", "k", QString::fromLatin1("\xa0v\xa0")},
    {"double quotes dropped", "[A]\nk= \"v w\" \n", "A", "k", QString("v w")},
    {"single quotes dropped", "[A]\nk='v'\n", "A", "k", QString("v")},
    {"unmatched quotes kept", "[A]\nk=\"v'\n", "A", "k", QString("\"v'")},
    {"lone quote kept", "[A]\nk=\"\n", "A", "k", QString("\"")},
    {"no trailing line end", "[A]\nk=v", "A", "k", QString("v")},
    {"CR LF line ends", "[A]\r\nk=v\r\nj=w\r\n", "A", "k", QString("v")},
    {"lone CR line ends", "[A]\rk=v\rj=w\r", "A", "j", QString("w")},
    {"first duplicate key wins", "[A]\nk=1\nk=2\n", "A", "k", QString("1")},
    {"first duplicate section wins", "[A]\nk=1\n[B]\n[a]\nk=2\nj=3\n", "A", "k", QString("1")},
    {"later duplicate section unread", "[A]\nk=1\n[a]\nj=3\n", "A", "j", std::nullopt},
    {"key before any section unread", "k=0\n[A]\nj=1\n", "A", "k", std::nullopt},
    {"key of another section unread", "[A]\nk=1\n[B]\nj=2\n", "A", "j", std::nullopt},
    {"comment never a key", "[A]\n;k=1\n", "A", ";k", std::nullopt},
    {"comment before key", "[A]\n; note\nk=1\n", "A", "k", QString("1")},
    {"line without equals never a key", "[A]\nfoo\nk=v\n", "A", "foo", std::nullopt},
    {"value holding equals", "[A]\nk=a=b\n", "A", "k", QString("a=b")},
    {"section name trimmed", "[ A ] ; note\nk=v\n", "a", "k", QString("v")},
    {"key name with blank inside", "[Mail]\nEvent time=2024/01/02\n", "Mail", "event time", QString("2024/01/02")},
    {"single-byte text", "[A]\nk=caf\xe9\n", "A", "k", QString::fromLatin1("caf\xe9")},
    {"very long value whole", "[A]\nk=" + longValue.toLatin1() + "\n", "A", "k", longValue},
};

// Adds nothing of its own; it ties the case type to the parameterised test.
class IniRead : public testing::TestWithParam<ReadCase> { };

} // namespace

TEST_P(IniRead, FindsTheValueByTheProfileRules)
{
    const ReadCase &c = GetParam();
    // Both sides are optional, so a row expecting nullopt fails if even an empty value is found.
    EXPECT_EQ(IniFile(c.content).value(c.section, c.key), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Contents, IniRead, testing::ValuesIn(readCases),
                         [](const testing::TestParamInfo<ReadCase> &info) {
                             // gtest accepts only letters, digits and underscores here, and the
                             // names must be unique. "names ignore case" becomes
                             // names_ignore_case, so two rows must not differ in punctuation
                             // alone.
                             std::string name = info.param.name;
                             for (char &ch : name) {
                                 // isalnum is undefined for negative values, which a plain char
                                 // can hold.
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             }
                             return name;
                         });

namespace {

struct WriteCase {
    const char *name;
    QByteArray before;
    QString section;
    QString key;
    QString value;
    // Compared byte for byte, so line ends, blank lines and comments count as much as the key.
    QByteArray after;
};

// New lines take the line end the file already uses, and CR LF when it is empty. A new key goes
// right after the last key of its section, so ";tail" stays behind n=2. When the file ends without
// a line end, as in "[A]\nk=1", that line is ended first and a blank line follows before the new
// section.
const WriteCase writeCases[] = {
    {"into an empty file", "", "A", "k", "v", "[A]\r\nk=v\r\n"},
    {"new key after the last key of its section", "[A]\r\nk=1\r\n\r\n[B]\r\nj=2\r\n", "a", "n", "3",
     "[A]\r\nk=1\r\nn=3\r\n\r\n[B]\r\nj=2\r\n"},
    {"new key into a section without keys", "[A]\r\n[B]\r\nj=2\r\n", "A", "k", "1", "[A]\r\nk=1\r\n[B]\r\nj=2\r\n"},
    {"existing key replaced, spelling and LF ends kept", "; head\n[a]\n  Key = old\nz=1\n", "A", "KEY", "new",
     "; head\n[a]\nKey=new\nz=1\n"},
    {"new section last, after a blank line", "[A]\nk=1", "B", "j", "2", "[A]\nk=1\n\n[B]\nj=2\n"},
    {"only the first duplicate key changes", "[A]\r\nk=1\r\nk=2\r\n", "A", "k", "3", "[A]\r\nk=3\r\nk=2\r\n"},
    {"keys before any section stay", "x=1\r\n[A]\r\n", "A", "k", "v", "x=1\r\n[A]\r\nk=v\r\n"},
    {"comments and odd lines stay in place", "[A]\r\n;c\r\nfoo\r\nk=1\r\n;tail\r\n", "A", "n", "2",
     "[A]\r\n;c\r\nfoo\r\nk=1\r\nn=2\r\n;tail\r\n"},
    {"empty value", "[A]\r\nk=1\r\n", "A", "k", "", "[A]\r\nk=\r\n"},
    {"single-byte text", "", "A", "k", QString::fromLatin1("caf\xe9"), "[A]\r\nk=caf\xe9\r\n"},
};

class IniWrite : public testing::TestWithParam<WriteCase> { };

} // namespace

TEST_P(IniWrite, ChangesOnlyTheKeyAndKeepsTheRest)
{
    const WriteCase &c = GetParam();
    IniFile file(c.before);
    // Stops here on a refusal, since the comparisons below would only repeat the failure.
    ASSERT_TRUE(file.setValue(c.section, c.key, c.value));
    EXPECT_EQ(file.toBytes(), c.after);
    // Parses the written bytes afresh, so the value must survive a full round trip and not just
    // sit in the object.
    EXPECT_EQ(IniFile(file.toBytes()).value(c.section, c.key), c.value);
}

INSTANTIATE_TEST_SUITE_P(Contents, IniWrite, testing::ValuesIn(writeCases),
                         [](const testing::TestParamInfo<WriteCase> &info) {
                             // The same rule for test names applies here: in "replaced, spelling"
                             // the comma and the blank each become an underscore.
                             std::string name = info.param.name;
                             for (char &ch : name) {
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             }
                             return name;
                         });

// Values come from web settings: a line break would let one value plant other
// keys or sections in the file.
TEST(IniWrite, RefusesNamesAndValuesThatWouldBreakTheFile)
{
    struct Refused {
        QString section, key, value;
    };
    // Each name would be read back as something else. A key "a=b" with value 1 would come back as
    // key a with value "b=1", "[x" would open a section, ";x" would be a comment, and "]" would
    // end the section name early. A key of blanks is nothing once trimmed.
    const Refused refused[] = {
        {"Settings", "Community", "public\r\nClose=1"},
        {"Settings", "Community", "public\n[Application]"},
        {"Settings", "a=b", "1"},
        {"Settings", "a\nb", "1"},
        {"Settings", "", "1"},
        {"Settings", "  ", "1"},
        {"Settings", "[x", "1"},
        {"Settings", ";x", "1"},
        {"Set]tings", "k", "1"},
        {"Set\r\ntings", "k", "1"},
    };
    const QByteArray before = "[Settings]\r\nCommunity=public\r\n";
    for (const Refused &r : refused) {
        IniFile file(before);
        EXPECT_FALSE(file.setValue(r.section, r.key, r.value)) << r.section.toStdString() << "/" << r.key.toStdString();
        EXPECT_EQ(file.toBytes(), before);
    }
}

TEST(IniFile, RemovesEverySectionOfTheNameWithItsLines)
{
    // A section runs to the next header, so the comment above [B] belongs to [A] and goes with it.
    // Both [A] and [a] are removed, although a lookup reads only the first.
    IniFile file("; head\n[A]\nk=1\n; about B\n[B]\nj=2\n[a]\nm=3\n");
    EXPECT_TRUE(file.removeSection("a"));
    EXPECT_EQ(file.toBytes(), "; head\n[B]\nj=2\n");
    // False reports that no section of the name was left to remove.
    EXPECT_FALSE(file.removeSection("A"));
    EXPECT_EQ(file.toBytes(), "; head\n[B]\nj=2\n");
}

class IniOnDisk : public testing::Test {
protected:
    QString path(const char *name) const { return dir.filePath(name); }

    static QByteArray contentOf(const QString &file)
    {
        QFile in(file);
        // The marker keeps a file that cannot be opened from passing as an empty one.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }

    static void put(const QString &file, const QByteArray &bytes)
    {
        // The file is flushed and closed when this object goes out of scope, so the caller can
        // read it back at once. A failed ASSERT leaves only this helper, not the calling test.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    // gtest builds a new fixture for each test, so every test starts with an empty folder, which
    // is removed when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(IniOnDisk, MissingFileGivesTheDefaultAndValuesAreCutAtTheBuffer)
{
    EXPECT_EQ(platform::readIniString(path("none.ini"), "A", "k", "0"), "0");
    EXPECT_EQ(platform::readIniString(dir.path(), "A", "k", "0"), "0"); // a folder is no file

    put(path("long.ini"), "[A]\r\nk=" + QByteArray(1200, 'v') + "\r\n");
    // The size counts one place for a terminator, as a C buffer would: 4 leaves the three
    // characters "def", and the default leaves 999. The cut applies to the default text as well,
    // and size 0 gives an empty string.
    EXPECT_EQ(platform::readIniString(path("long.ini"), "A", "k", "0"), QString(999, QLatin1Char('v')));
    EXPECT_EQ(platform::readIniString(path("long.ini"), "A", "k", "0", 10000), QString(1200, QLatin1Char('v')));
    EXPECT_EQ(platform::readIniString(path("long.ini"), "A", "none", "default", 4), "def");
    EXPECT_EQ(platform::readIniString(path("long.ini"), "A", "k", "0", 0), "");
}

TEST_F(IniOnDisk, WritingCreatesTheFileButNoMissingFolder)
{
    EXPECT_TRUE(platform::writeIniString(path("new.ini"), "KVR", "Setup", "1"));
    EXPECT_EQ(contentOf(path("new.ini")), "[KVR]\r\nSetup=1\r\n");
    EXPECT_EQ(platform::readIniString(path("new.ini"), "kvr", "setup", "0"), "1");

    EXPECT_FALSE(platform::writeIniString(path("no/such/folder/x.ini"), "A", "k", "v"));
    // Not even the first folder of the path may be left behind by the failed write.
    EXPECT_FALSE(QFile::exists(path("no")));

    EXPECT_FALSE(platform::writeIniString(dir.path(), "A", "k", "v")); // a folder is no file
}

// The other program may read the file at any moment: the write goes to a new
// file that replaces the old one, so a reader holding the old one never sees a
// mixture, and the file keeps its permissions.
TEST_F(IniOnDisk, WriteReplacesTheFileInOneStepAndKeepsItsPermissions)
{
    const QString file = path("Config.ini");
    put(file, "[KVR]\r\nSetup=0\r\n");
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    // Opened before the write and read after it. A rewrite in place would show the new bytes
    // through this handle, while a replacement leaves it on the old file.
    QFile reader(file);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));

    ASSERT_TRUE(platform::writeIniString(file, "KVR", "Setup", "1"));

    EXPECT_EQ(reader.readAll(), "[KVR]\r\nSetup=0\r\n");
    EXPECT_EQ(contentOf(file), "[KVR]\r\nSetup=1\r\n");
    const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    EXPECT_EQ(QFile::permissions(file) & others, QFileDevice::Permissions());
    EXPECT_TRUE(QFile::permissions(file).testFlags(QFile::ReadOwner | QFile::WriteOwner));
    // Hidden files are listed too, so a temporary file left over from the replacement would be
    // noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Config.ini"});
}

// The control file names the agent's database login: only its owner may read
// it, whether a write creates it, replaces it, or replaces a copy that was
// removed or put back with another mode meanwhile.
TEST_F(IniOnDisk, ControlFileIsAlwaysWrittenForItsOwnerAlone)
{
    // The owner-only rule goes with this file name; temp.ini below is written by the same function
    // and keeps its mode.
    const QString file = dir.filePath(platform::snmpsetting::FileName);
    const QFileDevice::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const QFileDevice::Permissions wide = ownerOnly | QFile::ReadGroup | QFile::ReadOther;
    const struct {
        const char *what;
        std::optional<QFileDevice::Permissions> before; // nothing: no file
    } cases[] = {
        {"created", std::nullopt},
        {"replaced, mode 0644", wide},
        {"replaced, mode 0600", ownerOnly},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the previous round wrote, so that c.before alone decides the starting
        // state.
        QFile::remove(file);
        if (c.before) {
            put(file, "[Application]\r\nService=0\r\n");
            ASSERT_TRUE(QFile::setPermissions(file, *c.before));
        }
        ASSERT_TRUE(platform::writeIniString(file, "Voltmere_DBConnect", "UserPassword", "secret"));
        // Qt also reports the current user's access as separate bits, which are masked out to
        // leave owner, group and others.
        EXPECT_EQ(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly);
    }

    // Another settings file keeps the mode it has.
    const QString other = path("temp.ini");
    put(other, "[temp]\r\ndata=1\r\n");
    ASSERT_TRUE(QFile::setPermissions(other, wide));
    ASSERT_TRUE(platform::writeIniString(other, "temp", "data", "2"));
    EXPECT_EQ(QFile::permissions(other) & ~(QFile::ReadUser | QFile::WriteUser), wide);
}

// The programs write a control file of a few hundred bytes. One of megabytes
// (grown by hand or by a fault) would be parsed whole and written back at
// every key, every second, by both programs: it is damaged, said once, and
// neither read nor rewritten while it stays so. Other files are read whatever
// their size.
TEST_F(IniOnDisk, FarTooLargeControlFileIsNeitherReadNorRewritten)
{
    const QString file = dir.filePath(platform::snmpsetting::FileName);
    QByteArray comments;
    // Stops just past 2 MiB: at 36 bytes a line, 58255 lines make 2097180 bytes.
    while (comments.size() <= 2 * 1024 * 1024)
        comments += "; a comment line that nobody wrote\r\n";
    // The valid section comes first, so code that did parse the file would return 1 and not the
    // default 0 expected below.
    const QByteArray damaged = "[Application]\r\nService=1\r\n" + comments;
    put(file, damaged);

    // Has to exist before the first access, because the warning is given only once for a lasting
    // damage.
    LoggedWarnings log;
    EXPECT_EQ(platform::readIniString(file, "Application", "Service", "0"), "0");
    EXPECT_EQ(platform::iniString(platform::readIniFile(file), "Application", "Service", "0"), "0");
    EXPECT_FALSE(platform::writeIniString(file, "Application", "Service", "0"));
    EXPECT_FALSE(platform::deleteIniSection(file, "Application"));
    EXPECT_EQ(contentOf(file), damaged);
    // Four refused calls, two reads and two changes, together give a single warning.
    ASSERT_EQ(log.lines.size(), 1) << log.lines.join('\n').toStdString();
    EXPECT_TRUE(log.lines.first().contains("far larger than any settings file the programs write"))
        << log.lines.first().toStdString();

    // Mended, it is read and written again, and a new damage is said again.
    put(file, "[Application]\r\nService=1\r\n");
    // Access to the mended file also ends the silence: the next damage brings the count of
    // warnings to 2.
    EXPECT_EQ(platform::readIniString(file, "Application", "Service", "0"), "1");
    EXPECT_TRUE(platform::writeIniString(file, "Application", "Close", "0"));
    put(file, damaged);
    EXPECT_EQ(platform::readIniString(file, "Application", "Service", "0"), "0");
    EXPECT_EQ(log.lines.size(), 2);

    const QString log2 = path("Debug.ini");
    put(log2, damaged);
    // The same bytes under another name are parsed as usual, so it is the name that brings the
    // limit into force.
    EXPECT_EQ(platform::readIniString(log2, "Application", "Service", "0"), "1");
}

TEST_F(IniOnDisk, RefusedValueLeavesTheFileAlone)
{
    const QString file = path("SNMPSetting.ini");
    put(file, "[Settings]\r\nCommunity=public\r\n");
    EXPECT_FALSE(platform::writeIniString(file, "Settings", "Community", "x\r\n[Application]\r\nClose=1"));
    EXPECT_EQ(contentOf(file), "[Settings]\r\nCommunity=public\r\n");
}

TEST_F(IniOnDisk, DeletingASectionOfAMissingFileCreatesNothing)
{
    // A section that is not there counts as deleted, both for a missing file and for a file
    // without it. IniFile::removeSection returns false in the latter case.
    EXPECT_TRUE(platform::deleteIniSection(path("none.ini"), "A"));
    EXPECT_FALSE(QFile::exists(path("none.ini")));

    put(path("x.ini"), "[A]\nk=1\n[B]\nj=2\n");
    EXPECT_TRUE(platform::deleteIniSection(path("x.ini"), "b"));
    EXPECT_EQ(contentOf(path("x.ini")), "[A]\nk=1\n");
    EXPECT_TRUE(platform::deleteIniSection(path("x.ini"), "missing"));
    EXPECT_EQ(contentOf(path("x.ini")), "[A]\nk=1\n");
}

// A mail file's seven keys go in with one replacement: a value that cannot
// be written leaves the file as it was, not half changed.
TEST_F(IniOnDisk, SeveralKeysGoInWithOneReplacementOrNotAtAll)
{
    const QString file = path("mail.ini");
    put(file, "[Mail]\r\nTo=a@example.com\r\n");
    // Returns the change to apply as a function. The title is captured by value because that
    // function runs after this call has returned.
    const auto setBoth = [](const QString &title) {
        return [title](platform::IniFile &f) {
            return f.setValue("Mail", "To", "b@example.com") && f.setValue("Mail", "Title", title);
        };
    };

    // To is accepted and Title is then refused, so the function returns false with one key already
    // changed in memory. The file must show neither change.
    EXPECT_FALSE(platform::updateIniFile(file, setBoth("two\r\nlines")));
    EXPECT_EQ(contentOf(file), "[Mail]\r\nTo=a@example.com\r\n");

    EXPECT_TRUE(platform::updateIniFile(file, setBoth("one line")));
    EXPECT_EQ(contentOf(file), "[Mail]\r\nTo=b@example.com\r\nTitle=one line\r\n");

    // Contents read once give every key as readIniString gives it.
    const platform::IniFile read = platform::readIniFile(file);
    EXPECT_EQ(platform::iniString(read, "mail", "title", "0"), platform::readIniString(file, "mail", "title", "0"));
    EXPECT_EQ(platform::iniString(read, "Mail", "Cc", "0"), "0");
    // Size 3 leaves two characters, the same counting as in readIniString.
    EXPECT_EQ(platform::iniString(read, "Mail", "To", "0", 3), "b@");
    EXPECT_EQ(platform::iniString(platform::readIniFile(path("none.ini")), "Mail", "To", "0"), "0");
    // A folder reads like a missing file: no contents, so the default is returned.
    EXPECT_EQ(platform::iniString(platform::readIniFile(dir.path()), "Mail", "To", "0"), "0");
}
