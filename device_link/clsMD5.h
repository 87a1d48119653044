#pragma once

#include <QByteArray>
#include <QString>

#include <array>

namespace corvantis {

// MD5 message digest (RFC 1321) with an upper-case hexadecimal result, the
// base of PasswordDigest.
//
// A digest made piece by piece: MD5Init, MD5Update any number of times,
// MD5Final, GetValues. DigestStrToHexStr and DigestFileToHexStr run that
// whole sequence on the instance's own state, so a digest in progress on the
// same instance is lost.
//
// The byte count is a signed 32-bit number whose eight-fold (the length in
// bits) must fit one too: a message holds at most MaxMessageBytes bytes.
class clsMD5 {
public:
    static constexpr qint32 MaxMessageBytes = 268435455;

    // Starts ready for MD5Update, as after MD5Init.
    clsMD5();

    // State words as signed decimal text; a word with its top bit set reads
    // negative ("-271733879" for B after MD5Init).
    QString RegisterA() const;
    QString RegisterB() const;
    QString RegisterC() const;
    QString RegisterD() const;

    // Digest of the text, one Latin-1 byte per character (a character
    // outside Latin-1 counts as "?"). "" only for a text longer than
    // MaxMessageBytes.
    QString DigestStrToHexStr(const QString &SourceString);

    // Digest of the file's bytes; "" when the file cannot be opened or read
    // or holds more than MaxMessageBytes bytes.
    QString DigestFileToHexStr(const QString &InFile);

    // A, B, C and D, each from its low-order byte up, as two upper-case
    // hexadecimal digits a byte: the digest once MD5Final has run.
    QString GetValues() const;

    void MD5Init();

    // Pads with 80, zeros to 56 modulo 64 and the length in bits, low byte first.
    void MD5Final();

    // Feeds bytes 0 .. InputLen - 1 of InputBuffer. Feeds nothing and returns
    // false when InputLen exceeds the buffer or the message would grow past
    // MaxMessageBytes; a length of 0 or less feeds nothing.
    bool MD5Update(qint32 InputLen, const QByteArray &InputBuffer);

    // value rotated left by Bits modulo 32; a count that is 0 modulo 32 or
    // negative leaves it unchanged.
    static quint32 LongLeftRotate(quint32 value, int Bits);

private:
    void transform(const quint8 *block);
    void feed(const quint8 *bytes, qint32 length);

    std::array<quint32, 4> m_state{};
    std::array<quint8, 64> m_buffer{};
    qint32 m_byteCount = 0;
};

} // namespace corvantis
