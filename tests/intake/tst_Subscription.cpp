/*
 * Tests the subscription path: subscriptionCommand builds a fixed-width command from a token, an
 * address and a port; RegistrationListener, opened on a free port, turns a QUIT frame into a
 * SubscriptionRequest; and SubscriptionWorker runs requests on its own thread, reads the port to
 * announce from its callback at subscription time and reports through sent, subscribed, finished
 * and failed. Several cases start the external test service, which connects to the listener, sends
 * QUIT and prints the command it then receives. IntakeTiming holds the pauses and retry intervals,
 * and init and cleanup reset it so that a pause shortened by one case does not carry into the
 * next.
 */
#include "intake/IntakeTiming.h"
#include "intake/RegistrationListener.h"
#include "intake/RegistrationRing.h"
#include "intake/SubscriptionWorker.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "tests/intake/IntakeTestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <condition_variable>

using namespace tarnwick;
using namespace std::chrono_literals;
using namespace intaketest;

namespace {
// The binary lies under the build directory named by TARNWICK_BINARY_DIR; with the variable unset
// the path starts at the file-system root.
QString testService()
{
    return qEnvironmentVariable("TARNWICK_BINARY_DIR") +
           QStringLiteral("/tools/testservice/tarnwick-testservice");
}

} // namespace

class TestSubscription : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void command_data();
    void command();
    void announcedAddressAvoidsLoopback();
    void quitGivesCommandAboutThreeSecondsLater();
    void refusingServiceDoesNotHoldOthers();
    void sameServiceQuitReplacesWaitingOne();
    void invalidQuitPortIsTracedNotShown();
    void stopWhileRetryingEndsAtOnce();
    void nameless();
    void errorsAreReported();
};

void TestSubscription::init()
{
    IntakeTiming::reset();
}

void TestSubscription::cleanup()
{
    IntakeTiming::reset();
}

void TestSubscription::command_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("expected"); // empty: refused
    QTest::newRow("example") << "10.0.0.5" << 1972
                             << "BrNx 1 0000022 TaWk 4 rSTR 010.000.000.005,01972.";
    QTest::newRow("padded") << "192.168.1.10" << 65535
                            << "BrNx 1 0000022 TaWk 4 rSTR 192.168.001.010,65535.";
    // Fewer than four numbers, a part that is not a number, or a port above 65535 makes
    // subscriptionCommand throw Error.
    QTest::newRow("three numbers") << "10.0.5" << 1972 << QString();
    QTest::newRow("not a number") << "10.0.x.5" << 1972 << QString();
    QTest::newRow("port too large") << "10.0.0.5" << 100000 << QString();
}

void TestSubscription::command()
{
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(QString, expected);
    if (expected.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(Error, subscriptionCommand(QStringLiteral("4"), address, port));
        return;
    }
    const QString command = subscriptionCommand(QStringLiteral("4"), address, port);
    QCOMPARE(command, expected);
    // The padding gives every accepted address and port the same length of 49 characters.
    QCOMPARE(command.size(), 49);
}

void TestSubscription::announcedAddressAvoidsLoopback()
{
    // A loopback local address is replaced by the second argument; any other is announced as it
    // is.
    QCOMPARE(announcedAddress(QStringLiteral("127.0.1.1"), QStringLiteral("10.0.0.5")),
             QStringLiteral("10.0.0.5"));
    QCOMPARE(announcedAddress(QStringLiteral("192.168.1.10"), QStringLiteral("10.0.0.5")),
             QStringLiteral("192.168.1.10"));
}

void TestSubscription::quitGivesCommandAboutThreeSecondsLater()
{
    // The program's own waits: 3 s before the port is read, 1 s after the connection attempt.
    RegistrationRing ring;
    int storedPort = 1972;
    // The callback reads storedPort by reference, so the change to 2001 after open shows the port
    // is read when the subscription is made: the command ends in 02001, not 01972.
    SubscriptionWorker thConnect([&] { return QVariant(storedPort); });
    QSignalSpy finished(&thConnect, &SubscriptionWorker::finished);
    RegistrationListener serv(ring, [&](const SubscriptionRequest &r) { thConnect.run(r); });
    serv.open(0);
    storedPort = 2001; // read at the time of the subscription

    QProcess service;
    // The service is pointed at the listener's port and told to send QUIT.
    service.start(testService(),
                  {QStringLiteral("--port"), QString::number(serv.port()), QStringLiteral("--quit"),
                   QStringLiteral("--listen"), QStringLiteral("0")});
    QVERIFY(service.waitForStarted());
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT((output += service.readAllStandardOutput()).contains("QUIT sent"),
                             20000);
    // Timing starts once the service reports its QUIT; it exits only after its subscription
    // arrives, which the three-second pause holds back, so 2900 ms leaves room for timer slack.
    QElapsedTimer sinceQuit;
    sinceQuit.start();
    QVERIFY(service.waitForFinished(20000));
    QVERIFY(sinceQuit.elapsed() >= 2900); // not before the three seconds
    QCOMPARE(service.exitCode(), 0);
    const QString out = QString::fromLatin1(output + service.readAllStandardOutput());
    // The service prints the command it received after "subscription: "; any padded address is
    // accepted because the announced one depends on the host's interfaces.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("subscription: (.*)\\n")).match(out);
    QVERIFY2(m.hasMatch(), qPrintable(out));
    const QString command = m.captured(1);
    QCOMPARE(command.size(), 49);
    QVERIFY2(QRegularExpression(
                 QStringLiteral(
                     "^BrNx 1 0000022 TaWk 4 rSTR \\d{3}\\.\\d{3}\\.\\d{3}\\.\\d{3},02001\\.$"))
                 .match(command)
                 .hasMatch(),
             qPrintable(command));
    QTRY_COMPARE(finished.size(), 1); // the reply was read and the connection closed
    QVERIFY(!thConnect.isRunning());
}

void TestSubscription::refusingServiceDoesNotHoldOthers()
{
    // One QUIT names a port where nothing listens; a real service's QUIT comes after it.
    IntakeTiming::setQuitPause(10ms);
    // The short quit pause lets the QUIT naming the unused port be acted on almost at once;
    // freePort gives a port nothing listens on.
    RegistrationRing ring;
    SubscriptionWorker thConnect([] { return QVariant(1972); });
    QSignalSpy subscribed(&thConnect, &SubscriptionWorker::subscribed);
    RegistrationListener serv(ring, [&](const SubscriptionRequest &r) { thConnect.run(r); });
    serv.open(0);
    const int nobody = freePort();
    // A hand-built QUIT frame naming the unused port; the worker keeps retrying it.
    QVERIFY(sendFrame(serv.port(), "A B QUIT " + QByteArray::number(nobody) + ".") > 0);
    QTRY_VERIFY(thConnect.isRunning());

    QProcess service;
    service.start(testService(),
                  {QStringLiteral("--port"), QString::number(serv.port()), QStringLiteral("--quit"),
                   QStringLiteral("--listen"), QStringLiteral("0")});
    QVERIFY(service.waitForStarted());
    QElapsedTimer sinceStart;
    sinceStart.start();
    // The real service is subscribed within five seconds while the first request is still retried,
    // so one service's retries do not hold up another; argument 1 of subscribed is the port, which
    // must not be the unused one.
    QTRY_COMPARE_WITH_TIMEOUT(subscribed.size(), 1, 5000);
    QVERIFY(subscribed[0][1].toInt() != nobody);
    QVERIFY(service.state() == QProcess::NotRunning || service.waitForFinished(5000));
    QVERIFY(service.readAllStandardOutput().contains("subscription:"));
    QTRY_COMPARE(thConnect.servicesInProgress(), 1); // the refusing one is still tried
    // stop also ends the retrying of the refusing service.
    thConnect.stop();
    QVERIFY(!thConnect.isRunning());
}

void TestSubscription::sameServiceQuitReplacesWaitingOne()
{
    IntakeTiming::setQuitPause(10ms);
    IntakeTiming::setConnectRetry(20ms);
    SubscriptionWorker thConnect([] { return QVariant(1972); });
    const QString port = QString::number(freePort());
    // Every request goes to the same address and port: a second request for one service replaces
    // the one still waiting, while another address counts as a separate service.
    const auto request = [&](const QString &token) {
        SubscriptionRequest r =
            makeSubscriptionRequest(QString(), QStringLiteral("127.0.0.1"), port);
        r.commandToken = token;
        return r;
    };
    QVERIFY(thConnect.run(request(QStringLiteral("4"))));
    QVERIFY(thConnect.run(request(QStringLiteral("4")))); // taken in place of the first
    QCOMPARE(thConnect.servicesInProgress(), 1);
    QVERIFY(thConnect.run(makeSubscriptionRequest(QString(), QStringLiteral("127.0.0.2"), port)));
    QCOMPARE(thConnect.servicesInProgress(), 2); // another address is another service
    thConnect.stop();
}

void TestSubscription::invalidQuitPortIsTracedNotShown()
{
    IntakeTiming::setQuitPause(10ms);
    std::mutex mutex;
    QStringList lines;
    // The mutex guards lines against trace calls made on other threads.
    setTraceListener([&](const QString &line) {
        std::lock_guard lock(mutex);
        lines << line;
    });
    RegistrationRing ring;
    SubscriptionWorker thConnect([] { return QVariant(1972); });
    QSignalSpy failed(&thConnect, &SubscriptionWorker::failed);
    std::atomic<int> requests{0};
    RegistrationListener serv(ring, [&](const SubscriptionRequest &r) {
        ++requests;
        thConnect.run(r);
    });
    serv.open(0);
    // A port that is not a number, is zero, is above 65535 or is negative makes the listener drop
    // the frame with reason QuitPortInvalid, tracing it with the peer; none becomes a request or a
    // failed signal.
    for (const QByteArray &frame : {QByteArray("A B QUIT abc."), QByteArray("A B QUIT 0."),
                                    QByteArray("A B QUIT 65536."), QByteArray("A B QUIT -1.")})
        QVERIFY(sendFrame(serv.port(), frame) > 0);
    QTRY_COMPARE(serv.droppedFrames(), quint64(4));
    serv.close();
    // The listener is cleared before the lines are filtered, so no more lines arrive meanwhile.
    setTraceListener({});
    QCOMPARE(requests.load(), 0);
    QCOMPARE(failed.size(), 0);
    QVERIFY(!thConnect.isRunning());
    std::lock_guard lock(mutex);
    const QStringList drops = lines.filter(dropReasonText(DropReason::QuitPortInvalid));
    QCOMPARE(drops.size(), 4); // one line per frame, with the peer
    QVERIFY(drops[0].contains(QStringLiteral("127.0.0.1:")));
}

void TestSubscription::stopWhileRetryingEndsAtOnce()
{
    SubscriptionWorker thConnect([] { return QVariant(1972); });
    QSignalSpy sent(&thConnect, &SubscriptionWorker::sent);
    SubscriptionRequest r = makeSubscriptionRequest(
        QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QString::number(freePort()));
    QVERIFY(thConnect.run(r));
    // Waits until the worker is retrying the port nothing listens on; stop must end that retrying
    // at once, nothing is ever sent, and the stopped worker refuses further requests.
    QTRY_VERIFY(thConnect.isRunning());
    thConnect.stop(); // returns without waiting for the service (a hang fails by the timeout)
    QVERIFY(!thConnect.isRunning());
    QCOMPARE(sent.size(), 0);
    QVERIFY(!thConnect.run(r)); // a stopped worker takes nothing more
}

void TestSubscription::nameless()
{
    // A service whose address has no name is reached at its address.
    IntakeTiming::setConnectRetry(10ms);
    // A raw socket bound to loopback with port 0 lets the system pick a free port, read back by
    // getsockname.
    const int listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    QCOMPARE(::bind(listenFd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    QCOMPARE(::listen(listenFd, 5), 0);
    ::getsockname(listenFd, reinterpret_cast<sockaddr *>(&a), &n);
    QByteArray received;
    Joiner service;
    service.thread = std::thread([&] {
        const int fd = ::accept(listenFd, nullptr, nullptr);
        char buffer[64];
        ssize_t got;
        // Reads until the full 49-character command has arrived or the peer closes, then answers
        // "OK." so the worker can finish; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
        while (received.size() < 49 && (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            received.append(buffer, got);
        ::send(fd, "OK.", 3, MSG_NOSIGNAL);
        ::close(fd);
    });
    // The port comes back as a string here; the command still ends in ",01972.", so a port given
    // as text is padded like a number.
    SubscriptionWorker thConnect([] { return QVariant(QStringLiteral("1972")); });
    QSignalSpy finished(&thConnect, &SubscriptionWorker::finished);
    // With an empty name, the worker connects to the address itself.
    QVERIFY(thConnect.run(makeSubscriptionRequest(QString(), QStringLiteral("127.0.0.1"),
                                                  QString::number(ntohs(a.sin_port)))));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    service.thread.join();
    ::close(listenFd);
    QCOMPARE(received.size(), 49);
    QVERIFY(received.endsWith(",01972."));
}

void TestSubscription::errorsAreReported()
{
    // "abc" is not a port, so the subscription fails and its message names that value.
    SubscriptionWorker thConnect([] { return QVariant(QStringLiteral("abc")); });
    QStringList messages;
    // With this as the context object, failed emitted on the worker's thread is queued to this
    // thread; shownOn proves the slot ran here.
    QThread *shownOn = nullptr;
    // Connected as the main window connects it: the message reaches the user-interface thread.
    connect(&thConnect, &SubscriptionWorker::failed, this, [&](const QString &message) {
        messages << message;
        shownOn = QThread::currentThread();
    });
    QVERIFY(thConnect.run(makeSubscriptionRequest(
        QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("15027"))));
    QTRY_COMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains(QStringLiteral("abc")), qPrintable(messages[0]));
    QCOMPARE(shownOn, QThread::currentThread());
    QTRY_VERIFY(!thConnect.isRunning());
}

QTEST_GUILESS_MAIN(TestSubscription)
#include "tst_Subscription.moc"
