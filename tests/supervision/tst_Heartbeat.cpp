// The workstations' heartbeat: two workstations on one SQLite file; the second falls silent
// for two minutes and the first raises a supervision alarm into its journal on that file, then
// closes it when the second beats again; an orderly end is no silence.
#include "alarms/AlarmQueue.h"
#include "platform/core/Clock.h"
#include "supervision/Heartbeat.h"
#include "supervision/WorkstationWatch.h"
#include "tests/alarms/AlarmTestSupport.h"
#include "tests/supervision/SupervisionTestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tarnwick;

namespace {
const QDateTime t0(QDate(2026, 12, 13), QTime(10, 0, 0));
const QString a = QStringLiteral("WS-A"), b = QStringLiteral("WS-B");
} // namespace

class TestHeartbeat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void secondWorkstationFallsSilent();
    void staleRowsAreLeftOut();
    void unwritableDatabaseIsSaid();
};

void TestHeartbeat::cleanup()
{
    Clock::setFixed({});
}

void TestHeartbeat::secondWorkstationFallsSilent()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("site.db"));
    const QString cs = test::sqliteConnection(file);
    test::TestSettings settings(dir.path());
    AlarmQueue queue(*settings.storage, OperatorIdentity{{}, QStringLiteral("op"), a},
                     dir.filePath(QStringLiteral("local.db")));
    queue.openDatabase(cs);
    Clock::setFixed(t0);
    WorkstationWatch wsA(&queue, a);
    WorkstationWatch wsB(nullptr, b);
    wsA.openDatabase(cs); // each opening beats once
    wsB.openDatabase(cs);
    QVERIFY2(wsA.note().isEmpty(), qPrintable(wsA.note()));
    QVERIFY(wsA.isOpen() && wsB.isOpen());

    // Both rows are in the table, each with its own count.
    Heartbeat peek;
    peek.open(cs);
    QList<WorkstationBeat> rows = peek.read();
    QCOMPARE(rows.size(), 2);

    // B saw A at its opening; A sees B at its next beat. Neither lists itself.
    QCOMPARE(wsB.supervisor()->services().size(), 1);
    QCOMPARE(wsB.supervisor()->services()[0].address, a);
    QCOMPARE(wsA.supervisor()->services().size(), 0);
    wsA.tick();
    QCOMPARE(wsA.supervisor()->services().size(), 1);
    QCOMPARE(wsA.supervisor()->services()[0].address, b);

    // Every 30 s both beat; then B stops.
    for (int s = 30; s <= 60; s += 30) {
        Clock::setFixed(t0.addSecs(s));
        wsB.tick();
        wsA.tick();
    }
    QCOMPARE(wsA.supervisor()->service(b)->state, ServiceState::Active);
    QCOMPARE(wsA.supervisor()->service(b)->lastFrame, t0.addSecs(60));
    for (int s = 90; s <= 180; s += 30) {
        Clock::setFixed(t0.addSecs(s));
        wsA.tick();
        QCOMPARE(wsA.supervisor()->service(b)->state, ServiceState::Active); // 2 minutes at 180
    }
    QVERIFY(supervisiontest::readJournal(file).codes.isEmpty());
    Clock::setFixed(t0.addSecs(210));
    wsA.tick();
    QCOMPARE(wsA.supervisor()->service(b)->state, ServiceState::Silent);
    supervisiontest::JournalRows journal = supervisiontest::readJournal(file);
    QCOMPARE(journal.codes, QStringList{QStringLiteral("1/0/0")});
    QCOMPARE(journal.sources, QStringList{b});
    QCOMPARE(journal.texts, QStringList{QStringLiteral("Radna stanica WS-B: tih")});
    QCOMPARE(journal.priorities, QList<int>{1});

    // B beats again: active, its alarm normal.
    Clock::setFixed(t0.addSecs(240));
    wsB.tick();
    wsA.tick();
    QCOMPARE(wsA.supervisor()->service(b)->state, ServiceState::Active);
    QCOMPARE(supervisiontest::readJournal(file).codes, QStringList{QStringLiteral("1/1/0")});

    // B ends in order: its row goes, A stops watching it and raises nothing.
    wsB.closeDatabase();
    rows = peek.read();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].workstation, a);
    Clock::setFixed(t0.addSecs(600));
    wsA.tick();
    QVERIFY(!wsA.supervisor()->service(b).has_value());
    QCOMPARE(supervisiontest::readJournal(file).codes, QStringList{QStringLiteral("1/1/0")});
}

void TestHeartbeat::staleRowsAreLeftOut()
{
    // A row not written for more than a day (a workstation taken away) is not watched; one
    // written an hour ago is, and counts from now.
    QTemporaryDir dir;
    const QString cs = test::sqliteConnection(dir.filePath(QStringLiteral("site.db")));
    Heartbeat old;
    old.open(cs);
    old.beat(QStringLiteral("GONE"), t0.addDays(-2));
    old.beat(QStringLiteral("HOUR"), t0.addSecs(-3600));
    Clock::setFixed(t0);
    WorkstationWatch watch(nullptr, a);
    watch.openDatabase(cs);
    QCOMPARE(watch.supervisor()->services().size(), 1);
    QCOMPARE(watch.supervisor()->services()[0].address, QStringLiteral("HOUR"));
    QCOMPARE(watch.supervisor()->services()[0].state, ServiceState::Active);
    Clock::setFixed(t0.addSecs(121));
    watch.tick();
    QCOMPARE(watch.supervisor()->services()[0].state, ServiceState::Silent);
}

void TestHeartbeat::unwritableDatabaseIsSaid()
{
    QTemporaryDir dir;
    WorkstationWatch watch(nullptr, a);
    QSignalSpy notes(&watch, &WorkstationWatch::noteChanged);
    // A file that does not exist is refused by the connection (never created by mistake).
    watch.openDatabase(QStringLiteral("Provider=SQLite;Data Source=") +
                       dir.filePath(QStringLiteral("missing/site.db")));
    QVERIFY(!watch.isOpen());
    QVERIFY(watch.note().startsWith(QStringLiteral("Radne stanice se ne prate: ")));
    QCOMPARE(notes.size(), 1);
}

QTEST_MAIN(TestHeartbeat)
#include "tst_Heartbeat.moc"
