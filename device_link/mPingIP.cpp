/*
 * Each call configures its own network object, then runs at most one query, chosen by mode.
 */
#include "device_link/mPingIP.h"

#include "device_link/clsNetWorking.h"

namespace corvantis {

QString toPingIP(qint16 mode, const QString &host, qint32 timeout, const QString &text)
{
    clsNetWorking net;
    // NetPing receives only the host, so time-out and text are set beforehand.
    net.SetPING_TIMEOUT(timeout > 0 ? timeout : 500);
    net.SetPING_TEXT(text.isEmpty() ? QStringLiteral("ICMP Ping Test") : text);
    switch (mode) {
    case 0:
        return net.GetMACbyIP(host);
    case 1:
        return QString::number(net.NetPing(host));
    default:
        return {};
    }
}

} // namespace corvantis
