/*
 * Exercises helpers for INI files, text files and folders on real files below the fixture's
 * temporary folder. Tests lay out files, call a helper and compare the resulting bytes or the
 * existence of paths. The recurring concern is what happens on missing or unusable paths: the
 * readers answer with a default, the writers report failure in their return value, and the folder,
 * delete and copy helpers carry on without an error.
 */
#include "device_link/mFileControl.h"
#include "device_link/mGSini.h"
#include "device_link/mGStxt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include "tests/support/TempFolderTest.h"

using namespace corvantis;

namespace {

using Helpers = TempFolderTest;

} // namespace

TEST_F(Helpers, GetIniGivesZeroForWhatIsMissingAndCutsAtTheBuffer)
{
    // Long has 1200 characters, more than the default limit lets through, so the cut becomes
    // visible.
    put("Config.ini", "[KVR]\r\nSetup=1\r\nBrowser=\r\nLong=" + QByteArray(1200, 'v') + "\r\n");
    const QString ini = path("Config.ini");

    EXPECT_EQ(toGetINI("KVR", "Setup", path("none.ini")), "0");
    EXPECT_EQ(toGetINI("KVR", "Setup", path("no/folder/none.ini")), "0");
    EXPECT_EQ(toGetINI("KVR", "Missing", ini), "0");
    EXPECT_EQ(toGetINI("Other", "Setup", ini), "0");
    EXPECT_EQ(toGetINI("kvr", "SETUP", ini), "1");
    // A key that is present with no value gives an empty string, and "0" is kept for a key,
    // section or file that is missing.
    EXPECT_EQ(toGetINI("KVR", "Browser", ini), "");
    EXPECT_EQ(toGetINI("KVR", "Long", ini), QString(999, QLatin1Char('v')));
    EXPECT_EQ(toGetINI("KVR", "Long", ini, 0), QString(999, QLatin1Char('v')));
    EXPECT_EQ(toGetINI("KVR", "Long", ini, 10000), QString(1200, QLatin1Char('v')));
    // The size includes one place that holds no text, so 5 gives four characters. In the same way
    // the default cut of 999 fits a size of 1000, and size 0 falls back to that default.
    EXPECT_EQ(toGetINI("KVR", "Long", ini, 5), "vvvv");
}

TEST_F(Helpers, SetIniCreatesFileSectionAndKeyAndReportsFailure)
{
    const QString ini = path("Cache/mail.ini");
    // The folder has to exist first, since toSetINI creates a file but no folders. The call with
    // no/folder below returns 0 for that reason.
    QDir().mkpath(path("Cache"));
    EXPECT_NE(toSetINI("Mail", "Event time", "2024/03/01 10:00:00", ini), 0);
    EXPECT_NE(toSetINI("Mail", "Title", "PDU alarm", ini), 0);
    // The key is found whatever its case. The value is replaced in place and the line keeps its
    // first spelling, Title.
    EXPECT_NE(toSetINI("Mail", "title", "PDU alarm 2", ini), 0);
    EXPECT_EQ(contentOf("Cache/mail.ini"), "[Mail]\r\nEvent time=2024/03/01 10:00:00\r\nTitle=PDU alarm 2\r\n");
    EXPECT_EQ(toGetINI("MAIL", "event TIME", ini), "2024/03/01 10:00:00");

    EXPECT_EQ(toSetINI("Mail", "Title", "x", path("no/folder/mail.ini")), 0);
    // A line break in a value would start a new line in the file. The write is refused and the old
    // value stays.
    EXPECT_EQ(toSetINI("Mail", "Title", "two\r\nlines", ini), 0);
    EXPECT_EQ(toGetINI("Mail", "Title", ini), "PDU alarm 2");
}

TEST_F(Helpers, GetTxtEndsEveryLineWithCrLf)
{
    struct Case {
        QByteArray content;
        QString text;
    };
    // A last line without an end gets one, a bare line feed becomes CR LF, and an empty file stays
    // empty instead of turning into one blank line. Bytes above 127 are read as Latin-1.
    const Case cases[] = {
        {"a\r\nb", "a\r\nb\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"", ""},
        {"\r\n\r\n", "\r\n\r\n"},
        {"extension_dir = \"C:/php/ext\"", "extension_dir = \"C:/php/ext\"\r\n"},
        {"\xe9t\xe9", QString::fromLatin1("\xe9t\xe9\r\n")},
    };
    for (const Case &c : cases) {
        put("t.txt", c.content);
        EXPECT_EQ(toGetTXT(path("t.txt")), c.text) << c.content.toStdString();
    }
    // A missing file and a folder both read as empty text, so a caller cannot tell them from an
    // empty file by the result.
    EXPECT_EQ(toGetTXT(path("none.txt")), "");
    EXPECT_EQ(toGetTXT(dir.path()), "");
}

TEST_F(Helpers, SetTxtWritesExactlyTheTextAndSetTxtLinesEndsEachLine)
{
    EXPECT_TRUE(toSetTXT(path("a.conf"), "first\r\nno end"));
    // The second text is shorter, 7 bytes after 13, so anything left of the first would show.
    EXPECT_TRUE(toSetTXT(path("a.conf"), QString::fromLatin1("r\xe9place")));
    EXPECT_EQ(contentOf("a.conf"), "r\xe9place");
    EXPECT_FALSE(toSetTXT(path("no/folder/a.conf"), "x"));

    EXPECT_TRUE(toSetTXTLines(path("log.txt"), {"one", "two"}, true)); // missing file: created
    // With true the lines are added at the end, and with false they replace the content. An empty
    // list with false therefore empties the file.
    EXPECT_TRUE(toSetTXTLines(path("log.txt"), {"three"}, true));
    EXPECT_EQ(contentOf("log.txt"), "one\r\ntwo\r\nthree\r\n");
    EXPECT_TRUE(toSetTXTLines(path("log.txt"), {"new"}, false));
    EXPECT_EQ(contentOf("log.txt"), "new\r\n");
    EXPECT_TRUE(toSetTXTLines(path("log.txt"), {}, false));
    EXPECT_EQ(contentOf("log.txt"), "");
    EXPECT_FALSE(toSetTXTLines(path("no/folder/log.txt"), {"x"}, true));
}

TEST_F(Helpers, CreateFolderMakesEveryFolderBeforeTheLastSlash)
{
    // Kept to show that the helper leaves the process's current folder unchanged, on which
    // relative paths depend.
    const QString before = QDir::currentPath();

    toCreateFolder(path("Backup/2024/03/Sys_20240301.txt"));
    EXPECT_TRUE(QFileInfo(path("Backup/2024/03")).isDir());
    EXPECT_FALSE(QFileInfo::exists(path("Backup/2024/03/Sys_20240301.txt")));

    // With a slash at the end the last name is a folder too and is created. Without one, as above,
    // it is taken for a file name and left out.
    toCreateFolder(path("Web/Temp_20240301/"));
    EXPECT_TRUE(QFileInfo(path("Web/Temp_20240301")).isDir());

    // A file in the way: the folders after it fail quietly.
    put("plain", "x");
    toCreateFolder(path("plain/sub/x.txt"));
    EXPECT_FALSE(QFileInfo::exists(path("plain/sub")));

    EXPECT_EQ(QDir::currentPath(), before);

    // A single '/': the file would lie directly under the root; nothing is created.
    const QString underRoot = "/" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".txt";
    toCreateFolder(underRoot);
    // The result is noted before the clean-up and checked after it, so a failing run leaves no
    // folder under the root.
    const bool created = QFileInfo::exists(underRoot);
    QDir().rmdir(underRoot);
    EXPECT_FALSE(created);
}

TEST_F(Helpers, DeleteFileRemovesFilesAndFoldersQuietly)
{
    put("Web/Temp_20240301/a.csv", "a");
    put("Web/Temp_20240301/sub/b.csv", "b");
    put("Cache/20240301100000123.ini", "[Mail]\r\n");
    put("outside/keep", "keep");
    // The link points out of the folder being deleted. Deletion has to remove the link itself and
    // not follow it, or outside/keep would be lost.
    ASSERT_TRUE(QFile::link(path("outside"), path("Web/Temp_20240301/sub/link")));

    toDeleteFile(path("Web/Temp_20240301"));
    EXPECT_FALSE(QFileInfo::exists(path("Web/Temp_20240301")));
    EXPECT_TRUE(QFileInfo(path("Web")).isDir());
    EXPECT_EQ(contentOf("outside/keep"), "keep");

    toDeleteFile(path("Cache/20240301100000123.ini"));
    EXPECT_FALSE(QFileInfo::exists(path("Cache/20240301100000123.ini")));

    toDeleteFile(path("Web/Temp_19990101")); // missing: no error
    // An empty path must delete nothing, which the check on Web confirms.
    toDeleteFile("");
    EXPECT_TRUE(QFileInfo(path("Web")).isDir());
}

TEST_F(Helpers, FileExistsOnlyForFiles)
{
    put("Cache/m.ini", "x");
    EXPECT_TRUE(toFileExists(path("Cache/m.ini")));
    EXPECT_FALSE(toFileExists(path("Cache")));
    EXPECT_FALSE(toFileExists(path("Cache/none.ini")));
    EXPECT_FALSE(toFileExists(""));
}

TEST_F(Helpers, CopyFolderAndCopyFileOverwriteSilently)
{
    put("Corvantis/index.php", "new page");
    put("Corvantis/css/site.css", "css");
    put("htdocs/index.php", "old page");

    // The content of the source is merged into the target, with no extra Corvantis level, and
    // index.php is overwritten.
    toCopyFolder(path("Corvantis"), path("htdocs"));
    EXPECT_EQ(contentOf("htdocs/index.php"), "new page");
    EXPECT_EQ(contentOf("htdocs/css/site.css"), "css");

    put("ServerParts/php5/ext/php_pgsql.dll", "dll");
    // The slash at the end marks a folder, so the file keeps its name there. Without the slash, as
    // in the next copy, the last part is the new file name.
    toCopyFile(path("ServerParts/php5/ext/php_pgsql.dll"), path("system/"));
    EXPECT_EQ(contentOf("system/php_pgsql.dll"), "dll");
    toCopyFile(path("ServerParts/php5/ext/php_pgsql.dll"), path("system/renamed.dll"));
    EXPECT_EQ(contentOf("system/renamed.dll"), "dll");

    toCopyFolder(path("none"), path("htdocs")); // nothing to copy: no error
    toCopyFile(path("none.dll"), path("system/"));
}
