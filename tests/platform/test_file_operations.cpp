/*
 * Checks the copy, remove, wildcard and text file functions of platform against real files in a
 * test folder. The put, path and contentOf helpers work on names inside that folder, while the
 * wildcard and removable path rules are tested on plain text. Several tests plant links, since
 * following one could copy, overwrite or delete files outside the folder named.
 */
#include "platform/FileOperations.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/TempFolderTest.h"

namespace {

using Files = TempFolderTest;

} // namespace

// The copy merges: a file of the same name is replaced, others in the destination stay, and
// missing destination folders are made at any depth shown here.
TEST_F(Files, CopyFolderContentsCopiesEverythingAndOverwrites)
{
    put("src/index.php", "new");
    put("src/.htaccess", "hidden");
    put("src/img/logo.png", "png");
    put("src/noext", "plain");
    put("dst/index.php", "old");
    put("dst/keep.txt", "kept");

    EXPECT_TRUE(platform::copyFolderContents(path("src"), path("dst")));

    EXPECT_EQ(contentOf("dst/index.php"), "new");
    EXPECT_EQ(contentOf("dst/.htaccess"), "hidden");
    EXPECT_EQ(contentOf("dst/img/logo.png"), "png");
    EXPECT_EQ(contentOf("dst/noext"), "plain");
    EXPECT_EQ(contentOf("dst/keep.txt"), "kept");

    EXPECT_TRUE(platform::copyFolderContents(path("src"), path("fresh/deep")));
    EXPECT_EQ(contentOf("fresh/deep/img/logo.png"), "png");
}

TEST_F(Files, CopyNeverFollowsLinkedFoldersNorWritesThroughALink)
{
    put("outside/secret", "secret");
    put("src/page", "page");
    ASSERT_TRUE(QFile::link(path("outside"), path("src/linked")));
    // This link points back to the folder that holds it, so a copy that followed it would descend
    // without end.
    ASSERT_TRUE(QFile::link(path("src"), path("src/loop")));
    // The destination file is a link to a file outside: the copy replaces the
    // link and leaves the outside file alone.
    put("elsewhere", "untouched");
    // QFile::link makes no folders, so the destination must exist before the link is planted.
    QDir().mkpath(path("dst"));
    ASSERT_TRUE(QFile::link(path("elsewhere"), path("dst/page")));

    EXPECT_TRUE(platform::copyFolderContents(path("src"), path("dst")));

    EXPECT_FALSE(QFileInfo::exists(path("dst/linked")));
    EXPECT_FALSE(QFileInfo::exists(path("dst/loop")));
    EXPECT_EQ(contentOf("dst/page"), "page");
    EXPECT_FALSE(QFileInfo(path("dst/page")).isSymLink());
    EXPECT_EQ(contentOf("elsewhere"), "untouched");
}

TEST_F(Files, CopyIntoItselfIsRefused)
{
    put("src/a", "a");
    EXPECT_FALSE(platform::copyFolderContents(path("src"), path("src")));
    // A copy into its own subfolder would keep finding what it had just written. The refusal has
    // to come before the subfolder is made.
    EXPECT_FALSE(platform::copyFolderContents(path("src"), path("src/sub")));
    EXPECT_FALSE(QFileInfo::exists(path("src/sub")));
    EXPECT_FALSE(platform::copyFolderContents(path("none"), path("dst")));
}

TEST_F(Files, CopyFilesTakesAFileAFolderOrAPattern)
{
    put("pkg/php_pgsql.dll", "dll");
    put("pkg/readme", "readme");
    put("pkg/a.txt", "a");
    put("pkg/b.txt", "b");

    EXPECT_TRUE(platform::copyFiles(path("pkg/php_pgsql.dll"), path("system/")));
    EXPECT_EQ(contentOf("system/php_pgsql.dll"), "dll");

    EXPECT_TRUE(platform::copyFiles(path("pkg/readme"), path("docs/readme.txt")));
    EXPECT_EQ(contentOf("docs/readme.txt"), "readme");

    // With a pattern the destination is a folder even without a trailing slash, whereas for the
    // single file above it was the new file name. The pattern *.* also takes readme, which has no
    // dot, hence four files below.
    EXPECT_TRUE(platform::copyFiles(path("pkg/*.txt"), path("texts")));
    EXPECT_EQ(QDir(path("texts")).entryList(QDir::Files), (QStringList{"a.txt", "b.txt"}));

    EXPECT_TRUE(platform::copyFiles(path("pkg/*.*"), path("all")));
    EXPECT_EQ(QDir(path("all")).entryList(QDir::Files).size(), 4);

    EXPECT_FALSE(platform::copyFiles(path("pkg/none"), path("x")));
    EXPECT_FALSE(QFileInfo::exists(path("x")));
}

TEST(Wildcard, MatchesStarAndQuestionMark)
{
    struct Case {
        const char *name, *pattern;
        bool matches;
    };
    // The whole name must match. A star may stand for nothing, as in "ac", and a question mark for
    // exactly one character. For "abcbc" against "a*bc" the star has to pass over the first "bc"
    // to reach the end. Brackets are ordinary characters.
    const Case cases[] = {
        {"a.txt", "*.txt", true},   {"a.txt.bak", "*.txt", false}, {"a.txt", "?.txt", true},
        {"ab.txt", "?.txt", false}, {"abc", "a*c", true},          {"ac", "a*c", true},
        {"abcbc", "a*bc", true},    {"abcd", "a*c", false},        {"", "*", true},
        {"x", "", false},           {"[a]", "[a]", true},          {"a", "[a]", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::matchesWildcard(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
}

TEST_F(Files, RemoveDeletesAFolderWithItsContentButNothingBehindALink)
{
    put("outside/keep", "keep");
    put("day/a.csv");
    put("day/sub/b.csv");
    put("day/.hidden");
    ASSERT_TRUE(QFile::link(path("outside"), path("day/sub/to-folder")));
    ASSERT_TRUE(QFile::link(path("outside/keep"), path("day/to-file")));
    // A dangling link counts as not existing in QFileInfo::exists, yet it must be removed too or
    // the folder would not be empty.
    ASSERT_TRUE(QFile::link(path("nowhere"), path("day/dangling")));
    QFile::setPermissions(path("day/a.csv"), QFile::ReadOwner); // read-only goes too

    EXPECT_TRUE(platform::removePath(path("day")));

    EXPECT_FALSE(QFileInfo::exists(path("day")));
    EXPECT_EQ(contentOf("outside/keep"), "keep");
}

TEST_F(Files, RemoveOfALinkRemovesOnlyTheLink)
{
    put("outside/keep", "keep");
    ASSERT_TRUE(QFile::link(path("outside"), path("link")));
    // The trailing slash would normally lead through the link to the folder behind it; it must not
    // do so here.
    EXPECT_TRUE(platform::removePath(path("link/")));
    EXPECT_FALSE(QFileInfo(path("link")).isSymLink());
    EXPECT_EQ(contentOf("outside/keep"), "keep");

    put("file");
    EXPECT_TRUE(platform::removePath(path("file")));
    EXPECT_FALSE(QFileInfo::exists(path("file")));
    EXPECT_FALSE(platform::removePath(path("file")));
}

TEST(RemovablePath, RefusesEmptyAndEveryFormOfTheRoot)
{
    // Paths are judged by where they lead: "/tmp/.." is the root and "a/.." the current folder,
    // both refused. "/a/../b" still names something below the root, and "..b" is an ordinary name.
    for (const char *refused : {"", "/", "//", "/.", "/./", "/tmp/..", "/tmp/../..", "///.", ".", "..", "a/.."})
        EXPECT_FALSE(platform::isRemovablePath(refused)) << refused;
    for (const char *allowed : {"/tmp/x", "/tmp/x/", "relative", "/a/../b", "/a/..b"})
        EXPECT_TRUE(platform::isRemovablePath(allowed)) << allowed;
    EXPECT_FALSE(platform::removePath(""));
}

TEST_F(Files, TextLinesSplitOnEveryLineEnd)
{
    struct Case {
        QByteArray content;
        QStringList lines;
    };
    // CRLF counts as one line end, and a lone CR or LF also ends a line. A final line end adds no
    // empty line, so "\r\n" alone gives one. Bytes above 127 become the characters of the same
    // number.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"caf\xe9\x80", {QString::fromLatin1("caf\xe9\x80")}},
    };
    for (const Case &c : cases) {
        put("t.txt", c.content);
        QStringList lines{"stale"};
        EXPECT_TRUE(platform::readTextLines(path("t.txt"), &lines));
        EXPECT_EQ(lines, c.lines) << c.content.toStdString();
    }
    // The old content must go on failure as well, so a caller never mistakes it for lines just
    // read.
    QStringList lines{"stale"};
    EXPECT_FALSE(platform::readTextLines(path("none.txt"), &lines));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_FALSE(platform::readTextLines(dir.path(), &lines));
}

TEST_F(Files, TextIsWrittenAsSingleBytes)
{
    EXPECT_TRUE(platform::writeTextFile(path("t.txt"), QString::fromLatin1("caf\xe9\r\nno end")));
    EXPECT_EQ(contentOf("t.txt"), "caf\xe9\r\nno end");
    // Appending adds no line end before the new text, so "a" joins "no end". Each line is written
    // with a CRLF after it, the last one included.
    EXPECT_TRUE(platform::writeTextLines(path("t.txt"), {"a"}, true));
    EXPECT_EQ(contentOf("t.txt"), "caf\xe9\r\nno enda\r\n");
    EXPECT_TRUE(platform::writeTextLines(path("t.txt"), {"b", ""}, false));
    EXPECT_EQ(contentOf("t.txt"), "b\r\n\r\n");
    EXPECT_FALSE(platform::writeTextFile(path("no/folder/t.txt"), "x"));
    EXPECT_FALSE(platform::writeTextLines(path("no/folder/t.txt"), {"x"}, true));
}
