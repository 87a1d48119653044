/*
 * Finds the link that serves a group, checking the index before the table is read and Mode before
 * LinkControl is used.
 */
#include "service/ServiceContext.h"

#include "device_link/ConnectionTable.h"

namespace corvantis {

uctlIPDongle *ServiceContext::groupLink(int groupIndex) const
{
    if (groupIndex < 0 || groupIndex >= GroupCount)
        return nullptr;
    const ConnectionRecord &rec = ConnectionTable[std::size_t(groupIndex)];
    if (rec.Mode != QLatin1String("1"))
        return nullptr;
    return link(rec.LinkControl);
}

} // namespace corvantis
