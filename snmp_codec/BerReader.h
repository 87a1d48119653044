#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace marlowin {

// A cursor over one received message. Every read is checked against the end
// of the bytes, so a cut-off or lying datagram ends in a failed read (an
// empty optional), never in a read outside the array. The reads are defined
// here, so that they fold into the caller: an agent reads a dozen of them per
// request.
class BerReader {
public:
    explicit BerReader(const QByteArray &bytes)
        : m_data(bytes.constData())
        , m_size(bytes.size())
    { }

    // A definite length, short form (00 to 7F) or long form (8k followed by
    // k bytes, most significant first). The indefinite form 80 and long
    // forms of more than four bytes are refused.
    struct Length {
        qint64 value = 0;
        int longFormBytes = 0; // k of the long form; 0 for the short form
    };

    std::optional<quint8> byte()
    {
        if (m_pos >= m_size)
            return std::nullopt;
        return static_cast<quint8>(m_data[m_pos++]);
    }

    // Reads one byte and checks that it is the expected tag.
    bool tag(quint8 expected)
    {
        const std::optional<quint8> b = byte();
        return b && *b == expected;
    }

    std::optional<Length> length()
    {
        const std::optional<quint8> first = byte();
        if (!first)
            return std::nullopt;
        if (*first < 0x80)
            return Length{*first, 0};
        return longLength(*first & 0x7F);
    }

    // The next n bytes, as a view into the message; fails when fewer remain.
    std::optional<QByteArrayView> bytes(qint64 n)
    {
        if (n < 0 || n > remaining())
            return std::nullopt;
        const QByteArrayView out(m_data + m_pos, n);
        m_pos += n;
        return out;
    }

    bool skip(qint64 n)
    {
        if (n < 0 || n > remaining())
            return false;
        m_pos += n;
        return true;
    }

    qsizetype position() const { return m_pos; }
    qsizetype remaining() const { return m_size - m_pos; }

private:
    // The k length bytes of the long form.
    std::optional<Length> longLength(int k);

    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

// Appends a definite length. With longFormBytes 0 the short form is used when
// the length fits it; otherwise the long form with at least longFormBytes
// bytes, so that an answer can keep the form its request used.
void appendBerLength(QByteArray &out, qint64 length, int longFormBytes = 0);

// The long form of appendBerLength, for the two below.
int berLongLengthSize(qint64 length, int longFormBytes);
char *writeBerLongLength(char *out, qint64 length, int longFormBytes);

// The number of bytes appendBerLength writes for the same arguments.
inline int berLengthSize(qint64 length, int longFormBytes = 0)
{
    if (longFormBytes == 0 && length < 0x80)
        return 1;
    return berLongLengthSize(length, longFormBytes);
}

// Writes what appendBerLength appends at out, which has room for
// berLengthSize bytes; gives the position after them.
inline char *writeBerLength(char *out, qint64 length, int longFormBytes = 0)
{
    if (longFormBytes == 0 && length < 0x80) {
        *out++ = static_cast<char>(length);
        return out;
    }
    return writeBerLongLength(out, length, longFormBytes);
}

} // namespace marlowin
