/*
 * Tests RegistrationRing, a fixed-size ring of slots that producers fill with store and that a
 * Consumer from the shared test support drains through posted announcements. The cases cover the
 * first slot and the wrap back to slot 0, several producer threads storing at once, a producer
 * that blocks while the slot it needs is still pending, a blocked producer giving up when its flag
 * is set, and a take whose processing throws. Each blocking case pairs its thread with a Joiner
 * whose stop lambda sets the flag passed to store and calls wakeWaiters, so a producer left
 * waiting by a failed check can still end.
 */
#include "intake/RegistrationRing.h"
#include "tests/intake/IntakeTestSupport.h"

#include <QtTest>
#include <atomic>
#include <thread>

using namespace tarnwick;
using intaketest::Consumer;
using intaketest::Joiner;

namespace {
// Every field except mediaId gets the same fixed value each time, so the tests tell registrations
// apart by mediaId alone.
TRegistration registration(const QString &mediaId)
{
    TRegistration r;
    r.sourceKind = 1;
    r.messageFormat = 2;
    r.mediaId = mediaId;
    r.regDate = QStringLiteral("05.03.24");
    r.regTime = QStringLiteral("14:07:09");
    r.eventCode = QStringLiteral("8A");
    r.terminalId = QStringLiteral("3");
    r.comPort = QStringLiteral("2");
    r.remoteComputerName = QStringLiteral("localhost");
    r.remoteComputerIp = QStringLiteral("127.0.0.1");
    return r;
}
} // namespace

class TestRegistrationRing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstSlotAndWrap();
    void parallelProducersEachOnce();
    void pendingSlotIsNotOverwritten();
    void waitingProducerGivesUpWhenClosing();
    void failedProcessingReleasesLockAndSlot();
};

void TestRegistrationRing::firstSlotAndWrap()
{
    RegistrationRing ring;
    Consumer consumer(ring);
    // store returns the slot it wrote, here 0 on an empty ring; the consumer sees it only once
    // sendPostedEvents delivers the announcement.
    QCOMPARE(ring.store(registration(QStringLiteral("first"))), 0);
    QCoreApplication::sendPostedEvents(&consumer);
    QCOMPARE(consumer.announced, QList<int>{0});
    QCOMPARE(consumer.taken.value(0).mediaId, QStringLiteral("first"));
    QCOMPARE(consumer.taken.value(0).remoteComputerIp, QStringLiteral("127.0.0.1"));
    QCOMPARE(consumer.taken.value(0).messageFormat, quint8(2));

    // Each announcement is delivered before the next store, so no slot stays pending; the last one
    // is 8191, which makes the ring 8192 slots, with writeIndex back at 0.
    for (int i = 1; i < RegistrationRing::size; ++i) {
        ring.store(registration(QString::number(i)));
        QCoreApplication::sendPostedEvents(&consumer);
    }
    QCOMPARE(consumer.announced.last(), 8191);
    QCOMPARE(ring.writeIndex(), 0);
    // The 8193rd store may reuse slot 0 because the consumer has already taken it, so taken ends
    // with size + 1 entries.
    QCOMPARE(ring.store(registration(QStringLiteral("8193rd"))), 0);
    QCoreApplication::sendPostedEvents(&consumer);
    QCOMPARE(consumer.slots.last(), 0);
    QCOMPARE(consumer.taken.last().mediaId, QStringLiteral("8193rd"));
    QCOMPARE(consumer.taken.size(), RegistrationRing::size + 1);
}

void TestRegistrationRing::parallelProducersEachOnce()
{
    RegistrationRing ring;
    Consumer consumer(ring);
    // 4 × 5000 = 20000 stores against 8192 slots, so every slot is reused and producers must wait
    // for the consumer to free slots.
    constexpr int producers = 4, each = 5000; // more than a ring's worth in all
    std::atomic<bool> giveUp{false}; // only when a check fails before the producers are done
    std::vector<Joiner> threads(producers);
    for (int p = 0; p < producers; ++p) {
        threads[p].stop = [&] {
            giveUp = true;
            ring.wakeWaiters();
        };
        threads[p].thread = std::thread([&, p] {
            for (int i = 0; i < each; ++i)
                ring.store(registration(QStringLiteral("%1-%2").arg(p).arg(i)), &giveUp);
        });
    }
    // QTRY runs this thread's event loop, which delivers the announcements; joining the producers
    // first would leave them blocked on a full ring with nothing taking.
    QTRY_COMPARE_WITH_TIMEOUT(consumer.taken.size(), producers * each, 30000);
    for (Joiner &t : threads)
        t.thread.join();
    // Consecutive slots, announced in slot order, each registration exactly once, and each
    // producer's registrations in the order it stored them.
    for (int i = 0; i < consumer.slots.size(); ++i)
        QCOMPARE(consumer.slots[i], i % RegistrationRing::size);
    QSet<QString> seen;
    // Per producer, the next index expected in its mediaId.
    QList<int> next(producers, 0);
    for (const TRegistration &r : consumer.taken) {
        QVERIFY(!seen.contains(r.mediaId));
        seen.insert(r.mediaId);
        const QStringList parts = r.mediaId.split(u'-');
        // mediaId is "p-i"; each i must equal the next one expected for producer p, so a repeated,
        // skipped or reordered store fails here.
        QCOMPARE(parts[1].toInt(), next[parts[0].toInt()]++);
    }
}

void TestRegistrationRing::pendingSlotIsNotOverwritten()
{
    RegistrationRing ring;
    Consumer consumer(ring);
    // With held set, slots stay pending, so after size stores every slot is pending and the ring
    // is full.
    consumer.held = true; // a long report: the user-interface thread handles nothing
    for (int i = 0; i < RegistrationRing::size; ++i)
        ring.store(registration(QString::number(i)));
    // -2 is neither a slot index nor the -1 of a store given up, so it shows the producer has not
    // returned yet.
    std::atomic<int> stored{-2};
    std::atomic<bool> giveUp{false}; // only when a check fails while the producer waits
    Joiner producer;
    producer.stop = [&] {
        giveUp = true;
        ring.wakeWaiters();
    };
    producer.thread =
        std::thread([&] { stored = ring.store(registration(QStringLiteral("8193rd")), &giveUp); });
    // Waits until the producer is blocked inside store; the next checks show it has neither
    // returned nor overwritten slot 0.
    QTRY_COMPARE(ring.waitingProducers(), 1);
    QCOMPARE(stored.load(), -2);
    QCOMPARE(ring.slot(0).mediaId, QStringLiteral("0")); // not overwritten

    QCoreApplication::sendPostedEvents(&consumer);
    // Releasing lets the consumer take the pending slots, which frees slot 0; the blocked store
    // then writes there and returns 0.
    consumer.release();
    producer.thread.join();
    QCOMPARE(stored.load(), 0);
    QCoreApplication::sendPostedEvents(&consumer);
    QCOMPARE(consumer.taken.size(), RegistrationRing::size + 1);
    QCOMPARE(consumer.taken.first().mediaId, QStringLiteral("0"));
    QCOMPARE(consumer.taken.last().mediaId, QStringLiteral("8193rd"));
    QCOMPARE(consumer.slots.last(), 0);
}

void TestRegistrationRing::waitingProducerGivesUpWhenClosing()
{
    // No Consumer here, so nothing is ever taken and the ring stays full after size stores.
    RegistrationRing ring;
    for (int i = 0; i < RegistrationRing::size; ++i)
        ring.store(registration(QString::number(i)));
    std::atomic<bool> closing{false};
    std::atomic<int> stored{-2};
    Joiner producer;
    producer.stop = [&] {
        closing = true;
        ring.wakeWaiters();
    };
    producer.thread =
        std::thread([&] { stored = ring.store(registration(QStringLiteral("x")), &closing); });
    QTRY_COMPARE(ring.waitingProducers(), 1);
    // Setting the flag and then waking the waiters makes the blocked store return -1 without
    // writing: writeIndex stays 0 and slot 0 keeps its first registration.
    closing = true;
    ring.wakeWaiters();
    producer.thread.join();
    QCOMPARE(stored.load(), -1);
    QCOMPARE(ring.writeIndex(), 0);
    QCOMPARE(ring.slot(0).mediaId, QStringLiteral("0"));
}

void TestRegistrationRing::failedProcessingReleasesLockAndSlot()
{
    RegistrationRing ring;
    Consumer consumer(ring);
    // held leaves slots 0 and 1 pending once announced, so the test can take them itself.
    consumer.held = true;
    ring.store(registration(QStringLiteral("fails")));
    ring.store(registration(QStringLiteral("next")));
    QCoreApplication::sendPostedEvents(&consumer);
    QCOMPARE(consumer.pending, (QList<int>{0, 1}));

    bool thrown = false;
    try {
        // The exception passes out of take, yet slot 0 stops being pending and ringLock is let go.
        ring.take(0, [](const TRegistration &) { throw std::runtime_error("lookup failed"); });
    } catch (const std::runtime_error &) {
        thrown = true;
    }
    QVERIFY(thrown);
    QVERIFY(!ring.isPending(0));
    // Another thread can take ringLock: nothing was left held.
    std::atomic<bool> locked{false};
    // A separate thread tries the lock, so a lock still held by this thread makes tryLock fail
    // there.
    std::thread other([&] {
        if (ring.ringLock().tryLock()) {
            locked = true;
            ring.ringLock().unlock();
        }
    });
    other.join();
    QVERIFY(locked);
    // Slot 1 can still be taken after the failure, so one failed registration does not hold up the
    // next.
    consumer.takeSlot(1);
    QCOMPARE(consumer.taken.value(0).mediaId, QStringLiteral("next"));
}

QTEST_GUILESS_MAIN(TestRegistrationRing)
#include "tst_RegistrationRing.moc"
