#pragma once

#include <QString>

namespace corvantis {

// ICMP echo and ARP lookup of one dotted IPv4 address. An instance keeps only
// its echo time-out and echo text; every echo goes through the process-wide
// probe of the platform layer, so tests can answer in its place.
class clsNetWorking {
public:
    void SetPING_TIMEOUT(qint32 ICMP_PING_TIMEOUT);
    qint32 GetPING_TIMEOUT() const;
    void SetPING_TEXT(const QString &ICMP_PING_TEXT);
    QString GetPING_TEXT() const;

    // The MAC address ("AA-BB-CC-DD-EE-FF") the neighbour cache holds for the
    // address, or "00-00-00-00-00-00". Sends nothing.
    QString GetMACbyIP(const QString &inIPStr) const;

    // The same echo as NetPing.
    qint32 NetPing2(const QString &sAddress);

    // Sends one echo request with the echo text (a fixed text when it is
    // empty) and waits up to the echo time-out, blocking. 0 when the reply
    // came, else the IP status (11010 for the time-out); -1 for a text that is
    // not a dotted IPv4 address, and then nothing is sent.
    qint32 NetPing(const QString &sAddress);

    // "11010 [ ip req timed out ]".
    QString GetStatusCode(qint32 Status) const;

private:
    qint32 m_timeout = 0;
    QString m_text;
};

} // namespace corvantis
