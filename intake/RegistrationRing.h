#pragma once

#include "intake/TRegistration.h"

#include <QEvent>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace tarnwick {

// The event that announces a filled slot to the user-interface thread; it carries the slot index.
constexpr QEvent::Type RegistrationReady = static_cast<QEvent::Type>(0x8001);

class RegistrationReadyEvent : public QEvent
{
public:
    explicit RegistrationReadyEvent(int slot) : QEvent(RegistrationReady), m_slot(slot) {}
    int slot() const { return m_slot; }

private:
    int m_slot;
};

// Hands registrations from the listener's threads to the user-interface thread: a fixed ring of
// slots, the index of the next one, and ringLock, which guards both. Producers fill a slot and
// post RegistrationReady to the target; the consumer takes the slot by its index.
//
// A slot is written again only after its message has been handled: a producer that finds its
// slot still pending waits (without holding ringLock) until the consumer has taken it, so a
// user-interface thread that falls behind loses nothing and processes nothing twice.
class RegistrationRing
{
public:
    static constexpr int size = 8192;

    // The program's ring has size slots; a smaller one lets a test wrap it in a few frames.
    explicit RegistrationRing(int slots = size);
    ~RegistrationRing();
    RegistrationRing(const RegistrationRing &) = delete;
    RegistrationRing &operator=(const RegistrationRing &) = delete;

    // The object that receives RegistrationReady; set it before the first store.
    void setTarget(QObject *target) { m_target = target; }

    // Producer: fills the slot at writeIndex, posts its message and advances writeIndex. Waits
    // while that slot's earlier message has not been handled. Returns the slot index, or -1 when
    // giveUp became true while waiting (the listener is closing; nothing was stored).
    int store(const TRegistration &registration, const std::atomic<bool> *giveUp = nullptr);
    // The same without waiting: -1 when ringLock is held elsewhere or the slot is still pending
    // (nothing stored; the caller keeps the registration and tries again).
    int tryStore(const TRegistration &registration);
    // Wakes producers waiting for a pending slot so that they look at their giveUp flag.
    void wakeWaiters();

    // Consumer: under ringLock hands the slot to process, then marks it handled, on every path
    // (an exception of process reaches the caller after the lock is released).
    void take(int slot, const std::function<void(const TRegistration &)> &process);
    // Consumer: the slot a RegistrationReady event announces, or -1 for any other event. The
    // event is read under ringLock, which its producer held while building it: Qt's queue that
    // carried it here locks in a way ThreadSanitizer cannot see, ringLock it can.
    int readySlot(const QEvent *event);

    // A standard mutex, not Qt's: ThreadSanitizer sees it (Debian's Qt is not built for it).
    std::recursive_mutex &ringLock() { return m_ringLock; }
    int writeIndex();
    int capacity() const { return m_capacity; }
    bool isPending(int slot) const;
    // For tests: the slot's contents as last written (read under ringLock), and how many
    // producers wait for a pending slot.
    TRegistration slot(int index);
    int waitingProducers() const { return m_waiting.load(); }

private:
    struct Slot
    {
        TRegistration registration;
        std::atomic<bool> pending{false};
    };

    int m_capacity;
    std::unique_ptr<Slot[]> m_slots;
    int m_writeIndex = 0;
    std::recursive_mutex m_ringLock;
    QObject *m_target = nullptr;
    // Only for waiting on a pending slot: never held together with ringLock by a waiter.
    std::mutex m_waitMutex;
    std::condition_variable m_handled;
    std::atomic<int> m_waiting{0};
};

} // namespace tarnwick
