#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>

#include <array>
#include <optional>

namespace marlowin {

// The listener's 100 slots and the queue of slot numbers waiting to be
// answered. The arrival event stores, the supervisor tick takes; both run on
// the main thread and neither yields in between.
class DatagramRing {
public:
    static constexpr int SlotCount = 100;

    struct Slot {
        QByteArray bytes;
        QHostAddress sender;
        quint16 senderPort = 0;
    };

    // Advances the ring index (the first store goes to slot 1, the one after
    // slot 99 to slot 0) and queues the slot. While every slot holds a
    // datagram still waiting, a new one is dropped (nothing comes back) so
    // that no waiting request is overwritten.
    std::optional<int> store(const QByteArray &bytes, const QHostAddress &sender, quint16 senderPort);

    bool hasQueued() const { return !m_queue.isEmpty(); }
    int queuedCount() const { return int(m_queue.size()); }
    // The first queued slot number, taken off the queue.
    int takeFirst() { return m_queue.takeFirst(); }
    void clearQueue() { m_queue.clear(); }
    const Slot &slot(int index) const { return m_slots.at(index); }
    int ringIndex() const { return m_index; }

private:
    std::array<Slot, SlotCount> m_slots;
    QList<int> m_queue;
    int m_index = 0;
};

} // namespace marlowin
