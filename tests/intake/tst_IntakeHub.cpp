// The intake as one object, on real TCP on 127.0.0.1: listening and its status, a busy port tried
// again until it is free, reopening on another port, registrations held until a processor is
// set, the hand-off of each registration, and the closing order.
#include "intake/IntakeHub.h"
#include "intake/ListenerMessages.h"
#include "intake/SubscriptionRequest.h"
#include "platform/core/Error.h"
#include "tests/intake/IntakeTestSupport.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tarnwick;
using namespace intaketest;
using namespace std::chrono_literals;

namespace {

// The event loop's last stop for an error, as the program's application object is.
class CatchingApplication : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QCoreApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            errors << messageOf(e);
        }
        return false;
    }
    QStringList errors;
};

CatchingApplication *application()
{
    return static_cast<CatchingApplication *>(QCoreApplication::instance());
}

} // namespace

class TestIntakeHub : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { application()->errors.clear(); }
    void listensAndHandsOn();
    void busyPortIsTriedAgain();
    void portOutsideRangeIsRefused_data();
    void portOutsideRangeIsRefused();
    void reopensOnAnotherPort();
    void heldUntilProcessorIsSet();
    void failedProcessingEndsOneRegistration();
    void closesListenerThenWorker();
};

void TestIntakeHub::listensAndHandsOn()
{
    IntakeHub intake;
    QVERIFY(!intake.isListening());
    QCOMPARE(intake.port(), 0);
    QSignalSpy statuses(&intake, &IntakeHub::statusChanged);
    QList<TRegistration> taken;
    intake.setProcessor([&](const TRegistration &r) {
        QCOMPARE(QThread::currentThread(), intake.thread());
        taken << r;
    });

    const int port = freePort();
    intake.open(port);
    QCOMPARE(statuses.size(), 1);
    QCOMPARE(intake.status(), QStringLiteral("Port %1").arg(port));
    QVERIFY(intake.isListening());
    QCOMPARE(intake.port(), port);

    // One at a time: two connections complete in no fixed order.
    QVERIFY(sendFrame(port, frameFor(QStringLiteral("000000A6"))) > 0);
    QTRY_COMPARE(taken.size(), 1);
    QVERIFY(sendFrame(port, frameFor(QStringLiteral("12345678"))) > 0);
    QTRY_COMPARE(taken.size(), 2);
    QCOMPARE(taken[0].mediaId, QStringLiteral("000000A6"));
    QCOMPARE(taken[1].mediaId, QStringLiteral("12345678"));
    QCOMPARE(taken[1].remoteComputerIp, QStringLiteral("127.0.0.1"));
    QVERIFY(application()->errors.isEmpty());
}

void TestIntakeHub::busyPortIsTriedAgain()
{
    RegistrationRing ring;
    auto other = std::make_unique<RegistrationListener>(ring, RegistrationListener::QuitHandler{});
    other->open(0);
    const int port = other->port();
    IntakeHub intake;
    intake.setRetryInterval(100ms);
    intake.open(port);
    QVERIFY(!intake.isListening());
    QCOMPARE(intake.port(), 0);
    QCOMPARE(intake.status(), listenerFailureText(port, EADDRINUSE, 1));
    QVERIFY(intake.status().startsWith(
        QStringLiteral("Port %1 je zauzet (koristi ga drugi program): novi pokušaj za 1 s")
            .arg(port)));

    // Freed later: the same object listens without being asked again.
    other.reset();
    QTRY_VERIFY(intake.isListening());
    QCOMPARE(intake.port(), port);
    QCOMPARE(intake.status(), QStringLiteral("Port %1").arg(port));
}

void TestIntakeHub::portOutsideRangeIsRefused_data()
{
    QTest::addColumn<int>("port");
    QTest::newRow("0, which would be any free port") << 0;
    QTest::newRow("80") << 80;
    QTest::newRow("1023") << 1023;
    QTest::newRow("70000") << 70000;
}

void TestIntakeHub::portOutsideRangeIsRefused()
{
    QFETCH(int, port);
    IntakeHub intake;
    intake.open(freePort());
    QVERIFY(intake.isListening());
    // Not replaced by another port, and not the one listened on before either.
    intake.open(port);
    QVERIFY(!intake.isListening());
    QCOMPARE(intake.port(), 0);
    QCOMPARE(intake.status(), refusedListenerPort(port));
    QVERIFY(intake.status().contains(QStringLiteral("nije između 1024 i 65535")));
}

void TestIntakeHub::reopensOnAnotherPort()
{
    IntakeHub intake;
    QSignalSpy statuses(&intake, &IntakeHub::statusChanged);
    int taken = 0;
    intake.setProcessor([&](const TRegistration &) { ++taken; });
    const int first = freePort();
    intake.open(first);
    const int second = freePort();
    intake.open(second);
    QCOMPARE(statuses.size(), 2); // the status line follows the new port
    QCOMPARE(intake.port(), second);
    QCOMPARE(connectTo(first), -1);
    QVERIFY(sendFrame(second, frameFor(QStringLiteral("NEWPORT"))) > 0);
    QTRY_COMPARE(taken, 1);
}

void TestIntakeHub::heldUntilProcessorIsSet()
{
    // A start-up box may wait before anything processes: what arrives meanwhile is kept, in order.
    IntakeHub intake;
    intake.open(freePort()); // 0, any port, is refused
    const QStringList sent{QStringLiteral("FIRST"), QStringLiteral("SECOND"),
                           QStringLiteral("THIRD")};
    for (const QString &card : sent) {
        QVERIFY(sendFrame(intake.port(), frameFor(card)) > 0);
        QTRY_COMPARE(intake.heldRegistrations(), int(sent.indexOf(card)) + 1);
    }
    QStringList taken;
    intake.setProcessor([&](const TRegistration &r) { taken << r.mediaId; });
    QTRY_COMPARE(taken, sent);
    QCOMPARE(intake.heldRegistrations(), 0);
    QVERIFY(sendFrame(intake.port(), frameFor(QStringLiteral("LATER"))) > 0);
    QTRY_COMPARE(taken.size(), 4);
    QCOMPARE(taken.last(), QStringLiteral("LATER"));
}

void TestIntakeHub::failedProcessingEndsOneRegistration()
{
    // A small ring: a slot left pending by the failure would stop the intake within four frames.
    IntakeHub intake(nullptr, 4);
    QStringList taken;
    intake.setProcessor([&](const TRegistration &r) {
        taken << r.mediaId;
        if (r.mediaId.startsWith(u"BAD"))
            throw Error(QStringLiteral("Lookup failed"));
    });
    intake.open(freePort()); // 0, any port, is refused
    QStringList sent;
    for (int i = 0; i < 6; ++i) {
        const QString card = QStringLiteral("%1%2").arg(i % 2 ? "GOOD" : "BAD").arg(i);
        sent << card;
        QVERIFY(sendFrame(intake.port(), frameFor(card)) > 0);
        QTRY_COMPARE(taken.size(), i + 1); // one at a time, so the order is the senders'
    }
    QCOMPARE(taken, sent);
    QCOMPARE(application()->errors, QStringList(3, QStringLiteral("Lookup failed")));
    for (int slot = 0; slot < intake.ring().capacity(); ++slot)
        QVERIFY(!intake.ring().isPending(slot));
}

void TestIntakeHub::closesListenerThenWorker()
{
    IntakeHub intake;
    intake.setLocalPort([] { return QVariant(1972); });
    intake.open(freePort()); // 0, any port, is refused
    const int port = intake.port();
    intake.close();
    QVERIFY(!intake.isListening());
    QCOMPARE(intake.port(), 0);
    QCOMPARE(connectTo(port), -1);
    // The worker takes no request after the close: a QUIT that was on its way is dropped.
    SubscriptionRequest request;
    request.serviceHost = QStringLiteral("localhost");
    request.servicePort = QStringLiteral("1");
    request.commandToken = QStringLiteral("4");
    QVERIFY(!intake.worker().run(request));
    QVERIFY(!intake.worker().isRunning());
}

int main(int argc, char **argv)
{
    CatchingApplication app(argc, argv);
    TestIntakeHub test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_IntakeHub.moc"
