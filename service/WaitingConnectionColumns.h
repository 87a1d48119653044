#pragma once

#include "device_link/IPDongleTable.h"

#include <QStringList>

#include <array>

namespace corvantis {

// The tb_Connection columns of each group that memory holds changed while the
// table row does not yet. A disable halts its group's link before anything
// can fail, and memory follows the link, so a disable whose store fails
// cannot be taken back: its columns wait here, by name (memory holds their
// values), until a store of them succeeds. The group link handlers add them
// and drop those a later stored change covers; the service timer and the
// shutdown store them again (storeWaitingDisables); the link events store a
// group's connection state whatever memory holds while an enable has left
// it unknown.
class WaitingConnectionColumns {
public:
    // The columns of the group (index 0 to 14) wait, besides those waiting
    // already.
    void wait(int group, const QStringList &columns)
    {
        QStringList &waiting = m_columns[std::size_t(group)];
        for (const QString &column : columns) {
            if (!waiting.contains(column))
                waiting.append(column);
        }
    }
    // A store of the columns succeeded: they wait no more, and a ConnStatus
    // among them is known again.
    void stored(int group, const QStringList &columns)
    {
        QStringList &waiting = m_columns[std::size_t(group)];
        for (const QString &column : columns)
            waiting.removeAll(column);
        if (columns.contains(QLatin1String("ConnStatus")))
            m_connStatusUnknown[std::size_t(group)] = false;
    }
    // The columns of the group that wait, in the order they began to.
    const QStringList &columns(int group) const { return m_columns[std::size_t(group)]; }

    // An enable hands the group's ConnStatus to the link it starts: the row
    // may hold another state than memory (a disable whose store failed, its
    // "0" dropped with the rest), so the link's next report is stored
    // whatever memory holds.
    void handToLink(int group)
    {
        m_columns[std::size_t(group)].removeAll(QLatin1String("ConnStatus"));
        m_connStatusUnknown[std::size_t(group)] = true;
    }
    bool connStatusUnknown(int group) const { return m_connStatusUnknown[std::size_t(group)]; }

private:
    std::array<QStringList, GroupCount> m_columns;
    std::array<bool, GroupCount> m_connStatusUnknown{};
};

} // namespace corvantis
