#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace marlowin {

// A cursor over one received message. Every read is checked against the end
// of the bytes, so a cut-off or lying datagram ends in a failed read (an
// empty optional), never in a read outside the array.
class BerReader {
public:
    explicit BerReader(const QByteArray &bytes)
        : m_bytes(bytes)
    { }

    // A definite length, short form (00 to 7F) or long form (8k followed by
    // k bytes, most significant first). The indefinite form 80 and long
    // forms of more than four bytes are refused.
    struct Length {
        qint64 value = 0;
        int longFormBytes = 0; // k of the long form; 0 for the short form
    };

    std::optional<quint8> byte();
    // Reads one byte and checks that it is the expected tag.
    bool tag(quint8 expected);
    std::optional<Length> length();
    // The next n bytes, as a view into the message; fails when fewer remain.
    std::optional<QByteArrayView> bytes(qint64 n);
    bool skip(qint64 n);

    qsizetype position() const { return m_pos; }
    qsizetype remaining() const { return m_bytes.size() - m_pos; }

private:
    const QByteArray &m_bytes;
    qsizetype m_pos = 0;
};

// Appends a definite length. With longFormBytes 0 the short form is used when
// the length fits it; otherwise the long form with at least longFormBytes
// bytes, so that an answer can keep the form its request used.
void appendBerLength(QByteArray &out, qint64 length, int longFormBytes = 0);

// The number of bytes appendBerLength writes for the same arguments.
int berLengthSize(qint64 length, int longFormBytes = 0);

} // namespace marlowin
