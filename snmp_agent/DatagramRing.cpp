/*
 * Stores datagrams in ring slots and queues the slot numbers; a full queue is refused before the
 * index moves.
 */
#include "snmp_agent/DatagramRing.h"

namespace marlowin {

std::optional<int> DatagramRing::store(const QByteArray &bytes, const QHostAddress &sender, quint16 senderPort)
{
    if (m_queue.size() >= SlotCount)
        return std::nullopt;
    m_index = (m_index + 1) % SlotCount;
    m_slots[m_index] = Slot{bytes, sender, senderPort};
    m_queue.append(m_index);
    return m_index;
}

} // namespace marlowin
