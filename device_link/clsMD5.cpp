/*
 * Computes an MD5 digest from a text, a file or pieces fed by the caller. Bytes collect in a
 * 64-byte buffer, and each time it fills, transform mixes it into the four state words; MD5Final
 * pads and mixes what is left, and GetValues spells the words out. State stays in the instance
 * after MD5Final, so a new message has to begin with MD5Init.
 */
#include "device_link/clsMD5.h"

#include <QFile>

#include <cstring>

namespace corvantis {

namespace {

// Indexed by the step number in transform. Two entries swapped would give wrong digests without
// any error.
constexpr std::array<quint32, 64> kSine{{
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
}};

// Four counts per round, used in turn: step 21 is in round 1 with 21 % 4 = 1, so it takes entry 1
// * 4 + 1 = 5, a rotation by 9.
constexpr std::array<int, 16> kShift{{7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21}};

constexpr char kHexDigits[] = "0123456789ABCDEF";

QString signedText(quint32 word) { return QString::number(static_cast<qint32>(word)); }

} // namespace

clsMD5::clsMD5() { MD5Init(); }

// Read in the middle of a message, the registers cover the full 64-byte blocks so far, not the
// bytes still in the buffer.
QString clsMD5::RegisterA() const { return signedText(m_state[0]); }
QString clsMD5::RegisterB() const { return signedText(m_state[1]); }
QString clsMD5::RegisterC() const { return signedText(m_state[2]); }
QString clsMD5::RegisterD() const { return signedText(m_state[3]); }

QString clsMD5::DigestStrToHexStr(const QString &SourceString)
{
    MD5Init();
    const QByteArray bytes = SourceString.toLatin1();
    // The size may not fit 32 bits. Capping it at one byte over the limit keeps the cast exact and
    // still makes MD5Update refuse; uncapped, a size of 2^32 + 5 would narrow to 5 and digest five
    // bytes.
    if (!MD5Update(static_cast<qint32>(qMin<qsizetype>(bytes.size(), MaxMessageBytes + 1LL)), bytes))
        return QString();
    MD5Final();
    return GetValues();
}

QString clsMD5::DigestFileToHexStr(const QString &InFile)
{
    QFile file(InFile);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Comes after the open, so a file that cannot be opened leaves a digest in progress as it was.
    MD5Init();
    // Sizes are checked before reading so that an oversized file fails at
    // once instead of after a quarter of a gigabyte.
    if (file.size() > MaxMessageBytes)
        return QString();
    QByteArray chunk;
    for (;;) {
        chunk = file.read(64 * 1024);
        if (chunk.isEmpty())
            break;
        // The running count also stops a file that grows past the limit while it is read.
        if (!MD5Update(static_cast<qint32>(chunk.size()), chunk))
            return QString();
    }
    // An empty chunk means either the end or a failed read; without this test a read error would
    // yield the digest of the part read so far.
    if (file.error() != QFileDevice::NoError)
        return QString();
    MD5Final();
    return GetValues();
}

QString clsMD5::GetValues() const
{
    QString hex(32, Qt::Uninitialized);
    QChar *out = hex.data();
    for (quint32 word : m_state) {
        for (int i = 0; i < 4; ++i) {
            // Low byte first: the word 0x67452301 comes out as "01234567".
            const quint8 b = (word >> (8 * i)) & 0xFF;
            *out++ = QLatin1Char(kHexDigits[b >> 4]);
            *out++ = QLatin1Char(kHexDigits[b & 0x0F]);
        }
    }
    return hex;
}

void clsMD5::MD5Init()
{
    m_byteCount = 0;
    m_state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    m_buffer.fill(0);
}

void clsMD5::MD5Final()
{
    // Taken from the message length before padding, which m_byteCount does not include.
    const quint64 bits = static_cast<quint64>(m_byteCount) * 8;
    qint32 used = m_byteCount % 64;
    m_buffer[used++] = 0x80;
    // The length needs the last 8 bytes of a block. With 55 bytes buffered, the 80 makes it 56 and
    // one block is enough; with 56 it makes 57, so this block is filled with zeros and the length
    // goes into a second.
    if (used > 56) {
        std::memset(m_buffer.data() + used, 0, 64 - used);
        transform(m_buffer.data());
        used = 0;
    }
    std::memset(m_buffer.data() + used, 0, 56 - used);
    for (int i = 0; i < 8; ++i)
        m_buffer[56 + i] = static_cast<quint8>(bits >> (8 * i));
    // A second MD5Final would mix in another block and change the digest, so it runs once per
    // message.
    transform(m_buffer.data());
}

bool clsMD5::MD5Update(qint32 InputLen, const QByteArray &InputBuffer)
{
    if (InputLen <= 0)
        return true;
    // Subtracting from the limit cannot overflow, as adding InputLen to the count could. A refused
    // piece leaves count and state unchanged.
    if (InputLen > InputBuffer.size() || InputLen > MaxMessageBytes - m_byteCount)
        return false;
    feed(reinterpret_cast<const quint8 *>(InputBuffer.constData()), InputLen);
    return true;
}

quint32 clsMD5::LongLeftRotate(quint32 value, int Bits)
{
    if (Bits <= 0)
        return value;
    const int n = Bits % 32;
    // A shift by 32 is undefined for a 32-bit value, so whole turns end here. A count of 36
    // becomes 4 and turns 0x80000001 into 0x00000018.
    if (n == 0)
        return value;
    return (value << n) | (value >> (32 - n));
}

void clsMD5::feed(const quint8 *bytes, qint32 length)
{
    // Read before the count grows, since it is the place of the next byte in the buffer. With 40
    // bytes buffered, 100 more go in as 24, 64 and 12, with a transform after each of the first
    // two.
    qint32 used = m_byteCount % 64;
    m_byteCount += length;
    while (length > 0) {
        const qint32 take = qMin(length, 64 - used);
        std::memcpy(m_buffer.data() + used, bytes, take);
        used += take;
        bytes += take;
        length -= take;
        if (used == 64) {
            transform(m_buffer.data());
            used = 0;
        }
    }
}

void clsMD5::transform(const quint8 *block)
{
    std::array<quint32, 16> x;
    // Built by shifts, so the result does not depend on the host's byte order: 01 02 03 04 gives
    // 0x04030201.
    for (int i = 0; i < 16; ++i)
        x[i] = quint32(block[4 * i]) | quint32(block[4 * i + 1]) << 8 | quint32(block[4 * i + 2]) << 16
            | quint32(block[4 * i + 3]) << 24;

    quint32 a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i) {
        quint32 f;
        int g;
        // Each round uses every one of the 16 words once, in its own order; round 1 begins with
        // words 1, 6 and 11.
        switch (i / 16) {
        case 0:
            f = (b & c) | (~b & d);
            g = i;
            break;
        case 1:
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
            break;
        }
        const quint32 rotated = LongLeftRotate(a + f + kSine[i] + x[g], kShift[(i / 16) * 4 + i % 4]);
        // The order matters: each value is copied on before it is overwritten, and b gains the
        // rotated sum last.
        a = d;
        d = c;
        c = b;
        b += rotated;
    }
    // Added to the old state, not stored over it, so that the digest depends on the earlier blocks
    // too.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

} // namespace corvantis
