// The intake as one object, on real TCP on 127.0.0.1: listening and its state, a busy port,
// reopening on another port, the hand-off of each registration, and the closing order.
#include "intake/RegistrationIntake.h"
#include "intake/RegistrationListener.h"
#include "intake/RegistrationRing.h"
#include "intake/SubscriptionRequest.h"
#include "intake/SubscriptionWorker.h"
#include "platform/core/Error.h"
#include "tests/intake/IntakeTestSupport.h"

#include <QSignalSpy>
#include <QtTest>
#include <cstring>

using namespace tarnwick;
using namespace intaketest;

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

int freePort()
{
    RegistrationRing ring;
    RegistrationListener probe(ring, {});
    probe.open(0);
    return probe.port();
}

using State = RegistrationIntake::State;

} // namespace

class TestRegistrationIntake : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { application()->errors.clear(); }
    void listensAndHandsOn();
    void busyPortIsAState();
    void reopensOnAnotherPort();
    void failedProcessingEndsOneRegistration();
    void closesListenerThenWorker();
};

void TestRegistrationIntake::listensAndHandsOn()
{
    RegistrationIntake intake([] { return QVariant(1972); });
    QCOMPARE(intake.state(), State::Closed);
    QCOMPARE(intake.port(), 0);
    QVERIFY(intake.statusText().isEmpty());
    QSignalSpy states(&intake, &RegistrationIntake::stateChanged);
    QList<TRegistration> taken;
    intake.setProcessor([&](const TRegistration &r) {
        QCOMPARE(QThread::currentThread(), intake.thread());
        taken << r;
    });

    const int port = freePort();
    intake.open(port);
    QCOMPARE(states.size(), 1);
    QCOMPARE(states[0][0].value<State>(), State::Listening);
    QVERIFY(intake.isOpen());
    QCOMPARE(intake.port(), port);
    QCOMPARE(intake.statusText(), QStringLiteral("Port %1").arg(port));

    // One at a time: two connections are read by two threads, in no fixed order.
    QVERIFY(sendFrame(port, frameFor(QStringLiteral("000000A6"))) > 0);
    QTRY_COMPARE(taken.size(), 1);
    QVERIFY(sendFrame(port, frameFor(QStringLiteral("12345678"))) > 0);
    QTRY_COMPARE(taken.size(), 2);
    QCOMPARE(taken[0].mediaId, QStringLiteral("000000A6"));
    QCOMPARE(taken[1].mediaId, QStringLiteral("12345678"));
    QCOMPARE(taken[1].remoteComputerIp, QStringLiteral("127.0.0.1"));
    QVERIFY(application()->errors.isEmpty());
}

void TestRegistrationIntake::busyPortIsAState()
{
    RegistrationRing ring;
    RegistrationListener other(ring, {});
    other.open(0);
    RegistrationIntake intake([] { return QVariant(); });
    QSignalSpy states(&intake, &RegistrationIntake::stateChanged);
    QSignalSpy failed(&intake, &RegistrationIntake::failed);
    intake.open(other.port());
    QCOMPARE(states.size(), 1);
    QCOMPARE(intake.state(), State::PortBusy);
    QVERIFY(!intake.isOpen());
    QCOMPARE(intake.port(), 0);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed[0][0].toString(), QString::fromLocal8Bit(std::strerror(EADDRINUSE)));
    QCOMPARE(intake.statusText(),
             QStringLiteral("Port %1 je zauzet: registracije se ne primaju").arg(other.port()));

    // A port that no one may open: not busy, but not received either.
    intake.open(70000);
    QCOMPARE(intake.state(), State::CannotOpen);
    QCOMPARE(failed.size(), 2);
    QCOMPARE(intake.statusText(),
             QStringLiteral("Port 70000 se ne može otvoriti: registracije se ne primaju"));

    // Free again, the same object listens.
    other.close();
    const int port = other.port();
    intake.open(port);
    QCOMPARE(intake.state(), State::Listening);
    QCOMPARE(intake.port(), port);
    QCOMPARE(states.size(), 3);
}

void TestRegistrationIntake::reopensOnAnotherPort()
{
    RegistrationIntake intake([] { return QVariant(); });
    QSignalSpy states(&intake, &RegistrationIntake::stateChanged);
    int taken = 0;
    intake.setProcessor([&](const TRegistration &) { ++taken; });
    const int first = freePort();
    intake.open(first);
    const int second = freePort();
    intake.open(second);
    QCOMPARE(states.size(), 2); // the status line follows the new port too
    QCOMPARE(intake.port(), second);
    QCOMPARE(intake.statusText(), QStringLiteral("Port %1").arg(second));
    QCOMPARE(connectTo(first), -1);
    QVERIFY(sendFrame(second, frameFor(QStringLiteral("NEWPORT"))) > 0);
    QTRY_COMPARE(taken, 1);
}

void TestRegistrationIntake::failedProcessingEndsOneRegistration()
{
    // A small ring: a slot left pending by the failure would stop the intake within four frames.
    RegistrationIntake intake([] { return QVariant(); }, nullptr, 4);
    QStringList taken;
    intake.setProcessor([&](const TRegistration &r) {
        taken << r.mediaId;
        if (r.mediaId.startsWith(u"BAD"))
            throw Error(QStringLiteral("Lookup failed"));
    });
    intake.open(0);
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

void TestRegistrationIntake::closesListenerThenWorker()
{
    RegistrationIntake intake([] { return QVariant(1972); });
    QSignalSpy states(&intake, &RegistrationIntake::stateChanged);
    intake.open(0);
    const int port = intake.port();
    intake.close();
    QCOMPARE(intake.state(), State::Closed);
    QCOMPARE(states.size(), 2);
    QVERIFY(intake.statusText().isEmpty());
    QCOMPARE(intake.port(), 0);
    QCOMPARE(connectTo(port), -1);
    // The worker takes no request after the close: a QUIT that was on its way is dropped.
    SubscriptionRequest request;
    request.serviceHost = QStringLiteral("localhost");
    request.servicePort = QStringLiteral("1");
    request.commandToken = QStringLiteral("4");
    QVERIFY(!intake.subscriptionWorker()->run(request));
    QVERIFY(!intake.subscriptionWorker()->isRunning());
}

int main(int argc, char **argv)
{
    CatchingApplication app(argc, argv);
    TestRegistrationIntake test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_RegistrationIntake.moc"
