/*
 * Tests ServiceSupervisor, which tracks each service by address through the states Active, Silent,
 * SignedOff and Unreachable, and ServiceListModel, which shows those services as rows. Transitions
 * are driven by short scripted steps that call frameReceived, quitReceived, subscriptionResult,
 * checkSilence and addKnown at offsets in seconds from t0, and every stateChanged of one address
 * is recorded as "from>to" and compared as a single string. Further cases check the overall health
 * level and trouble lines, the daily frame count, and the model's rows and colours.
 */
#include "intake/ServiceListModel.h"
#include "intake/ServiceSupervisor.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace tarnwick;

// Lets ServiceState be held in a QVariant.
Q_DECLARE_METATYPE(tarnwick::ServiceState)

namespace {
// Every step time is an offset in seconds from t0, so "check 60" means one minute after t0.
const QDateTime t0(QDate(2026, 12, 13), QTime(10, 0, 0));
const QString a = QStringLiteral("10.0.0.5");
const QString b = QStringLiteral("10.0.0.6");

// One scripted step: "frame A 0" (a frame from a at t0+0 s), "quit A 30", "sub A ok 40",
// "sub A fail 40", "check 200", "known B 0".
void apply(ServiceSupervisor &s, const QString &step)
{
    // The last word of every step is its offset, even for "check 200"; w[1] names the service, and
    // any letter other than "A" maps to b.
    const QStringList w = step.split(QLatin1Char(' '));
    const auto addr = [&](const QString &x) { return x == QLatin1String("A") ? a : b; };
    const QDateTime at = t0.addSecs(w.last().toLongLong());
    if (w[0] == QLatin1String("frame"))
        s.frameReceived(addr(w[1]), QStringLiteral("porvik"), at);
    else if (w[0] == QLatin1String("quit"))
        s.quitReceived(addr(w[1]), at);
    else if (w[0] == QLatin1String("sub"))
        s.subscriptionResult(addr(w[1]), w[2] == QLatin1String("ok"), QStringLiteral("OK"), at);
    else if (w[0] == QLatin1String("check"))
        s.checkSilence(at);
    else if (w[0] == QLatin1String("known"))
        s.addKnown(addr(w[1]), QStringLiteral("porvik2"), at);
    else
        QFAIL(qPrintable(QStringLiteral("bad step ") + step));
}

// Gives each state a lowercase word so the expected transitions read as plain text in the data
// table; a value outside the switch gives an empty string.
QString name(ServiceState st)
{
    switch (st) {
    case ServiceState::Active:
        return QStringLiteral("active");
    case ServiceState::Silent:
        return QStringLiteral("silent");
    case ServiceState::SignedOff:
        return QStringLiteral("signedoff");
    case ServiceState::Unreachable:
        return QStringLiteral("unreachable");
    }
    return {};
}
} // namespace

class TestServiceSupervisor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void transitions_data();
    void transitions();
    void healthAndTrouble();
    void framesTodayRestartsAtMidnight();
    void modelFollowsTheServices();
};

void TestServiceSupervisor::transitions_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("changes"); // every stateChanged of A, "from>to", in order
    QTest::addColumn<QString>("final");

    // A silence limit of one minute on A only.
    QTest::newRow("frames keep it active")
        << QStringList{"frame A 0", "frame A 50", "check 100"} << QString() << "active";
    // Repeated checks while already silent add no further change; one frame brings it back to
    // active.
    QTest::newRow("silent after the limit, active at the next frame")
        << QStringList{"frame A 0", "check 60", "check 61", "check 90", "frame A 95"}
        << "active>silent silent>active"
        << "active";
    // A successful subscription after QUIT is what returns a signed-off service to active.
    QTest::newRow("QUIT signs off until a subscription works")
        << QStringList{"frame A 0", "quit A 10", "sub A ok 13"}
        << "active>signedoff signedoff>active"
        << "active";
    // The second failed subscription adds no change because the service is already unreachable.
    QTest::newRow("a failed subscription makes it unreachable, its next frame active")
        << QStringList{"frame A 0", "quit A 10", "sub A fail 13", "sub A fail 14", "frame A 20"}
        << "active>signedoff signedoff>unreachable unreachable>active"
        << "active";
    // checkSilence passes over a signed-off service, even far past its limit.
    QTest::newRow("a signed-off service is not also silent")
        << QStringList{"frame A 0", "quit A 10", "check 500"} << "active>signedoff"
        << "signedoff";
    // addKnown starts the silence clock without any frame: 59 s keeps it active, 61 s makes it
    // silent.
    QTest::newRow("never heard from: silent a limit after it became known")
        << QStringList{"known A 0", "check 59", "check 61"} << "active>silent"
        << "silent";
}

void TestServiceSupervisor::transitions()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, changes);
    QFETCH(QString, final);
    ServiceSupervisor s;
    // The data table calls this limit of 1 one minute; b gets no limit and is never made silent.
    s.setSilenceLimits({{a, 1}});
    QStringList seen;
    connect(&s, &ServiceSupervisor::stateChanged, this,
            [&](const ServiceStatus &st, ServiceState from) {
                if (st.address == a)
                    seen << name(from) + QLatin1Char('>') + name(st.state);
            });
    for (const QString &step : steps)
        apply(s, step);
    QCOMPARE(seen.join(QLatin1Char(' ')), changes);
    QVERIFY(s.service(a).has_value());
    QCOMPARE(name(s.service(a)->state), final);
}

void TestServiceSupervisor::healthAndTrouble()
{
    ServiceSupervisor s;
    s.setSilenceLimits({{a, 1}});
    // With no services yet, health is Good.
    QCOMPARE(s.health(), ServiceSupervisor::Health::Good);
    s.frameReceived(a, QStringLiteral("porvik1"), t0);
    s.frameReceived(b, QString(), t0);
    QCOMPARE(s.health(), ServiceSupervisor::Health::Good);
    QVERIFY(s.troubleLines().isEmpty());
    // At 120 s a is past its one-minute limit, while b, having no limit, stays active: health
    // drops to Warning with one trouble line giving the address and name.
    s.checkSilence(t0.addSecs(120)); // b has no limit: only a goes silent
    QCOMPARE(s.health(), ServiceSupervisor::Health::Warning);
    QCOMPARE(s.troubleLines(), QStringList{QStringLiteral("10.0.0.5 (porvik1): tih")});
    s.quitReceived(b, t0.addSecs(130));
    // A signed-off service makes health Bad where a silent one gave only Warning, and both now
    // appear among the trouble lines.
    QCOMPARE(s.health(), ServiceSupervisor::Health::Bad);
    QCOMPARE(s.troubleLines().size(), 2);
}

void TestServiceSupervisor::framesTodayRestartsAtMidnight()
{
    ServiceSupervisor s;
    // Two seconds before midnight: the frame at +1 s counts on the same day, the one at +3 s falls
    // on the next day and restarts framesToday at 1.
    const QDateTime late(QDate(2026, 12, 13), QTime(23, 59, 58));
    s.frameReceived(a, QString(), late);
    s.frameReceived(a, QString(), late.addSecs(1));
    QCOMPARE(s.service(a)->framesToday, 2);
    s.frameReceived(a, QString(), late.addSecs(3));
    QCOMPARE(s.service(a)->framesToday, 1);
    QCOMPARE(s.service(a)->lastFrame, late.addSecs(3));
}

void TestServiceSupervisor::modelFollowsTheServices()
{
    ServiceSupervisor s;
    ServiceListModel model(&s);
    // The tester checks every change the model signals for consistency and reports failures
    // through QtTest.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    s.addKnown(a, QStringLiteral("porvik1"), t0);
    s.frameReceived(b, QString(), t0);
    QCOMPARE(model.rowCount(), 2);
    s.quitReceived(a, t0.addSecs(5));
    // Row 0 is a, the service made known first.
    const QModelIndex state = model.index(0, ServiceListModel::State);
    QCOMPARE(model.data(state).toString(), QStringLiteral("odjavljen"));
    // The signed-off row is painted with a background whose red component is full.
    QVERIFY(model.data(state, Qt::BackgroundRole).value<QColor>().red() == 0xff);
    // Row 1 is b, with its single frame counted.
    QCOMPARE(model.data(model.index(1, ServiceListModel::FramesToday)).toInt(), 1);
}

QTEST_GUILESS_MAIN(TestServiceSupervisor)
#include "tst_ServiceSupervisor.moc"
