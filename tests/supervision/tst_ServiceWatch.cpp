// Each change of a service's state, driven by a scripted service over real TCP (the test
// service and hand-made frames to 127.0.0.1), and its supervision alarm in a real SQLite
// journal.
#include "alarms/AlarmQueue.h"
#include "intake/IntakeHub.h"
#include "intake/IntakeTiming.h"
#include "platform/core/Clock.h"
#include "supervision/ServiceWatch.h"
#include "tests/alarms/AlarmTestSupport.h"
#include "tests/intake/IntakeTestSupport.h"
#include "tests/supervision/SupervisionTestSupport.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarnwick;
using namespace std::chrono_literals;

namespace {

const QString service = QStringLiteral("127.0.0.1");
const QDateTime t0(QDate(2026, 12, 13), QTime(10, 0, 0));

QString testService()
{
    return qEnvironmentVariable("TARNWICK_BINARY_DIR") +
           QStringLiteral("/tools/testservice/tarnwick-testservice");
}

// A port on 127.0.0.1 where nothing listens now.
int freePort()
{
    RegistrationRing ring;
    RegistrationListener probe(ring, {});
    probe.open(0);
    return probe.port();
}

// A site: the journal in a SQLite file, the intake listening, the watch between them.
struct Site
{
    QTemporaryDir dir;
    test::TestSettings settings{dir.path()};
    QString journalFile = dir.filePath(QStringLiteral("site.db"));
    AlarmQueue queue{*settings.storage,
                     OperatorIdentity{{}, QStringLiteral("op"), QStringLiteral("WS-1")},
                     dir.filePath(QStringLiteral("local.db"))};
    IntakeHub hub;
    ServiceWatch watch{&queue, QStringLiteral("WS-1")};
    QStringList states; // as the watch saw them change

    Site()
    {
        queue.openDatabase(test::sqliteConnection(journalFile));
        hub.setProcessor([](const TRegistration &) {});
        hub.open(freePort()); // 0, any port, is refused
        hub.setLocalPort([port = hub.port()] { return QVariant(port); });
        watch.attach(hub);
        watch.setSilenceLimits({{service, 1}});
        QObject::connect(watch.supervisor(), &ServiceSupervisor::stateChanged, &watch,
                         [this](const ServiceStatus &s, ServiceState) {
                             states << serviceStateCaption(s.state);
                         });
    }
    ~Site() { hub.close(); }

    std::optional<ServiceStatus> status() const { return watch.supervisor()->service(service); }
};

bool runService(const QStringList &arguments)
{
    QProcess p;
    p.start(testService(), arguments);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardOutput() << p.readAllStandardError();
        return false;
    }
    return true;
}

} // namespace

class TestServiceWatch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void stateChanges_data();
    void stateChanges();
    void installationServicesByName();
};

void TestServiceWatch::initTestCase()
{
    QVERIFY2(QFile::exists(testService()), qPrintable(testService()));
}

void TestServiceWatch::cleanup()
{
    Clock::setFixed({});
    IntakeTiming::reset();
}

void TestServiceWatch::stateChanges_data()
{
    // Steps: "frames N" (the test service sends N registrations), "silence" (the clock passes
    // the one-minute limit and the check runs), "quit answered" (the test service sends QUIT and
    // answers the subscription), "quit refused" (a QUIT naming a port where nothing listens),
    // "state X" (waits for it), "journal a,b" (the supervision alarms as code/normal/state).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("states");
    QTest::newRow("silent with a short limit, then a frame")
        << QStringList{"frames 3", "state aktivan", "journal",
                       "silence",  "state tih",     "journal 1/0/0",
                       "frames 1", "state aktivan", "journal 1/1/0"}
        << QStringList{"tih", "aktivan"};
    QTest::newRow("QUIT, then a subscription it accepts")
        << QStringList{"frames 1", "quit answered", "state aktivan", "journal 2/1/0"}
        << QStringList{"odjavljen", "aktivan"};
    QTest::newRow("QUIT, a subscription it refuses, then frames again")
        << QStringList{"frames 1", "quit refused",  "state nedostupan",   "journal 2/0/0,3/0/0",
                       "frames 2", "state aktivan", "journal 2/1/0,3/1/0"}
        << QStringList{"odjavljen", "nedostupan", "aktivan"};
    QTest::newRow("silent twice: one alarm, two occurrences")
        << QStringList{"frames 1",      "silence", "state tih", "frames 1",
                       "state aktivan", "silence", "state tih", "journal 1/0/0"}
        << QStringList{"tih", "aktivan", "tih"};
}

void TestServiceWatch::stateChanges()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, states);
    IntakeTiming::setQuitPause(50ms);
    IntakeTiming::setConnectRetry(50ms);
    Clock::setFixed(t0);
    Site site;
    QVERIFY(site.hub.isListening());
    const QString port = QString::number(site.hub.port());
    int frames = 0;
    for (const QString &step : steps) {
        const QStringList w = step.split(u' ');
        if (w[0] == QLatin1String("frames")) {
            frames += w[1].toInt();
            QVERIFY(runService({QStringLiteral("--port"), port, QStringLiteral("--count"), w[1],
                                QStringLiteral("--cards"), QStringLiteral("0000ABCD"),
                                QStringLiteral("--quiet")}));
            QTRY_COMPARE(site.status().value_or(ServiceStatus()).framesToday, frames);
        } else if (step == QLatin1String("silence")) {
            Clock::setFixed(Clock::now().addSecs(61));
            site.watch.check();
        } else if (step == QLatin1String("quit answered")) {
            QVERIFY(runService({QStringLiteral("--port"), port, QStringLiteral("--quit"),
                                QStringLiteral("--listen"), QStringLiteral("0")}));
            // The service has answered: what the watch heard of it is on its way here.
            QTRY_VERIFY(site.status().value_or(ServiceStatus()).lastSubscription.isValid());
        } else if (step == QLatin1String("quit refused")) {
            QVERIFY(intaketest::sendFrame(site.hub.port(),
                                          "TSvc 1 QUIT " + QByteArray::number(freePort()) + ".") >
                    0);
        } else if (w[0] == QLatin1String("state")) {
            QTRY_COMPARE(serviceStateCaption(site.status().value_or(ServiceStatus()).state), w[1]);
        } else if (w[0] == QLatin1String("journal")) {
            const QStringList expected = w.size() > 1 ? w[1].split(u',') : QStringList();
            const supervisiontest::JournalRows rows =
                supervisiontest::readJournal(site.journalFile);
            QCOMPARE(rows.codes, expected);
            for (int i = 0; i < rows.codes.size(); ++i) {
                QCOMPARE(rows.sources[i], service);
                QCOMPARE(rows.priorities[i], 1);
                QVERIFY2(rows.texts[i].startsWith(QStringLiteral("Servis 127.0.0.1")),
                         qPrintable(rows.texts[i]));
            }
        } else {
            QFAIL(qPrintable(QStringLiteral("bad step ") + step));
        }
    }
    QCOMPARE(site.states, states);
    const ServiceStatus s = site.status().value_or(ServiceStatus());
    if (steps.contains(QStringLiteral("quit answered"))) {
        // The subscription went out and its answer is listed.
        QVERIFY(s.lastSubscription.isValid());
        QCOMPARE(s.subscriptionAnswer, QStringLiteral("TSvc 1 0000003 OK"));
    }
    // The console's queue lists them as the journal holds them.
    int supervision = 0;
    for (const AlarmEntry &e : site.queue.entries())
        supervision += e.alarm.eventClass == QLatin1String("Supervision");
    QCOMPARE(supervision, supervisiontest::readJournal(site.journalFile).codes.size());
}

void TestServiceWatch::installationServicesByName()
{
    // A computer of tblPorvik that resolves is watched by its address before it has sent, and
    // goes silent like any other; one that does not resolve is not listed.
    Clock::setFixed(t0);
    ServiceWatch watch(nullptr, QStringLiteral("WS-1"));
    watch.setSilenceLimits({{service, 1}});
    watch.addInstallationServices({QStringLiteral("localhost"), QStringLiteral("no-such.invalid")});
    QTRY_VERIFY(watch.supervisor()->service(service).has_value());
    QCOMPARE(watch.supervisor()->service(service)->name, QStringLiteral("localhost"));
    QCOMPARE(watch.supervisor()->service(service)->state, ServiceState::Active);
    Clock::setFixed(t0.addSecs(61));
    watch.check();
    QCOMPARE(watch.supervisor()->service(service)->state, ServiceState::Silent);
}

QTEST_MAIN(TestServiceWatch)
#include "tst_ServiceWatch.moc"
