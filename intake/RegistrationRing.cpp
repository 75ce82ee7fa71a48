/*
 * Implements the hand-off ring. A producer fills the slot at the write index under ringLock, posts
 * a RegistrationReadyEvent naming that slot to the target, and advances the index. The consumer
 * takes a slot by its index and clears its pending flag. When the next slot is still pending,
 * store waits on the handled condition outside ringLock, while tryStore gives up at once.
 */
#include "intake/RegistrationRing.h"

#include <QCoreApplication>
#include <mutex>

#include <algorithm>

namespace tarnwick {

// A slot count of zero or below is raised to one, so the modulo that advances the write index
// never divides by zero.
RegistrationRing::RegistrationRing(int slots)
    : m_capacity(std::max(1, slots)), m_slots(std::make_unique<Slot[]>(m_capacity))
{}

RegistrationRing::~RegistrationRing() = default;

int RegistrationRing::store(const TRegistration &registration, const std::atomic<bool> *giveUp)
{
    for (;;) {
        std::unique_lock lock(m_ringLock);
        const int index = m_writeIndex;
        Slot &slot = m_slots[index];
        if (!slot.pending.load()) {
            slot.registration = registration;
            slot.pending = true;
            if (m_target)
                QCoreApplication::postEvent(m_target, new RegistrationReadyEvent(index));
            // Wraps to the start: with 4 slots, index 3 advances to (3 + 1) % 4 = 0.
            m_writeIndex = (m_writeIndex + 1) % m_capacity;
            return index;
        }
        lock.unlock();
        // The user-interface thread is a whole ring behind: wait for this slot to be taken.
        std::unique_lock wait(m_waitMutex);
        ++m_waiting;
        // Waits without ringLock so the consumer can take the slot. After waking, the loop
        // re-reads the write index, because another producer may have filled the freed slot first.
        m_handled.wait(
            wait, [&] { return !m_slots[index].pending.load() || (giveUp && giveUp->load()); });
        --m_waiting;
        if (giveUp && giveUp->load())
            return -1;
    }
}

int RegistrationRing::tryStore(const TRegistration &registration)
{
    // The user-interface thread holds ringLock for a whole processing: an I/O thread that must
    // never wait comes back later instead.
    std::unique_lock lock(m_ringLock, std::try_to_lock);
    if (!lock.owns_lock())
        return -1;
    const int index = m_writeIndex;
    Slot &slot = m_slots[index];
    if (slot.pending.load())
        return -1;
    slot.registration = registration;
    slot.pending = true;
    if (m_target)
        QCoreApplication::postEvent(m_target, new RegistrationReadyEvent(index));
    m_writeIndex = (m_writeIndex + 1) % m_capacity;
    return index;
}

void RegistrationRing::wakeWaiters()
{
    {
        // Taking and dropping waitMutex before notifying means a producer that has tested the
        // predicate but not yet blocked cannot miss this wake-up.
        std::lock_guard wait(m_waitMutex);
    }
    m_handled.notify_all();
}

void RegistrationRing::take(int index, const std::function<void(const TRegistration &)> &process)
{
    if (index < 0 || index >= m_capacity)
        return;
    std::unique_lock lock(m_ringLock);
    // Declared after lock, so it is destroyed first: the slot is cleared and waiters are woken
    // while ringLock is still held, and this happens even when process throws.
    struct MarkHandled
    {
        RegistrationRing *ring;
        int index;
        ~MarkHandled()
        {
            ring->m_slots[index].pending = false;
            ring->wakeWaiters();
        }
    } markHandled{this, index};
    if (process)
        process(m_slots[index].registration);
}

int RegistrationRing::readySlot(const QEvent *event)
{
    std::unique_lock lock(m_ringLock);
    if (event->type() != RegistrationReady)
        return -1;
    return static_cast<const RegistrationReadyEvent *>(event)->slot();
}

int RegistrationRing::writeIndex()
{
    std::unique_lock lock(m_ringLock);
    return m_writeIndex;
}

bool RegistrationRing::isPending(int index) const
{
    return index >= 0 && index < m_capacity && m_slots[index].pending.load();
}

TRegistration RegistrationRing::slot(int index)
{
    std::unique_lock lock(m_ringLock);
    return m_slots[index].registration;
}

} // namespace tarnwick
