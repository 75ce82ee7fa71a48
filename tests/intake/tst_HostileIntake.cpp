// The listener against senders that try to stall, flood or fill it, each played over real TCP
// on 127.0.0.0/8 (a sender address of its own per role).
#include "intake/IntakeTiming.h"
#include "intake/RegistrationListener.h"
#include "intake/RegistrationRing.h"
#include "platform/core/Trace.h"
#include "tests/intake/IntakeTestSupport.h"

#include <QtTest>
#include <atomic>
#include <mutex>
#include <thread>

using namespace tarnwick;
using namespace std::chrono_literals;
using namespace intaketest;

namespace {
// The problems the listener reports, gathered from its I/O thread.
struct Problems
{
    // Guards list, since the handler runs on the listener's I/O thread while the test reads it
    // from its own thread.
    std::mutex mutex;
    QList<IntakeProblem> list;

    // The handler captures this. Each test declares Problems before the listener, so Problems is
    // destroyed after it.
    RegistrationListener::ProblemHandler handler()
    {
        return [this](const IntakeProblem &p) {
            std::lock_guard lock(mutex);
            list << p;
        };
    }
    int count()
    {
        std::lock_guard lock(mutex);
        return int(list.size());
    }
    // value() returns a default IntakeProblem when i is out of range, so reading too early gives
    // an empty problem rather than a crash.
    IntakeProblem at(int i)
    {
        std::lock_guard lock(mutex);
        return list.value(i);
    }
};

// Joins six tokens with spaces, then the data and '.'. Nothing checks that token 3 matches the
// data length, so the caller must supply it.
QByteArray frameWith(const QByteArray &t1, const QByteArray &t2, const QByteArray &t3,
                     const QByteArray &t4, const QByteArray &t5, const QByteArray &t6,
                     const QByteArray &data)
{
    return t1 + ' ' + t2 + ' ' + t3 + ' ' + t4 + ' ' + t5 + ' ' + t6 + ' ' + data + '.';
}

// 31 bytes of five fields, so its frames announce 32 with the '.'.
const QByteArray goodData = "000000A6,05.03.24,14:07:09,15,3";

// Sends bytes on fd every interval until told to stop or the listener closes the connection.
struct Trickler
{
    // stop ends the loop. cutOff counts the connections whose send failed and were closed here.
    std::atomic<bool> stop{false};
    std::atomic<int> cutOff{0};
    Joiner thread;

    void start(QList<int> fds, QByteArray byte, std::chrono::milliseconds interval)
    {
        thread.thread = std::thread([this, fds, byte, interval]() mutable {
            while (!stop && !fds.isEmpty()) {
                for (int i = 0; i < fds.size();) {
                    // A failed send is taken as the listener having closed the connection. That fd
                    // is closed and removed without advancing i, so the next fd moves into slot i.
                    if (::send(fds[i], byte.constData(), size_t(byte.size()), MSG_NOSIGNAL) > 0) {
                        ++i;
                    } else {
                        ::close(fds[i]);
                        fds.removeAt(i);
                        ++cutOff;
                    }
                }
                // One byte per connection per interval keeps each connection receiving now and
                // then without finishing a token.
                std::this_thread::sleep_for(interval);
            }
            // Connections still open when stop is set are closed here.
            for (int fd : fds)
                ::close(fd);
        });
    }
    // The body runs before the thread member is destroyed, so the loop sees stop.
    ~Trickler() { stop = true; }
};
} // namespace

class TestHostileIntake : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void tokenLimits_data();
    void tokenLimits();
    void perAddressLimitClosesLongestIdle();
    void totalLimitClosesLongestIdle();
    void allowedSenders();
    void overstatedLengthHeldOpen_data();
    void overstatedLengthHeldOpen();
    void endlessTokenIsCutOff();
    void hostileMix();
};

void TestHostileIntake::init()
{
    // Turns off the trace's info output, which the floods below would fill.
    QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.trace.info=false"));
    // Clears timing set by an earlier test, such as the read limit in overstatedLengthHeldOpen.
    IntakeTiming::reset();
}

void TestHostileIntake::cleanup()
{
    IntakeTiming::reset();
}

void TestHostileIntake::tokenLimits_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("listed");
    const QByteArray at64(64, 'k'), at65(65, 'k');
    // 31 data bytes plus the '.', giving 32, padded below to "0000032".
    const QByteArray length = QByteArray::number(goodData.size() + 1);
    const auto frame = [&](int token, const QByteArray &text) {
        QByteArray t[6] = {"A", "B", length.rightJustified(7, '0'), "Prvk", "2", "REG1"};
        t[token - 1] = text;
        return frameWith(t[0], t[1], t[2], t[3], t[4], t[5], goodData);
    };
    for (int token = 1; token <= 6; ++token) {
        // Token 3 must stay a valid length, so it is padded with zeros to 64 or 65 digits instead
        // of being filled with 'k'.
        if (token == 3) {
            QTest::addRow("token 3, 64 digits") << frame(3, length.rightJustified(64, '0')) << true;
            QTest::addRow("token 3, 65 digits")
                << frame(3, length.rightJustified(65, '0')) << false;
            continue;
        }
        QTest::addRow("token %d, 64 bytes", token) << frame(token, at64) << true;
        QTest::addRow("token %d, 65 bytes", token) << frame(token, at65) << false;
    }
    // The port after QUIT is held to the same 64-byte limit as the other tokens.
    QTest::addRow("QUIT port, 64 bytes")
        << "A B QUIT " + QByteArray("15027").rightJustified(64, '0') + "." << true;
    QTest::addRow("QUIT port, 65 bytes")
        << "A B QUIT " + QByteArray("15027").rightJustified(65, '0') + "." << false;
}

void TestHostileIntake::tokenLimits()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, listed);
    RegistrationRing ring;
    Consumer consumer(ring);
    Problems problems;
    std::atomic<int> quits{0};
    // Counting QUITs lets the QUIT rows end the wait below.
    RegistrationListener serv(ring, [&](const SubscriptionRequest &) { ++quits; });
    serv.setProblemHandler(problems.handler());
    serv.open(0);
    QVERIFY(sendFrame(serv.port(), frame) > 0);
    // Each row has exactly one outcome: a registration, a QUIT, or a reported problem.
    QTRY_COMPARE(consumer.taken.size() + quits.load() + problems.count(), 1);
    if (listed) {
        QCOMPARE(serv.droppedFrames(), quint64(0));
    } else {
        QCOMPARE(serv.droppedFrames(), quint64(1));
        QCOMPARE(problems.at(0).reason, DropReason::TokenTooLong);
        QCOMPARE(problems.at(0).address, QStringLiteral("127.0.0.1"));
    }
}

void TestHostileIntake::perAddressLimitClosesLongestIdle()
{
    RegistrationRing ring;
    Consumer consumer(ring);
    Problems problems;
    RegistrationListener serv(ring, {});
    IntakeLimits limits;
    // Three connections per address, counted as idle after 200 ms without receiving.
    limits.maxPerAddress = 3;
    limits.idleAfter = 200ms;
    serv.setLimits(limits);
    serv.setProblemHandler(problems.handler());
    serv.open(0);
    const int a = connectTo(serv.port()), b = connectTo(serv.port()), c = connectTo(serv.port());
    QTRY_COMPARE(serv.heldConnections(), 3);
    // Nobody idle yet: a fourth from the address is refused, the three stay.
    const int young = connectTo(serv.port());
    // While none of the three is idle, the fourth is refused rather than making room.
    QVERIFY(closedByPeer(young, 5000));
    ::close(young);
    QCOMPARE(serv.refusedConnections(), quint64(1));
    QCOMPARE(serv.heldConnections(), 3);
    // Another address is not held to this one's limit.
    const int other = connectTo(serv.port(), "127.0.0.2");
    QTRY_COMPARE(serv.heldConnections(), 4);

    QElapsedTimer idle;
    idle.start();
    // Waiting past 300 ms puts all three beyond the 200 ms idle mark.
    QTRY_VERIFY(idle.elapsed() > 300); // all three idle now
    ::send(c, "A", 1, MSG_NOSIGNAL);   // c receives again: never closed for the limit
    QTRY_COMPARE(serv.heldConnections(), 4);
    const int d = connectTo(serv.port());
    // a is the oldest connection with no data, so it is closed to admit d. c has just received,
    // and b is newer than a.
    QVERIFY(closedByPeer(a, 5000)); // the longest idle of the address made room
    QVERIFY(!closedByPeer(b, 100));
    QVERIFY(!closedByPeer(c, 0));
    QVERIFY(!closedByPeer(d, 0));
    QCOMPARE(serv.heldConnections(), 4);
    // Closing for room is reported as ClosedIdle.
    QCOMPARE(problems.at(problems.count() - 1).reason, DropReason::ClosedIdle);
    // A good frame from the full address still gets in: it is read at once.
    QVERIFY(sendFrame(serv.port(), frameFor(QStringLiteral("QUICK"))) > 0);
    QTRY_COMPARE(consumer.taken.size(), 1);
    for (int fd : {a, b, c, d, other})
        ::close(fd);
}

void TestHostileIntake::totalLimitClosesLongestIdle()
{
    RegistrationRing ring;
    Consumer consumer(ring);
    RegistrationListener serv(ring, {});
    IntakeLimits limits;
    // Three connections in total, regardless of address.
    limits.maxConnections = 3;
    limits.idleAfter = 200ms;
    serv.setLimits(limits);
    serv.open(0);
    const int a = connectTo(serv.port(), "127.0.0.2");
    // Waiting for a before connecting b makes a the oldest.
    QTRY_COMPARE(serv.heldConnections(), 1);
    const int b = connectTo(serv.port(), "127.0.0.3");
    const int c = connectTo(serv.port(), "127.0.0.4");
    QTRY_COMPARE(serv.heldConnections(), 3);
    const int refused = connectTo(serv.port(), "127.0.0.5");
    QVERIFY(closedByPeer(refused, 5000));
    ::close(refused);
    QElapsedTimer idle;
    idle.start();
    QTRY_VERIFY(idle.elapsed() > 300);
    ::send(a, "A", 1, MSG_NOSIGNAL); // a receives: b is now the longest idle
    const int d = connectTo(serv.port(), "127.0.0.5");
    QVERIFY(closedByPeer(b, 5000));
    QVERIFY(!closedByPeer(a, 100));
    QVERIFY(!closedByPeer(c, 0));
    QVERIFY(!closedByPeer(d, 0));
    QCOMPARE(serv.heldConnections(), 3);
    // Only the connection made before anyone was idle is refused; d gets in by closing b.
    QCOMPARE(serv.refusedConnections(), quint64(1));
    for (int fd : {a, b, c, d})
        ::close(fd);
}

void TestHostileIntake::allowedSenders()
{
    RegistrationRing ring;
    Consumer consumer(ring);
    Problems problems;
    RegistrationListener serv(ring, {});
    QStringList invalid;
    serv.setAllowedSenders(
        SenderFilter::parse(QStringLiteral("127.0.0.1, 10.0.0.0/8; nonsense"), &invalid));
    QCOMPARE(invalid, QStringList{QStringLiteral("nonsense")});
    serv.setProblemHandler(problems.handler());
    serv.open(0);
    QVERIFY(sendFrame(serv.port(), frameFor(QStringLiteral("FORGED")), "127.0.0.2") > 0);
    QTRY_COMPARE(serv.refusedConnections(), quint64(1));
    QVERIFY(sendFrame(serv.port(), frameFor(QStringLiteral("REAL")), "127.0.0.1") > 0);
    QTRY_COMPARE(consumer.taken.size(), 1);
    QCOMPARE(consumer.taken[0].mediaId, QStringLiteral("REAL"));
    QCOMPARE(problems.count(), 1);
    QCOMPARE(problems.at(0).address, QStringLiteral("127.0.0.2"));
    QCOMPARE(problems.at(0).reason, DropReason::SenderNotAllowed);
    QVERIFY(problems.at(0).time.isValid());
    // After close and a round of events, no further registration shows up.
    serv.close();
    QCoreApplication::processEvents();
    QCOMPARE(consumer.taken.size(), 1);
}

void TestHostileIntake::overstatedLengthHeldOpen_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("listed");
    QTest::newRow("five fields arrived") << "A B 0000099 Prvk 2 REG1 " + goodData << true;
    QTest::newRow("four fields arrived")
        << QByteArray("A B 0000099 Prvk 2 REG1 000000A6,05.03.24,14:07:09,15") << false;
}

void TestHostileIntake::overstatedLengthHeldOpen()
{
    // The length token promises more than the sender sends, and the connection stays open: at
    // the read limit, what arrived is taken when it holds the five fields.
    QFETCH(QByteArray, bytes);
    QFETCH(bool, listed);
    // A short read limit lets the held-open connection end within the test's wait.
    IntakeTiming::setReadLimit(300ms);
    RegistrationRing ring;
    Consumer consumer(ring);
    Problems problems;
    RegistrationListener serv(ring, {});
    serv.setProblemHandler(problems.handler());
    serv.open(0);
    const int fd = connectTo(serv.port());
    ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    // The listener, not the sender, ends the connection once the read limit passes.
    QVERIFY(closedByPeer(fd, 5000));
    ::close(fd);
    QTRY_COMPARE(consumer.taken.size() + problems.count(), 1);
    if (listed) {
        QCOMPARE(consumer.taken[0].mediaId, QStringLiteral("000000A6"));
        QCOMPARE(consumer.taken[0].terminalId, QStringLiteral("3"));
    } else {
        // Four fields at the read limit are reported as ReadLimit.
        QCOMPARE(problems.at(0).reason, DropReason::ReadLimit);
    }
}

void TestHostileIntake::endlessTokenIsCutOff()
{
    RegistrationRing ring;
    Consumer consumer(ring);
    Problems problems;
    RegistrationListener serv(ring, {});
    serv.setProblemHandler(problems.handler());
    serv.open(0);
    const int fd = connectTo(serv.port());
    // 64 KiB of 'x' per send, forming one token with no space.
    const QByteArray chunk(64 * 1024, 'x');
    qint64 sent = 0;
    // Streams until the listener cuts it off; 16 MB would mean it was never cut.
    while (sent < 16 * 1024 * 1024) {
        const ssize_t n = ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    QVERIFY(sent < 16 * 1024 * 1024);
    ::close(fd);
    QTRY_COMPARE(problems.count(), 1);
    QCOMPARE(problems.at(0).reason, DropReason::TokenTooLong);
    // The report carries the frame's beginning, cut: at least the token's limit, at most 200.
    const QString text = problems.at(0).text;
    // The report carries more than the 64-byte token limit but at most 200 characters.
    QVERIFY2(text.size() > 64 && text.size() <= 200, qPrintable(QString::number(text.size())));
    QCOMPARE(text, QString(text.size(), u'x'));
}

void TestHostileIntake::hostileMix()
{
    // The mix of the long benchmark, short: idle connections from several addresses, tricklers,
    // a new trickling connection every 50 ms from one address, an endless token, and beside
    // them well-formed frames from another address. Every good frame is listed exactly once.
    RegistrationRing ring;
    Consumer consumer(ring);
    RegistrationListener serv(ring, {});
    serv.open(0);
    const int port = serv.port();
    QList<int> idle;
    for (int i = 0; i < 60; ++i) {
        const QByteArray from = "127.0.1." + QByteArray::number(1 + i % 4);
        idle << connectTo(port, from.constData());
    }
    QList<int> tricklers;
    // Twelve connections from one address, each sent an "A" every 100 ms.
    for (int i = 0; i < 12; ++i)
        tricklers << connectTo(port, "127.0.2.1");
    Trickler trickle;
    trickle.start(tricklers, "A", 100ms);
    std::atomic<bool> stop{false};
    Joiner newcomers;
    // Each newcomer sends one byte and is kept open, so this address goes over its limit in time.
    newcomers.thread = std::thread([&] {
        QList<int> open;
        while (!stop) {
            open << connectTo(port, "127.0.3.1");
            ::send(open.last(), "B", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(50ms);
        }
        for (int fd : open)
            ::close(fd);
    });
    Joiner endless;
    // Streams one endless token until stop is set or the listener cuts the connection.
    endless.thread = std::thread([&] {
        const int fd = connectTo(port, "127.0.4.1");
        const QByteArray chunk(4096, 'z');
        while (!stop && ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL) > 0) {
        }
        ::close(fd);
    });

    constexpr int good = 150;
    std::atomic<int> refused{0};
    Joiner sender;
    sender.thread = std::thread([&] {
        for (int i = 0; i < good; ++i) {
            // A negative result means the frame could not be sent; any such case fails the test
            // below.
            if (sendFrame(port, frameFor(QStringLiteral("G%1").arg(i)), "127.0.0.1") < 0)
                ++refused;
            std::this_thread::sleep_for(10ms);
        }
    });
    QTRY_COMPARE_WITH_TIMEOUT(consumer.taken.size(), good, 20000);
    sender.thread.join();
    // The newcomers go over their address's limit sooner or later, the good frames unharmed.
    QTRY_VERIFY_WITH_TIMEOUT(serv.refusedConnections() > 0, 10000);
    // Stops the newcomer and endless-token threads before the idle connections are closed.
    stop = true;
    QCOMPARE(refused.load(), 0);
    QSet<QString> seen;
    for (const TRegistration &r : consumer.taken) {
        QCOMPARE(r.remoteComputerIp, QStringLiteral("127.0.0.1"));
        seen.insert(r.mediaId);
    }
    // Together with the count of 150 above, 150 distinct media ids mean each good frame was listed
    // once.
    QCOMPARE(seen.size(), good);
    serv.close();
    for (int fd : idle)
        ::close(fd);
}

QTEST_GUILESS_MAIN(TestHostileIntake)
#include "tst_HostileIntake.moc"
