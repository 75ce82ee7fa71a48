// The lookup off the window's thread, on the report fixture (a real SQLite file): registrations
// from the intake's ring through the lookup stage's worker to the live list, in arrival order,
// the time limit against a database another process holds locked, and a backlog.

#include "intake/IntakeHub.h"
#include "monitor/Alarm.h"
#include "monitor/EventReaction.h"
#include "monitor/LiveEvent.h"
#include "monitor/LiveFeed.h"
#include "monitor/LiveLookupSetup.h"
#include "monitor/LiveMonitor.h"
#include "monitor/LookupStage.h"
#include "monitor/Styles.h"
#include "platform/core/Trace.h"
#include "platform/dataset/MemDataset.h"
#include "platform/store/RegistryStore.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"
#include "tests/fixtures/LockHolder.h"
#include "tests/fixtures/RecordingPlayer.h"
#include "tests/fixtures/ReportFixture.h"
#include "tests/intake/IntakeTestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <set>

using namespace tarnwick;
using namespace std::chrono_literals;
using fixtures::LockHolder;
using fixtures::ReportFixture;

namespace {

class RecordingAlarms : public AlarmSink
{
public:
    void raiseAlarm(const Alarm &alarm) override { alarms << alarm; }
    QList<Alarm> alarms;
};

// A registration the fixture knows: card 12345678 (Ana Petrović) at controller 1, event 1, on
// 15 March 2024, when door V1 "Glavna vrata" is assigned there. The port token carries a
// number of its own, so that each registration can be told from the others in the list.
TRegistration cardRead(int number)
{
    TRegistration r;
    r.sourceKind = 1;
    r.messageFormat = 1;
    r.mediaId = QStringLiteral("12345678");
    r.regDate = QStringLiteral("15.03.24");
    r.regTime = QStringLiteral("16:30:00");
    r.eventCode = QStringLiteral("1");
    r.terminalId = QStringLiteral("1");
    r.comPort = QString::number(number);
    r.remoteComputerName = QStringLiteral("PORVIK-1");
    r.remoteComputerIp = QStringLiteral("10.0.0.5");
    return r;
}

QByteArray frameOf(int number)
{
    const QByteArray data = "12345678,15.03.24,16:30:00,1,1";
    return "A B " + QByteArray::number(data.size() + 1).rightJustified(7, '0') + " Prvk " +
           QByteArray::number(number) + " REG1 " + data + ".";
}

// A REG2 controller event "Alarm otvoren" (AE) at controller 12.
TRegistration alarmEvent(int number)
{
    TRegistration r = cardRead(number);
    r.messageFormat = 2;
    r.mediaId = QStringLiteral("00000000");
    r.eventCode = QStringLiteral("AE");
    r.terminalId = QStringLiteral("0C");
    return r;
}

} // namespace

class TestLookupStage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void burstFromTenConnectionsKeepsOrder_data();
    void burstFromTenConnectionsKeepsOrder();
    void lockedDatabase_data();
    void lockedDatabase();
    void backlogProcessedOnce();
    void storedTimeLimit_data();
    void storedTimeLimit();

private:
    QString connectionString(const QString &file) const
    {
        return QStringLiteral("Provider=SQLite;Data Source=") + file;
    }
    // The rows listed since the test began, by the number their port token carries.
    QList<int> listedNumbers() const;

    QTemporaryDir m_dir;
    QString m_fixture;
    std::unique_ptr<RegistryStore> m_store;
    std::unique_ptr<FormStorage> m_settings;
    std::unique_ptr<Styles> m_styles;
    fixtures::RecordingPlayer m_player;
    RecordingAlarms m_alarms;
    std::unique_ptr<LiveMonitor> m_monitor;
    QList<LiveEvent> m_listed;
};

void TestLookupStage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_fixture = m_dir.filePath(QStringLiteral("fixture.db"));
    ReportFixture::createSqlite(m_fixture);
}

void TestLookupStage::init()
{
    QFile::remove(m_dir.filePath(QStringLiteral("Tarnwick.reg")));
    m_store = std::make_unique<RegistryStore>(m_dir.filePath(QStringLiteral("Tarnwick.reg")));
    m_settings =
        std::make_unique<FormStorage>(m_store.get(), QStringLiteral("fTarnwick\\"), nullptr);
    storedvalues::declare(*m_settings);
    m_settings->writeValue(storedvalues::alertSwitchValue(QStringLiteral("Alarm")), true);
    m_settings->writeValue(storedvalues::alertSwitchValue(QStringLiteral("Unknown")), true);
    m_styles = std::make_unique<Styles>();
    m_alarms.alarms.clear();
    m_listed.clear();
    // The monitor has no connection of its own: every lookup runs on the stage's worker.
    m_monitor = std::make_unique<LiveMonitor>(*m_settings, *m_styles, m_player, m_alarms,
                                              [] { return nullptr; });
    connect(m_monitor.get(), &LiveMonitor::eventListed, this,
            [this](const LiveEvent &e) { m_listed << e; });
}

void TestLookupStage::cleanup()
{
    setTraceListener({});
    m_monitor.reset();
    m_styles.reset();
    m_settings.reset();
    m_store.reset();
}

QList<int> TestLookupStage::listedNumbers() const
{
    QList<int> numbers;
    for (const LiveEvent &e : m_listed)
        numbers << e.registration.comPort.toInt();
    return numbers;
}

void TestLookupStage::burstFromTenConnectionsKeepsOrder_data()
{
    QTest::addColumn<bool>("inMemory");
    QTest::newRow("from the tables in memory") << true;
    QTest::newRow("from the database") << false;
}

void TestLookupStage::burstFromTenConnectionsKeepsOrder()
{
    QFETCH(bool, inMemory);
    constexpr int senders = 10;
    constexpr int perSender = 100;
    constexpr int bound = 32; // small, so that the ring holds registrations back meanwhile

    std::vector<intaketest::Joiner> threads(senders);
    IntakeHub hub;
    LookupStage stage([] { return std::chrono::milliseconds(5000); },
                      LookupStage::Options{bound, inMemory});
    QSignalSpy cache(&stage, &LookupStage::cacheChanged);
    stage.setConnectionString(connectionString(m_fixture));
    if (inMemory)
        QTRY_VERIFY_WITH_TIMEOUT(stage.cacheLoaded(), 20000);
    LiveFeed feed(&hub, &stage, m_monitor.get());
    QList<int> taken;
    int mostInFlight = 0;
    hub.setProcessor([&](const TRegistration &r) {
        taken << r.comPort.toInt();
        feed.submit(r);
        mostInFlight = std::max(mostInFlight, stage.inFlight());
    });
    hub.open(intaketest::freePort());
    QVERIFY(hub.isListening());
    const int port = hub.port();

    // Ten senders at once, each one connection per frame.
    for (int s = 0; s < senders; ++s) {
        threads[size_t(s)].thread = std::thread([port, s] {
            for (int k = 0; k < perSender; ++k)
                intaketest::sendFrame(port, frameOf(s * 1000 + k));
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_listed.size(), senders * perSender, 60000);
    for (intaketest::Joiner &j : threads)
        j.thread.join();

    // Listed in the order the ring handed them over, each once, each looked up in full.
    QCOMPARE(listedNumbers(), taken);
    QCOMPARE(int(std::set<int>(taken.begin(), taken.end()).size()), senders * perSender);
    QVERIFY2(mostInFlight <= bound, qPrintable(QString::number(mostInFlight)));
    for (const LiveEvent &e : std::as_const(m_listed)) {
        QVERIFY(!e.lookupFailed);
        QCOMPARE(e.found.lastName, QStringLiteral("Petrović"));
        QCOMPARE(e.found.termName, QStringLiteral("Glavni ulaz"));
        QCOMPARE(e.found.doorName, QStringLiteral("Glavna vrata"));
    }
    QCOMPARE(stage.cacheLoaded(), inMemory);
    QCOMPARE(stage.inFlight(), 0);
    QCOMPARE(hub.heldRegistrations(), 0);
    QVERIFY(!stage.isSlow());
    hub.close();
}

void TestLookupStage::lockedDatabase_data()
{
    QTest::addColumn<bool>("writeAheadLog");
    // A file left in the rollback journal (another program was reading it when the monitor
    // opened it, so write-ahead logging could not be switched on): an exclusive lock of
    // another process stops every read.
    QTest::newRow("rollback journal: the lookups run out of time") << false;
    // The monitor's own mode: the same lock stops no reader.
    QTest::newRow("write-ahead log: the lookups go on") << true;
}

void TestLookupStage::lockedDatabase()
{
    QFETCH(bool, writeAheadLog);
    const QString file = m_dir.filePath(QStringLiteral("locked-%1.db").arg(writeAheadLog));
    QFile::remove(file);
    // A new file: the fixture itself has been opened by the program, which left it in
    // write-ahead mode.
    ReportFixture::createSqlite(file);
    static constexpr auto limit = 800ms;

    LockHolder holder;
    QVERIFY(holder.start(file));
    std::atomic<bool> leftInJournal{false};
    setTraceListener([&leftInJournal](const QString &line) {
        if (line.contains(QLatin1String("stays without write-ahead logging")))
            leftInJournal = true;
    });
    if (!writeAheadLog)
        QVERIFY(holder.command("read"));

    LookupStage stage([] { return std::chrono::milliseconds(limit); },
                      LookupStage::Options{16, false});
    LiveFeed feed(nullptr, &stage, m_monitor.get());
    LookupStatusLabel notice(&stage);
    stage.setConnectionString(connectionString(file));
    if (!writeAheadLog)
        QTRY_VERIFY_WITH_TIMEOUT(leftInJournal.load(), 10000);

    feed.submit(cardRead(1));
    QTRY_COMPARE_WITH_TIMEOUT(m_listed.size(), 1, 10000);
    QCOMPARE(m_listed[0].found.lastName, QStringLiteral("Petrović"));
    QVERIFY(holder.command("exclusive"));

    // The window's event loop keeps turning while the worker waits for the lock.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(20);
    feed.submit(cardRead(2));
    feed.submit(alarmEvent(3));
    QTRY_COMPARE_WITH_TIMEOUT(m_listed.size(), 3, 15000);
    ticker.stop();
    const MemDataset &rows = *m_monitor->adsRegs();
    QCOMPARE(rows.recordCount(), 3);
    for (int row : {1, 2}) {
        const LiveEvent &e = m_listed[row];
        // The frame's own fields are listed either way.
        QCOMPARE(rows.value(row, QStringLiteral("ComPort")), QVariant(row + 1));
        QCOMPARE(rows.value(row, QStringLiteral("Date")), QVariant(QStringLiteral("15.03.24")));
        QCOMPARE(rows.value(row, QStringLiteral("RemoteComputerIP")),
                 QVariant(QStringLiteral("10.0.0.5")));
        QCOMPARE(e.lookupTimedOut, !writeAheadLog);
        QCOMPARE(rows.value(row, QStringLiteral("LookupNote")).isNull(), writeAheadLog);
        QCOMPARE(rows.value(row, QStringLiteral("TermName")).isNull(), !writeAheadLog);
    }
    QCOMPARE(rows.value(1, QStringLiteral("LastName")).isNull(), !writeAheadLog);
    QCOMPARE(rows.value(2, QStringLiteral("TermID")), QVariant(12));
    QCOMPARE(rows.value(2, QStringLiteral("LogActName")),
             QVariant(QStringLiteral("Alarm otvoren")));
    // The controller's alarm is raised from the frame alone; the card read raises no
    // unknown-person alarm when the database could not say who it was.
    QCOMPARE(m_alarms.alarms.size(), 1);
    QCOMPARE(m_alarms.alarms[0].title, QStringLiteral("Alarm otvoren"));
    QCOMPARE(stage.isSlow(), !writeAheadLog);
    if (!writeAheadLog) {
        QCOMPARE(stage.unanswered(), 2);
        QVERIFY(!notice.isHidden());
        QVERIFY(notice.text().contains(QLatin1String("2")));
        // A window that waited for the lock would not have turned meanwhile.
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
        QCOMPARE(rows.value(1, QStringLiteral("LookupNote")),
                 QVariant(QStringLiteral("Baza nije odgovorila na vreme")));
    }

    // Once the lock is gone, lookups answer again and the notice goes.
    QVERIFY(holder.command("release"));
    feed.submit(cardRead(4));
    QTRY_COMPARE_WITH_TIMEOUT(m_listed.size(), 4, 15000);
    QCOMPARE(m_listed[3].found.lastName, QStringLiteral("Petrović"));
    QVERIFY(!m_listed[3].lookupFailed);
    QVERIFY(!stage.isSlow());
    QVERIFY(notice.isHidden());
    QCOMPARE(listedNumbers(), (QList<int>{1, 2, 3, 4}));
}

void TestLookupStage::backlogProcessedOnce()
{
    // A controller link coming back with its buffered registrations: all of them are in the
    // ring's hands at once, and the listener's thread waits whenever the ring is full.
    const int count = qEnvironmentVariableIntValue("TARNWICK_BACKLOG") > 0
                          ? qEnvironmentVariableIntValue("TARNWICK_BACKLOG")
                          : 100000;
    IntakeHub hub;
    LookupStage stage([] { return 5000ms; });
    stage.setConnectionString(connectionString(m_fixture));
    QTRY_VERIFY_WITH_TIMEOUT(stage.cacheLoaded(), 20000);
    LiveFeed feed(&hub, &stage, m_monitor.get());
    int mostInFlight = 0;
    int mostHeld = 0;
    hub.setProcessor([&](const TRegistration &r) {
        feed.submit(r);
        mostInFlight = std::max(mostInFlight, stage.inFlight());
        mostHeld = std::max(mostHeld, hub.heldRegistrations());
    });
    // Counted as they are listed, not kept: the list itself keeps its 300.
    int listed = 0;
    bool inOrder = true;
    disconnect(m_monitor.get(), &LiveMonitor::eventListed, this, nullptr);
    connect(m_monitor.get(), &LiveMonitor::eventListed, this, [&](const LiveEvent &e) {
        inOrder = inOrder && e.registration.comPort.toInt() == listed && !e.lookupFailed;
        ++listed;
    });

    std::atomic<bool> giveUp{false};
    intaketest::Joiner producer;
    producer.stop = [&] {
        giveUp = true;
        hub.ring().wakeWaiters();
    };
    producer.thread = std::thread([&] {
        for (int i = 0; i < count && !giveUp.load(); ++i)
            hub.ring().store(cardRead(i), &giveUp);
    });
    QTRY_COMPARE_WITH_TIMEOUT(listed, count, 600000);
    producer.thread.join();
    QVERIFY(inOrder);
    // Memory stays bounded: the stage holds at most its bound, the hub at most the ring's
    // announcements, the list its 300 rows.
    QVERIFY2(mostInFlight <= stage.bound(), qPrintable(QString::number(mostInFlight)));
    QVERIFY(mostHeld <= hub.ring().capacity());
    QCOMPARE(m_monitor->adsRegs()->recordCount(), storedvalues::defaultMaxListItems);
    QCOMPARE(stage.inFlight(), 0);
    qInfo("%d registrations; most in the stage %d, most held in the ring %d", count, mostInFlight,
          mostHeld);
}

void TestLookupStage::storedTimeLimit_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("seconds");
    QTest::newRow("default") << QVariant() << 5;
    QTest::newRow("stored") << QVariant(12) << 12;
    QTest::newRow("below one") << QVariant(0) << 1;
    QTest::newRow("above ten minutes") << QVariant(3600) << 600;
    QTest::newRow("not a number") << QVariant(QStringLiteral("x")) << 5;
}

void TestLookupStage::storedTimeLimit()
{
    QFETCH(QVariant, stored);
    QFETCH(int, seconds);
    if (stored.isValid())
        m_settings->writeValue(storedvalues::LookupTimeLimit, stored);
    QCOMPARE(storedLookupTimeLimit(*m_settings), std::chrono::milliseconds(seconds * 1000));
}

QTEST_MAIN(TestLookupStage)
#include "tst_LookupStage.moc"
