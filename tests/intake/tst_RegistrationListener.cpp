#include "intake/IntakeTiming.h"
#include "intake/NameCache.h"
#include "intake/RegistrationListener.h"
#include "intake/RegistrationRing.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "tests/intake/IntakeTestSupport.h"

#include <QtTest>
#include <atomic>
#include <mutex>
#include <thread>

using namespace tarnwick;
using namespace std::chrono_literals;
using namespace intaketest;

// The thread count of the blocking listener this one replaced: as many silent or trickling
// connections as it had threads stopped it.
constexpr int oldConnectionThreads = 10;

class TestRegistrationListener : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void exampleFrame();
    void tenParallelSenders();
    void frameSplitAcrossSegments();
    void heldConsumerWrapsWithoutLoss();
    void silentConnectionsAreClosedAfterReadLimit();
    void silentConnectionsDoNotStopOthers();
    void tricklingConnectionsDoNotStopOthers();
    void closingEndsWaitingHandlers();
    void quitFrameRequestsSubscription();
    void portInUse();
    void slowNameServerIsBoundedAndCached();

private:
    std::mutex m_traceMutex;
    QStringList m_trace;
};

void TestRegistrationListener::init()
{
    // Thousands of frames: the lines go to the listener below, not to the test's output.
    QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.trace.info=false"));
    IntakeTiming::reset();
    {
        std::lock_guard lock(m_traceMutex);
        m_trace.clear();
    }
    setTraceListener([this](const QString &line) {
        std::lock_guard lock(m_traceMutex);
        m_trace << line;
    });
}

void TestRegistrationListener::cleanup()
{
    setTraceListener({});
    IntakeTiming::reset();
}

void TestRegistrationListener::exampleFrame()
{
    RegistrationRing ring;
    Consumer consumer(ring);
    RegistrationListener serv(ring, {});
    serv.open(0);
    QVERIFY(serv.port() > 0);
    const int clientPort =
        sendFrame(serv.port(), "A B 0000032 Prvk 2 REG1 000000A6,05.03.24,14:07:09,15,3.");
    QVERIFY(clientPort > 0);
    QTRY_COMPARE(consumer.slots, QList<int>{0});
    QCOMPARE(consumer.announced, QList<int>{0});
    const TRegistration r = consumer.taken[0];
    QCOMPARE(r.sourceKind, quint8(1));
    QCOMPARE(r.messageFormat, quint8(1));
    QCOMPARE(r.mediaId, QStringLiteral("000000A6"));
    QCOMPARE(r.regDate, QStringLiteral("05.03.24"));
    QCOMPARE(r.regTime, QStringLiteral("14:07:09"));
    QCOMPARE(r.eventCode, QStringLiteral("15"));
    QCOMPARE(r.terminalId, QStringLiteral("3"));
    QCOMPARE(r.comPort, QStringLiteral("2"));
    QCOMPARE(r.remoteComputerIp, QStringLiteral("127.0.0.1"));
    QCOMPARE(r.remoteComputerName, NameCache::systemResolver(QStringLiteral("127.0.0.1")));
    serv.close();
    std::lock_guard lock(m_traceMutex);
    QCOMPARE(m_trace,
             (QStringList{
                 QString::fromUtf8("Registracija sa računara 127.0.0.1:%1").arg(clientPort),
                 "serv: A", "serv: B", QString::fromUtf8("serv: 0000032 (dužina podataka)"),
                 "serv: Prvk", "serv: 2", "serv: REG1", "serv: 000000A6,05.03.24,14:07:09,15,3"}));
}

void TestRegistrationListener::tenParallelSenders()
{
    RegistrationRing ring;
    Consumer consumer(ring);
    RegistrationListener serv(ring, {});
    serv.open(0);
    constexpr int senders = 10, each = 150;
    std::atomic<int> refused{0};
    {
        std::vector<Joiner> threads(senders);
        for (int s = 0; s < senders; ++s)
            threads[s].thread = std::thread([&, s, port = serv.port()] {
                for (int i = 0; i < each; ++i)
                    if (sendFrame(port, frameFor(QStringLiteral("%1-%2").arg(s).arg(i))) < 0)
                        ++refused;
            });
    }
    QCOMPARE(refused.load(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(consumer.taken.size(), senders * each, 30000);
    serv.close();
    QCoreApplication::processEvents();
    QCOMPARE(consumer.taken.size(), senders * each); // nothing later, nothing twice
    QSet<QString> seen;
    for (int i = 0; i < consumer.taken.size(); ++i) {
        QCOMPARE(consumer.slots[i], i);
        QVERIFY(!seen.contains(consumer.taken[i].mediaId));
        seen.insert(consumer.taken[i].mediaId);
    }
}

void TestRegistrationListener::frameSplitAcrossSegments()
{
    RegistrationRing ring;
    Consumer consumer(ring);
    RegistrationListener serv(ring, {});
    serv.open(0);
    const QByteArray frame = frameFor(QStringLiteral("SPLIT001"));
    const int fd = connectTo(serv.port());
    QVERIFY(fd >= 0);
    // The first segment ends inside the data part; the second follows once the connection
    // is held (the byte-by-byte cases of the parser's test show every split).
    const qsizetype cut = frame.indexOf("SPLIT") + 4;
    ::send(fd, frame.constData(), size_t(cut), MSG_NOSIGNAL);
    QTRY_COMPARE(serv.heldConnections(), 1);
    ::send(fd, frame.constData() + cut, size_t(frame.size() - cut), MSG_NOSIGNAL);
    ::close(fd);
    QTRY_COMPARE(consumer.taken.size(), 1);
    QCOMPARE(consumer.taken[0].mediaId, QStringLiteral("SPLIT001"));
    QCOMPARE(consumer.taken[0].terminalId, QStringLiteral("3"));
}

void TestRegistrationListener::heldConsumerWrapsWithoutLoss()
{
    // The ring's own test wraps the program's 8192 slots; over TCP, where every frame is a
    // connection, a smaller ring shows the same in a second.
    RegistrationRing ring(64);
    Consumer consumer(ring);
    consumer.held = true; // a modal dialog: nothing is handled meanwhile
    Joiner sender;
    RegistrationListener serv(ring, {});
    serv.open(0);
    const int total = ring.capacity() + 1;
    std::atomic<int> sent{0};
    sender.thread = std::thread([&, port = serv.port()] {
        for (int i = 0; i < total; ++i)
            if (sendFrame(port, frameFor(QStringLiteral("W%1").arg(i))) > 0)
                ++sent;
    });
    QTRY_COMPARE_WITH_TIMEOUT(consumer.announced.size(), ring.capacity(), 60000);
    QTRY_COMPARE(serv.waitingRegistrations(), 1); // the one after a full ring waits for slot 0
    QCOMPARE(consumer.announced.last(), ring.capacity() - 1);
    QVERIFY(ring.isPending(0));
    const QString firstInSlot0 = ring.slot(0).mediaId;

    consumer.release();
    QTRY_COMPARE_WITH_TIMEOUT(consumer.taken.size(), total, 10000);
    sender.thread.join();
    QCOMPARE(consumer.taken.first().mediaId, firstInSlot0); // not overwritten while pending
    QCOMPARE(sent.load(), total);
    QCOMPARE(consumer.slots.last(), 0);
    // Connections are handled in parallel, so their order may differ; each arrives once.
    QSet<QString> seen;
    for (const TRegistration &r : consumer.taken)
        seen.insert(r.mediaId);
    QCOMPARE(seen.size(), total);
    for (int i = 0; i < total; ++i)
        QVERIFY(seen.contains(QStringLiteral("W%1").arg(i)));
}

void TestRegistrationListener::silentConnectionsAreClosedAfterReadLimit()
{
    IntakeTiming::setReadLimit(300ms);
    RegistrationRing ring;
    Consumer consumer(ring);
    RegistrationListener serv(ring, {});
    serv.open(0);
    // Ten connections that send nothing occupy every connection thread ...
    QList<int> silent;
    for (int i = 0; i < oldConnectionThreads; ++i)
        silent << connectTo(serv.port());
    // ... and one that sends only part of a frame.
    const int stalled = connectTo(serv.port());
    ::send(stalled, "A B 0000032 Prvk 2 REG1 0000", 28, MSG_NOSIGNAL);
    QVERIFY(sendFrame(serv.port(), frameFor(QStringLiteral("AFTER"))) > 0);
    QTRY_COMPARE(consumer.taken.size(), 1);
    QCOMPARE(consumer.taken[0].mediaId, QStringLiteral("AFTER"));
    for (int fd : silent) {
        QVERIFY(closedByPeer(fd, 5000));
        ::close(fd);
    }
    QVERIFY(closedByPeer(stalled, 5000));
    ::close(stalled);
    serv.close();
    QCoreApplication::processEvents();
    QCOMPARE(consumer.taken.size(), 1); // the stalled frame was given up
}

void TestRegistrationListener::silentConnectionsDoNotStopOthers()
{
    RegistrationRing ring;
    Consumer consumer(ring);
    RegistrationListener serv(ring, {});
    serv.open(0);
    // More silent connections than connection threads: they wait for their first bytes
    // without occupying a thread.
    QList<int> silent;
    for (int i = 0; i < 2 * oldConnectionThreads; ++i)
        silent << connectTo(serv.port());
    for (int i = 0; i < 50; ++i)
        QVERIFY(sendFrame(serv.port(), frameFor(QStringLiteral("F%1").arg(i))) > 0);
    QTRY_COMPARE(consumer.taken.size(), 50);
    for (int fd : silent)
        QVERIFY(!closedByPeer(fd, 0)); // still held within the read limit
    // Closing does not wait for the read limit: the handlers give up their frames at once.
    serv.close();
    for (int fd : silent) {
        QVERIFY(closedByPeer(fd, 5000));
        ::close(fd);
    }
}

void TestRegistrationListener::tricklingConnectionsDoNotStopOthers()
{
    IntakeTiming::setReadLimit(300ms);
    std::atomic<bool> stop{false};
    std::atomic<int> cutOff{0};
    Joiner sender;
    RegistrationRing ring;
    Consumer consumer(ring);
    RegistrationListener serv(ring, {});
    serv.open(0);
    // Ten connections that each send a byte of a never-ending first token every 100 ms, well
    // within the read limit, on every connection thread, for up to 30 s.
    QList<int> trickling;
    for (int i = 0; i < oldConnectionThreads; ++i) {
        trickling << connectTo(serv.port());
        QVERIFY(trickling.last() >= 0);
    }
    sender.thread = std::thread([&] {
        QList<int> open = trickling;
        for (int round = 0; round < 300 && !stop && !open.isEmpty(); ++round) {
            for (int i = 0; i < open.size();) {
                if (::send(open[i], "A", 1, MSG_NOSIGNAL) == 1) {
                    ++i;
                } else {
                    ++cutOff;
                    open.removeAt(i);
                }
            }
            std::this_thread::sleep_for(100ms);
        }
    });
    // Each connection has the read limit for its whole frame: the trickles are cut off and the
    // next frame is taken while they still trickle.
    QVERIFY(sendFrame(serv.port(), frameFor(QStringLiteral("AFTER"))) > 0);
    QTRY_COMPARE_WITH_TIMEOUT(consumer.taken.size(), 1, 10000);
    QCOMPARE(consumer.taken[0].mediaId, QStringLiteral("AFTER"));
    QTRY_COMPARE_WITH_TIMEOUT(cutOff.load(), oldConnectionThreads, 10000);
    stop = true;
    sender.thread.join();
    for (int fd : trickling)
        ::close(fd);
}

void TestRegistrationListener::closingEndsWaitingHandlers()
{
    RegistrationRing ring;
    Consumer consumer(ring);
    consumer.held = true;
    TRegistration filler;
    filler.mediaId = QStringLiteral("old");
    for (int i = 0; i < RegistrationRing::size; ++i)
        ring.store(filler);
    RegistrationListener serv(ring, {});
    serv.open(0);
    QVERIFY(sendFrame(serv.port(), frameFor(QStringLiteral("NEW"))) > 0);
    QTRY_COMPARE(serv.waitingRegistrations(), 1);
    serv.close(); // returns although the frame's slot is still pending
    QCOMPARE(ring.waitingProducers(), 0);
    QCOMPARE(ring.writeIndex(), 0);
    QCOMPARE(ring.slot(0).mediaId, QStringLiteral("old"));
}

void TestRegistrationListener::quitFrameRequestsSubscription()
{
    IntakeTiming::setQuitPause(50ms);
    RegistrationRing ring;
    Consumer consumer(ring);
    std::mutex mutex;
    QList<SubscriptionRequest> requests;
    RegistrationListener serv(ring, [&](const SubscriptionRequest &r) {
        std::lock_guard lock(mutex);
        requests << r;
    });
    serv.open(0);
    QVERIFY(sendFrame(serv.port(), "A B QUIT 15027.") > 0);
    QTRY_VERIFY([&] {
        std::lock_guard lock(mutex);
        return requests.size() == 1;
    }());
    serv.close();
    QCOMPARE(requests[0].servicePort, QStringLiteral("15027"));
    QCOMPARE(requests[0].commandToken, QStringLiteral("4"));
    QCOMPARE(requests[0].serviceAddress, QStringLiteral("127.0.0.1"));
    QCOMPARE(requests[0].serviceHost,
             NameCache::systemResolver(QStringLiteral("127.0.0.1")).left(30));
    QVERIFY(consumer.announced.isEmpty());
}

void TestRegistrationListener::portInUse()
{
    RegistrationRing ring;
    RegistrationListener first(ring, {});
    first.open(0);
    RegistrationListener second(ring, {});
    try {
        second.open(first.port());
        QFAIL("a port in use was bound twice");
    } catch (const Error &e) {
        QCOMPARE(e.message(), QString::fromLocal8Bit(std::strerror(EADDRINUSE)));
    }
    QVERIFY(!second.isOpen());
    QVERIFY(first.isOpen());
}

void TestRegistrationListener::slowNameServerIsBoundedAndCached()
{
    // A name server that answers the first question only after the test lets it.
    std::mutex gate;
    gate.lock();
    std::atomic<int> asked{0};
    auto names = NameCache::create([&](const QString &address) {
        ++asked;
        std::lock_guard wait(gate);
        return address == QLatin1String("10.1.2.3") ? QStringLiteral("porvik-1") : QString();
    });
    QCOMPARE(names->lookup(QStringLiteral("10.1.2.3"), 50ms), QString()); // not waited for
    QCOMPARE(names->lookup(QStringLiteral("10.1.2.3"), 50ms), QString()); // still in flight
    QCOMPARE(asked.load(), 1);
    gate.unlock();
    QTRY_COMPARE(names->lookup(QStringLiteral("10.1.2.3"), 50ms), QStringLiteral("porvik-1"));
    QCOMPARE(names->lookup(QStringLiteral("10.9.9.9"), 5000ms), QString()); // no name: kept too
    QCOMPARE(names->lookup(QStringLiteral("10.9.9.9"), 5000ms), QString());
    QCOMPARE(asked.load(), 2);
}

QTEST_GUILESS_MAIN(TestRegistrationListener)
#include "tst_RegistrationListener.moc"
