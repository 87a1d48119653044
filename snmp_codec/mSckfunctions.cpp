/*
 * Turns status codes into display text through two fixed tables indexed by the code, each guarded
 * by a range check so that no index leaves its table.
 */
#include "snmp_codec/mSckfunctions.h"

#include <array>

namespace marlowin {

QString GetServiceStatusText(const QString &state)
{
    static const std::array<const char *, 10> texts = {
        "Stopped", // closed
        "Running", // open
        "Running", // listening
        "Running", // connection pending
        "Connecting", // resolving host
        "Connecting", // host resolved
        "Connecting", // connecting
        "Connected", // connected
        "Stopping", // closing
        "Stopped", // error
    };
    // The size test comes first, so state[0] is not read from an empty text. "10" and "-1" fail
    // it, while "7" passes and gives "Connected".
    if (state.size() != 1 || state[0] < QLatin1Char('0') || state[0] > QLatin1Char('9'))
        return QString();
    return QString::fromLatin1(texts[state[0].unicode() - '0']);
}

QString GetErrorStatusName(quint8 status)
{
    static const std::array<const char *, 6> names = {
        "noError (0)", "tooBig (1)", "noSuchName (2)", "badValue (3)", "ReadOnly (4)", "genErr (5)",
    };
    if (status < names.size())
        return QString::fromLatin1(names[status]);
    return QStringLiteral("Other (%1)").arg(status);
}

} // namespace marlowin
