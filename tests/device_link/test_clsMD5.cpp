/*
 * Checks an MD5 class against published digests and against Qt's own implementation, and a
 * password digest built from two MD5 passes. The class is driven both through its one-call forms
 * and step by step, where MD5Init comes first, then MD5Update for each piece, then MD5Final before
 * the result is read. Objects are reused from one message to the next, so state left over from an
 * earlier digest would show up as a wrong result.
 */
#include "device_link/clsMD5.h"
#include "device_link/mPasswordEncryption.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvantis;

namespace {

// Upper case is needed because toHex writes lower-case digits and the comparison is exact.
QString referenceMd5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

// n bytes that run through the whole byte range, high half included.
QByteArray message(int n)
{
    QByteArray bytes(n, '\0');
    // The factor 37 is odd, so the values do not repeat within 256 bytes. The length also enters
    // the sum, so messages of different lengths start differently: n = 1 gives the byte 16, n = 2
    // starts with 27.
    for (int i = 0; i < n; ++i)
        bytes[i] = static_cast<char>((i * 37 + n * 11 + 5) & 0xFF);
    return bytes;
}

QString referencePasswordDigest(const QString &password)
{
    // What gets reversed is the text of 32 hex digits, character by character, not the 16 bytes
    // behind it. The second pass then hashes those 32 characters.
    QString first = referenceMd5(password.toLatin1());
    std::reverse(first.begin(), first.end());
    return referenceMd5(first.toLatin1());
}

} // namespace

TEST(clsMD5, Rfc1321Vectors)
{
    struct Case {
        const char *text;
        const char *digest;
    };
    const std::vector<Case> cases = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    clsMD5 md5;
    for (const Case &c : cases)
        EXPECT_EQ(md5.DigestStrToHexStr(c.text), c.digest) << c.text;
}

// Every length from empty to past two blocks, through each form of the
// closing padding (55, 56, 57, 63, 64, 119, 120 bytes ...), whole and fed in
// uneven pieces.
TEST(clsMD5, MatchesQtForEveryLengthUpTo130)
{
    clsMD5 md5;
    for (int n = 0; n <= 130; ++n) {
        const QByteArray bytes = message(n);
        const QString expected = referenceMd5(bytes);
        EXPECT_EQ(md5.DigestStrToHexStr(QString::fromLatin1(bytes)), expected) << n << " bytes";

        md5.MD5Init();
        for (int at = 0; at < n;) {
            // The piece size depends on the position: 1 byte at 0, 6 bytes at 1, 1 byte again at
            // 7. It is at least 1, so the loop ends, and min cuts the last piece to what is left.
            const int piece = std::min(n - at, 1 + (at % 7) * 5);
            // The buffer passed is the whole remainder and is usually longer than the piece, so
            // the count alone must decide how much is taken.
            ASSERT_TRUE(md5.MD5Update(piece, bytes.mid(at)));
            at += piece;
        }
        md5.MD5Final();
        EXPECT_EQ(md5.GetValues(), expected) << n << " bytes in pieces";
    }
}

TEST(clsMD5, RegistersReadAsSignedWords)
{
    clsMD5 md5;
    md5.DigestStrToHexStr("abc");
    // The digest before this leaves the registers changed, and this call has to bring them back to
    // the MD5 starting values.
    md5.MD5Init();
    EXPECT_EQ(md5.RegisterA(), "1732584193");
    EXPECT_EQ(md5.RegisterB(), "-271733879");
    EXPECT_EQ(md5.RegisterC(), "-1732584194");
    EXPECT_EQ(md5.RegisterD(), "271733878");
    // Registers are written lowest byte first: 1732584193 is 0x67452301 and appears as 01234567.
    EXPECT_EQ(md5.GetValues(), "0123456789ABCDEFFEDCBA9876543210");
}

TEST(clsMD5, UpdateFeedsOnlyWhatTheBufferHolds)
{
    clsMD5 md5;
    md5.MD5Init();
    EXPECT_TRUE(md5.MD5Update(3, "abcdef")); // only "abc"
    EXPECT_FALSE(md5.MD5Update(4, "xyz")); // longer than the buffer: nothing fed
    EXPECT_TRUE(md5.MD5Update(0, "xyz"));
    // A count of zero or less succeeds and feeds nothing. The digest below is that of "abc", which
    // proves that only the first call added bytes.
    EXPECT_TRUE(md5.MD5Update(-2, "xyz"));
    md5.MD5Final();
    EXPECT_EQ(md5.GetValues(), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(clsMD5, LongLeftRotate)
{
    struct Case {
        quint32 value;
        int bits;
        quint32 result;
    };
    // Counts above 31 wrap, so 33 acts as 1 and turns 0x80000001 into 0x00000003. A negative count
    // does not wrap but leaves the value as it is.
    const std::vector<Case> cases = {
        {0x80000001u, 1, 0x00000003u},  {0x12345678u, 8, 0x34567812u},  {0x12345678u, 31, 0x091A2B3Cu},
        {0x12345678u, 0, 0x12345678u},  {0x12345678u, 32, 0x12345678u}, {0x12345678u, 64, 0x12345678u},
        {0x12345678u, -4, 0x12345678u}, {0x80000001u, 33, 0x00000003u},
    };
    for (const Case &c : cases)
        EXPECT_EQ(clsMD5::LongLeftRotate(c.value, c.bits), c.result) << c.bits;
}

TEST(clsMD5, FileDigest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    clsMD5 md5;
    // The sizes are an empty file, exactly one 64-byte block, one byte more, and 1000 bytes, which
    // is 15 blocks and 40 bytes.
    for (int n : {0, 64, 65, 1000}) {
        const QString path = dir.filePath(QString("f%1.bin").arg(n));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(message(n));
        // Closing writes out what QFile still buffers, so the digest sees the whole message.
        file.close();
        EXPECT_EQ(md5.DigestFileToHexStr(path), referenceMd5(message(n))) << n << " bytes";
    }
    // Failure is an empty string, which differs from the 32 digits that an empty file gives.
    EXPECT_EQ(md5.DigestFileToHexStr(dir.filePath("missing.bin")), "");
    EXPECT_EQ(md5.DigestFileToHexStr(dir.path()), "");

    // One byte past the longest message the bit count can hold. The file is
    // sparse, so this costs no disk.
    const QString big = dir.filePath("big.bin");
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The cast makes the addition happen in 64 bits.
    ASSERT_TRUE(file.resize(qint64(clsMD5::MaxMessageBytes) + 1));
    file.close();
    EXPECT_EQ(md5.DigestFileToHexStr(big), "");
}

TEST(PasswordDigest, DigestOfTheReversedDigest)
{
    struct Case {
        QString password;
        const char *digest;
    };
    // The last row holds a character above 127. It is hashed as the single Latin-1 byte F6, and an
    // encoding that used two bytes would change the digest.
    const std::vector<Case> cases = {
        {"", "87885C96B2413559189667FAB11D4A1B"},
        {"admin", "1673D83E227840D8D04A236D1ED955E9"},
        {"Admin", "2F92CA5FD209A03F39EBE2FC2CAC75EB"},
        {QString::fromLatin1("p@ss w\xF6rd"), "81AC44447D6518ED5FF048381E875DDE"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(toEncryptPassword(c.password), c.digest) << c.password.toStdString();
        // The fixed digests pin the result itself, and this second comparison computes it again
        // with Qt, step by step.
        EXPECT_EQ(toEncryptPassword(c.password), referencePasswordDigest(c.password));
    }
    // Nothing carries over from one digest to the next.
    EXPECT_EQ(toEncryptPassword("admin"), toEncryptPassword("admin"));
}
