// The alarm journal and the shared queue on real SQLite files: the rules as one table, two
// workstations on one database, a database that cannot be written, and a kill -9.
#include "AlarmTestSupport.h"

#include "alarms/AlarmJournal.h"
#include "alarms/AlarmQueue.h"
#include "alarms/AlarmRules.h"
#include "alarms/AlarmSound.h"
#include "alarms/AlarmTableModel.h"
#include "platform/core/Clock.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace tarnwick;
using namespace tarnwick::test;

// Qt Test runs each private slot as a test function. A slot ending in _data fills the table that
// its namesake reads with QFETCH, and that function then runs once per row. Every test works on
// SQLite files under m_dir, so no two tests share a database.
class TestAlarmJournal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void rules_data();
    void rules();
    void schemaIsCreatedOnceAndInWal();
    void journalTimes_data();
    void journalTimes();
    void pagedLoadMissesNothing();
    void twoWorkstationsShareOneQueue();
    void oneRegistrationFromTwoWorkstationsIsOneAlarm();
    void lockedDatabaseKeepsAlarmsLocallyThenMovesThem();
    void movedAlarmKeepsItsHandling_data();
    void movedAlarmKeepsItsHandling();
    void databaseClosedKeepsAlarmsLocally();
    void closingCodeWhileTheDatabaseCannotBeWritten_data();
    void closingCodeWhileTheDatabaseCannotBeWritten();
    void maskReachesEveryWorkstation();
    void killedAfterAnAlarmFindsItAgain();
    void purgeRemovesOnlyOldHandledAlarms();

private:
    // init() replaces this pointer. The new directory is made before the old one is released, and
    // the released QTemporaryDir removes its files, so every test and data row starts without the
    // files of the one before.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

// Qt Test calls this before each test function, and for data-driven functions before each of their
// rows.
void TestAlarmJournal::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The Clock gets an invalid date-time before every test, so the fixed 08:00 that
    // maskReachesEveryWorkstation sets is not carried into the tests after it.
    Clock::setFixed(QDateTime());
}

namespace {

// Turns a record() outcome into the word that rules_data() lists in its results column. The return
// after the switch covers a value outside the five named ones.
QString outcomeName(AlarmJournal::Outcome o)
{
    switch (o) {
    case AlarmJournal::Outcome::Raised:
        return QStringLiteral("Raised");
    case AlarmJournal::Outcome::Repeated:
        return QStringLiteral("Repeated");
    case AlarmJournal::Outcome::MarkedNormal:
        return QStringLiteral("MarkedNormal");
    case AlarmJournal::Outcome::NoneToMark:
        return QStringLiteral("NoneToMark");
    case AlarmJournal::Outcome::Duplicate:
        return QStringLiteral("Duplicate");
    }
    return {};
}

// The journal's rows, oldest first, as "Class:State:Occurrences:Normal".
QStringList journalRows(AlarmJournal &journal)
{
    // Each test loads from the epoch, the earliest bound it can give. Sorting by id fixes the
    // order that rules_data() calls oldest first, which is the same order rules() uses to pick the
    // n-th row.
    QList<Alarm> rows = journal.load(QDateTime::fromSecsSinceEpoch(0));
    std::sort(rows.begin(), rows.end(), [](const Alarm &a, const Alarm &b) { return a.id < b.id; });
    QStringList out;
    // States are written as numbers. The expectations use 0 for new, 1 for acknowledged and 2 for
    // cleared, so "ForcedEntry:1:2:0" is an acknowledged forced entry seen twice and not marked
    // normal.
    for (const Alarm &a : rows)
        out << QStringLiteral("%1:%2:%3:%4")
                   .arg(a.eventClass)
                   .arg(int(a.state))
                   .arg(a.occurrences)
                   .arg(a.normal ? 1 : 0);
    return out;
}

// The queue's entries as "Class:State:Occurrences:Normal", sorted.
QStringList queueRows(const AlarmQueue &queue)
{
    QStringList out;
    for (const AlarmEntry &e : queue.entries())
        out << QStringLiteral("%1:%2:%3:%4")
                   .arg(e.alarm.eventClass)
                   .arg(int(e.alarm.state))
                   .arg(e.alarm.occurrences)
                   .arg(e.alarm.normal ? 1 : 0);
    // Sorted because the expectations list entries as text, not in the order entries() yields
    // them. Two open alarms of one class on different terminals give two equal strings, and both
    // are kept.
    out.sort();
    return out;
}

} // namespace

// Each row plays its steps on a fresh journal and lists what each step returned and the rows left
// at the end. Traced for "repeat while acknowledged": the first raise gives Raised and ack 0
// returns true. The later raise with the same class and terminal gives Repeated, so one row
// remains, now in state 1 with 2 occurrences.
void TestAlarmJournal::rules_data()
{
    // Steps: "raise <Class> <code> <terminal> <second> [card]", "ack <n>", "clear <n>" (n: the
    // n-th row, oldest first). Each step's result: the outcome of a raise, true/false of an action.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("new") << QStringList{"raise ForcedEntry 150 1 10"} << QStringList{"Raised"}
                         << QStringList{"ForcedEntry:0:1:0"};
    QTest::newRow("repeat: later, same class and terminal")
        << QStringList{"raise ForcedEntry 150 1 10", "raise ForcedEntry 151 1 20"}
        << QStringList{"Raised", "Repeated"} << QStringList{"ForcedEntry:0:2:0"};
    QTest::newRow("another terminal is another alarm")
        << QStringList{"raise ForcedEntry 150 1 10", "raise ForcedEntry 150 2 20"}
        << QStringList{"Raised", "Raised"} << QStringList{"ForcedEntry:0:1:0", "ForcedEntry:0:1:0"};
    QTest::newRow("another class is another alarm")
        << QStringList{"raise ForcedEntry 150 1 10", "raise DOTL 154 1 20"}
        << QStringList{"Raised", "Raised"} << QStringList{"ForcedEntry:0:1:0", "DOTL:0:1:0"};
    // An unknown person is raised with code -1 and a card as the fifth word, and repeats are
    // grouped by card. AAA at seconds 10 and 30 becomes one row with 2 occurrences, and BBB at 20
    // gets a row of its own.
    QTest::newRow("unknown person repeats per card")
        << QStringList{"raise Unknown -1 1 10 AAA", "raise Unknown -1 1 20 BBB",
                       "raise Unknown -1 1 30 AAA"}
        << QStringList{"Raised", "Raised", "Repeated"}
        << QStringList{"Unknown:0:2:0", "Unknown:0:1:0"};
    QTest::newRow("repeat while acknowledged")
        << QStringList{"raise ForcedEntry 150 1 10", "ack 0", "raise ForcedEntry 150 1 20"}
        << QStringList{"Raised", "true", "Repeated"} << QStringList{"ForcedEntry:1:2:0"};
    QTest::newRow("after a clear, a new alarm")
        << QStringList{"raise ForcedEntry 150 1 10", "ack 0", "clear 0",
                       "raise ForcedEntry 150 1 20"}
        << QStringList{"Raised", "true", "true", "Raised"}
        << QStringList{"ForcedEntry:2:1:0", "ForcedEntry:0:1:0"};
    // The same class, code, terminal and second as before gives Duplicate and leaves occurrences
    // at 1. A later second, as in the repeat row, counts one more.
    QTest::newRow("the same registration twice is one")
        << QStringList{"raise ForcedEntry 150 1 10", "raise ForcedEntry 150 1 10"}
        << QStringList{"Raised", "Duplicate"} << QStringList{"ForcedEntry:0:1:0"};
    // In the pair rows the second code leaves no row of its own. It sets the normal flag (last
    // field 1) on the open alarm of its own terminal, or reports NoneToMark when that terminal has
    // none.
    QTest::newRow("pair: closing code marks normal, raises none")
        << QStringList{"raise Alarm 174 1 10", "raise Alarm 175 1 20"}
        << QStringList{"Raised", "MarkedNormal"} << QStringList{"Alarm:0:1:1"};
    QTest::newRow("pair: only its own terminal")
        << QStringList{"raise Alarm 174 1 10", "raise Alarm 175 2 20"}
        << QStringList{"Raised", "NoneToMark"} << QStringList{"Alarm:0:1:0"};
    QTest::newRow("pair: voltage back closes voltage lost")
        << QStringList{"raise VoltageFail 144 1 10", "raise VoltageOK 145 1 20"}
        << QStringList{"Raised", "MarkedNormal"} << QStringList{"VoltageFail:0:1:1"};
    QTest::newRow("pair: another sensor's closing leaves it open")
        << QStringList{"raise Sensor 128 1 10", "raise Sensor 131 1 20"}
        << QStringList{"Raised", "NoneToMark"} << QStringList{"Sensor:0:1:0"};
    // The rows list is empty: a closing code with nothing to mark is not journaled at all.
    QTest::newRow("pair: a closing code alone adds nothing")
        << QStringList{"raise Sensor 129 1 10"} << QStringList{"NoneToMark"} << QStringList{};
    // Both orders end in state 2. An alarm that is both acknowledged and marked normal becomes
    // cleared without an operator clear.
    QTest::newRow("auto-clear: acknowledged, then normal")
        << QStringList{"raise Alarm 174 1 10", "ack 0", "raise Alarm 175 1 20"}
        << QStringList{"Raised", "true", "MarkedNormal"} << QStringList{"Alarm:2:1:1"};
    QTest::newRow("auto-clear: normal, then acknowledged")
        << QStringList{"raise CoverOpen 148 1 10", "raise CoverOpen 149 1 20", "ack 0"}
        << QStringList{"Raised", "MarkedNormal", "true"} << QStringList{"CoverOpen:2:1:1"};
    // A raise after the normal mark counts on the same row. That row turns back to not normal and
    // holds 2 occurrences.
    QTest::newRow("reopened after normal: a repeat, no longer normal")
        << QStringList{"raise Alarm 174 1 10", "raise Alarm 175 1 20", "raise Alarm 174 1 30"}
        << QStringList{"Raised", "MarkedNormal", "Repeated"} << QStringList{"Alarm:0:2:0"};
    // Traced: the first clear fails on a new alarm and the first ack succeeds. The second ack
    // fails on the alarm already acknowledged, and only then does the clear succeed.
    QTest::newRow("operator clear: only after acknowledgement")
        << QStringList{"raise ForcedEntry 150 1 10", "clear 0", "ack 0", "ack 0", "clear 0"}
        << QStringList{"Raised", "false", "true", "false", "true"}
        << QStringList{"ForcedEntry:2:1:0"};
    // Code 129 on the forced entry's terminal marks nothing, so the forced entry stays not normal.
    // Its acknowledgement then gives state 1, not the auto-clear state 2.
    QTest::newRow("forced entry is not cleared by any closing code")
        << QStringList{"raise ForcedEntry 150 1 10", "raise Sensor 129 1 20", "ack 0"}
        << QStringList{"Raised", "NoneToMark", "true"} << QStringList{"ForcedEntry:1:1:0"};
}

// Runs each row's steps against one journal opened on a file. The file is new for every row
// because init() gives each row an empty directory.
void TestAlarmJournal::rules()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, results);
    QFETCH(QStringList, rows);

    AlarmJournal journal;
    journal.openFile(path(QStringLiteral("rules.db")));
    QStringList seen;
    for (const QString &step : steps) {
        // Words are split on single spaces: w[1] is the class, w[2] the code, w[3] the terminal,
        // w[4] the second and w[5] the card. w.value(5) gives an empty string where no card is
        // written, but the indexed words must be present in the step.
        const QStringList w = step.split(u' ');
        if (w[0] == QLatin1String("raise")) {
            Alarm a = makeAlarm(w[1], w[2].toInt(), w[3].toInt(), w[4].toInt(), w.value(5));
            // The workstation is set by hand because the alarm goes straight to record(). Alarms
            // raised through AlarmQueue in the later tests reach the journal carrying the queue's
            // workstation.
            a.workstation = QStringLiteral("WS");
            seen << outcomeName(journal.record(a).outcome);
        } else {
            // ack and clear name a row by position. The rows are therefore reloaded and sorted by
            // id before every such step, matching the order journalRows() shows.
            QList<Alarm> all = journal.load(QDateTime::fromSecsSinceEpoch(0));
            std::sort(all.begin(), all.end(),
                      [](const Alarm &a, const Alarm &b) { return a.id < b.id; });
            // Unlike [], value() does not fail for a position past the end; it returns a
            // default-constructed Alarm. The check below requires a non-zero id and reports the
            // step's text otherwise.
            const qint64 id = all.value(w[1].toInt()).id;
            QVERIFY2(id, qPrintable(step));
            // Acknowledge and clear take their time as an argument. Here it is the wall-clock
            // time, since no row checks the stored times.
            const QDateTime now = QDateTime::currentDateTime();
            const bool done =
                w[0] == QLatin1String("ack")
                    ? journal.acknowledge(id, QStringLiteral("Pera"), QStringLiteral("ok"), now)
                    : journal.clear(id, QStringLiteral("Pera"), now);
            seen << (done ? QStringLiteral("true") : QStringLiteral("false"));
        }
    }
    QCOMPARE(seen, results);
    QCOMPARE(journalRows(journal), rows);
}

// These are values handed to JournalTimeReader::read() as text, as a date-time or as null, each
// with the local date-time it must give. An invalid expectation means read() must reject the
// value.
void TestAlarmJournal::journalTimes_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QDateTime>("expected");
    const QDateTime noon(QDate(2026, 12, 13), QTime(12, 34, 56));
    QTest::newRow("text") << QVariant(QStringLiteral("2026-12-13 12:34:56")) << noon;
    QTest::newRow("text with a fraction")
        << QVariant(QStringLiteral("2026-12-13 12:34:56.000")) << noon;
    QTest::newRow("summer") << QVariant(QStringLiteral("2026-07-01 00:00:01"))
                            << QDateTime(QDate(2026, 7, 1), QTime(0, 0, 1));
    QTest::newRow("a date-time value") << QVariant(noon) << noon;
    // A null QVariant of string type, the form a NULL text column takes in Qt SQL results.
    QTest::newRow("null") << QVariant(QMetaType::fromType<QString>()) << QDateTime();
    // A date alone, an impossible month and a non-digit must all give an invalid date-time rather
    // than a guessed one.
    QTest::newRow("no time") << QVariant(QStringLiteral("2026-12-13")) << QDateTime();
    QTest::newRow("month 13") << QVariant(QStringLiteral("2026-13-01 00:00:00")) << QDateTime();
    QTest::newRow("letters") << QVariant(QStringLiteral("2026-1x-01 00:00:00")) << QDateTime();
}

// Validity is compared first, and for rejected values nothing else is checked. A valid result must
// equal the expected instant and print the same wall time. It must also write back through
// journalTime() as the expected value does, and come out the same from a second read() on the same
// reader.
void TestAlarmJournal::journalTimes()
{
    QFETCH(QVariant, stored);
    QFETCH(QDateTime, expected);
    alarmrules::JournalTimeReader reader;
    const QDateTime read = reader.read(stored);
    QCOMPARE(read.isValid(), expected.isValid());
    if (!expected.isValid())
        return;
    // The same instant and the same wall time as the general parser's local time; written back
    // as it was read.
    QCOMPARE(read, expected);
    QCOMPARE(read.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
             expected.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    QCOMPARE(alarmrules::journalTime(read), alarmrules::journalTime(expected));
    QCOMPARE(reader.read(stored), read); // from the hour's offset kept
}

// A fills the database with 23 DOTL alarms on terminals 1 to 23. It acknowledges terminal 5, then
// acknowledges and clears terminal 6. B then opens with pages of 4 rows while A keeps changing the
// journal, and in the end both queues must hold the same entries and counts.
void TestAlarmJournal::pagedLoadMissesNothing()
{
    const QString cs = sqliteConnection(path(QStringLiteral("paged.db")));
    TestSettings settings(path(QString()));
    // The braces give the operator, the operating-system user and the workstation, the three names
    // that the acknowledge audit in twoWorkstationsShareOneQueue reports. The last argument is
    // this queue's local journal file.
    AlarmQueue a(*settings.storage, {{}, QStringLiteral("x"), QStringLiteral("WS-A")},
                 path(QStringLiteral("localA.db")));
    a.openDatabase(cs);
    for (int term = 1; term <= 23; ++term)
        a.raiseAlarm(makeAlarm(QStringLiteral("DOTL"), 154, term, 0));
    // Returns A's entry key for a terminal, or 0 when no entry has that terminal.
    auto keyOfTerm = [&a](int term) {
        for (const AlarmEntry &e : a.entries())
            if (e.alarm.termId == term)
                return e.key();
        return qint64(0);
    };
    a.acknowledge({keyOfTerm(5)}, QStringLiteral("prvi"));
    a.acknowledge({keyOfTerm(6)}, QString());
    // The clear comes after the acknowledge, as the rules table requires of an operator clear.
    a.clear({keyOfTerm(6)}); // handled in this shift: loaded with the open ones

    AlarmQueue b(*settings.storage, {{}, QStringLiteral("x"), QStringLiteral("WS-B")},
                 path(QStringLiteral("localB.db")));
    // Set before openDatabase(), so the load it starts reads 4 rows per page.
    b.setPageRows(4);
    b.openDatabase(cs);
    // The handled one and the newest page are there at once; the rest comes page by page.
    QVERIFY(b.loading());
    // 5 entries: the cleared terminal 6 plus the newest page of 4. The other 18 of the 22
    // uncleared alarms are still to come.
    QCOMPARE(b.entries().size(), 5);
    // Meanwhile A acknowledges one of the oldest (not loaded yet), repeats another one and
    // raises a new alarm: B's polls between the pages take them.
    a.acknowledge({keyOfTerm(1)}, QStringLiteral("usput"));
    a.raiseAlarm(makeAlarm(QStringLiteral("DOTL"), 154, 2, 30));
    a.raiseAlarm(makeAlarm(QStringLiteral("ForcedEntry"), 150, 24, 0));
    b.poll();
    QSignalSpy finished(&b, &AlarmQueue::loadFinished);
    // wait() runs the event loop for up to 5 seconds until loadFinished is emitted. The spy is
    // made before waiting, so an emission during the wait is caught.
    QVERIFY(finished.wait(5000));
    QVERIFY(!b.loading());
    b.poll();

    // Lists key, terminal, state, occurrences and acknowledge note, sorted, so the queues compare
    // regardless of order. The keys must also match between A and B.
    auto described = [](const AlarmQueue &q) {
        QStringList out;
        for (const AlarmEntry &e : q.entries())
            out << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(e.key())
                       .arg(e.alarm.termId)
                       .arg(int(e.alarm.state))
                       .arg(e.alarm.occurrences)
                       .arg(e.alarm.ackNote);
        out.sort();
        return out;
    };
    // 24 entries: the 23 DOTL alarms plus A's forced entry on terminal 24. The repeat on terminal
    // 2 only raises that entry's occurrences.
    QCOMPARE(b.entries().size(), 24);
    QCOMPARE(described(b), described(a));
    QCOMPARE(b.unacknowledgedCount(), a.unacknowledgedCount());
    QCOMPARE(b.openCount(), a.openCount());
    // What was open before B came is no flood there; what was raised after it is.
    QCOMPARE(b.floodRate(), 1);
}

// The first journal lives only in its block, so it is destroyed before the second opens the same
// file. Finding the one recorded alarm shows that opening an existing file keeps its rows.
void TestAlarmJournal::schemaIsCreatedOnceAndInWal()
{
    const QString file = path(QStringLiteral("db.sqlite"));
    {
        AlarmJournal first;
        first.open(sqliteConnection(file));
        Alarm a = makeAlarm(QStringLiteral("Alarm"), 174, 3, 0);
        a.workstation = QStringLiteral("WS");
        first.record(a);
    }
    // A second opening keeps what is there.
    AlarmJournal second;
    second.open(sqliteConnection(file));
    QCOMPARE(second.load(QDateTime::fromSecsSinceEpoch(0)).size(), 1);
    {
        // A separate connection named "wal" asks SQLite for the journal mode. WAL mode is kept in
        // the database file itself, so this reads what the journal set up.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("wal"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
    }
    // Removed after the block, so the QSqlDatabase and QSqlQuery that use the connection are
    // already destroyed. Qt warns when a connection still in use is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("wal"));
}

void TestAlarmJournal::twoWorkstationsShareOneQueue()
{
    const QString cs = sqliteConnection(path(QStringLiteral("shared.db")));
    // Each workstation gets its own settings directory, so only the shared database joins them.
    TestSettings settingsA(path(QString()));
    QDir().mkpath(path(QStringLiteral("b")));
    TestSettings settingsB(path(QStringLiteral("b")));
    AlarmQueue a(*settingsA.storage,
                 {QStringLiteral("Ana"), QStringLiteral("ana"), QStringLiteral("WS-A")},
                 path(QStringLiteral("localA.db")));
    AlarmQueue b(*settingsB.storage,
                 {QStringLiteral("Boris"), QStringLiteral("boris"), QStringLiteral("WS-B")},
                 path(QStringLiteral("localB.db")));
    a.openDatabase(cs);
    b.openDatabase(cs);
    // Both queues write to the shared database, not to their local files.
    QVERIFY(!a.usesLocalJournal());
    QVERIFY(!b.usesLocalJournal());

    a.raiseAlarm(makeAlarm(QStringLiteral("ForcedEntry"), 150, 5, 0));
    QCOMPARE(a.unacknowledgedCount(), 1);
    // B learns of it by its own polling, within two seconds.
    QTRY_COMPARE_WITH_TIMEOUT(b.unacknowledgedCount(), 1, 2000);
    // Only one alarm exists, so the first entry is A's.
    const AlarmEntry seenByB = *b.entries().cbegin();
    QCOMPARE(seenByB.alarm.workstation, QStringLiteral("WS-A"));
    QVERIFY(!b.isFromHere(seenByB));
    QCOMPARE(seenByB.alarm.priority, 1);

    // acknowledge() returns how many of the given keys it acknowledged, here 1.
    QCOMPARE(b.acknowledge({seenByB.key()}, QStringLiteral("kamera proverena")), 1);
    QTRY_COMPARE_WITH_TIMEOUT(a.unacknowledgedCount(), 0, 2000);
    const Alarm onA = a.entries().cbegin()->alarm;
    QCOMPARE(onA.state, AlarmState::Acknowledged);
    QCOMPARE(onA.ackBy, QStringLiteral("Boris"));
    QCOMPARE(onA.ackNote, QStringLiteral("kamera proverena"));

    // The audit names the operator, the account and the computer.
    const QList<AuditEntry> audits = b.databaseJournal().audits();
    // One audit only: the raise adds none, and B's acknowledgement adds one carrying the alarm's
    // database id.
    QCOMPARE(audits.size(), 1);
    QCOMPARE(audits[0].action, QStringLiteral("acknowledge"));
    QCOMPARE(audits[0].operatorName, QStringLiteral("Boris"));
    QCOMPARE(audits[0].osUser, QStringLiteral("boris"));
    QCOMPARE(audits[0].workstation, QStringLiteral("WS-B"));
    QCOMPARE(audits[0].alarmId, onA.id);
}

// Both queues share one settings storage here and raise the same registration: terminal 4, second
// 7, the same card. The database must keep one alarm, and B's alarmRecorded carries Duplicate as
// its second argument. After B's poll, its single entry still has 1 occurrence.
void TestAlarmJournal::oneRegistrationFromTwoWorkstationsIsOneAlarm()
{
    const QString cs = sqliteConnection(path(QStringLiteral("shared.db")));
    TestSettings settings(path(QString()));
    AlarmQueue a(*settings.storage, {{}, QStringLiteral("x"), QStringLiteral("WS-A")},
                 path(QStringLiteral("localA.db")));
    AlarmQueue b(*settings.storage, {{}, QStringLiteral("x"), QStringLiteral("WS-B")},
                 path(QStringLiteral("localB.db")));
    a.openDatabase(cs);
    b.openDatabase(cs);
    QSignalSpy recordedB(&b, &AlarmQueue::alarmRecorded);
    a.raiseAlarm(makeAlarm(QStringLiteral("Unknown"), -1, 4, 7, QStringLiteral("12345678")));
    b.raiseAlarm(makeAlarm(QStringLiteral("Unknown"), -1, 4, 7, QStringLiteral("12345678")));
    QCOMPARE(recordedB.size(), 1);
    QCOMPARE(recordedB[0][1].value<AlarmJournal::Outcome>(), AlarmJournal::Outcome::Duplicate);
    QCOMPARE(a.databaseJournal().load(QDateTime::fromSecsSinceEpoch(0)).size(), 1);
    b.poll();
    QCOMPARE(b.entries().size(), 1);
    QCOMPARE(b.entries().cbegin()->alarm.occurrences, 1);
}

// Another connection holds the write lock while two alarms are raised, and the queue keeps both in
// its local journal. Once the lock is gone, they move to the database together with the
// acknowledgement given meanwhile.
void TestAlarmJournal::lockedDatabaseKeepsAlarmsLocallyThenMovesThem()
{
    const QString file = path(QStringLiteral("locked.db"));
    TestSettings settings(path(QString()));
    AlarmQueue queue(*settings.storage,
                     {QStringLiteral("Ana"), QStringLiteral("ana"), QStringLiteral("WS-A")},
                     path(QStringLiteral("local.db")));
    queue.openDatabase(sqliteConnection(file));
    QVERIFY(!queue.usesLocalJournal());

    // Another program holds the write lock for longer than a journal write may wait.
    QSqlDatabase locker =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
    locker.setDatabaseName(file);
    QVERIFY(locker.open());
    {
        QSqlQuery q(locker);
        // BEGIN EXCLUSIVE takes the lock at once. The lock belongs to the connection, so it
        // outlasts this query object.
        QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    }
    queue.raiseAlarm(makeAlarm(QStringLiteral("ForcedEntry"), 150, 1, 0));
    queue.raiseAlarm(makeAlarm(QStringLiteral("Alarm"), 174, 2, 0));
    // journalNote() holds text while the local journal is in use. Further down it must be empty
    // again after the move.
    QVERIFY(queue.usesLocalJournal());
    QVERIFY(!queue.journalNote().isEmpty());
    QCOMPARE(queue.entries().size(), 2);
    for (const AlarmEntry &e : queue.entries())
        QVERIFY(e.local);
    QCOMPARE(queue.localJournal().load(QDateTime::fromSecsSinceEpoch(0)).size(), 2);
    // Acknowledged while local: the handling moves with it.
    const qint64 forced =
        std::find_if(queue.entries().cbegin(), queue.entries().cend(), [](const AlarmEntry &e) {
            return e.alarm.eventClass == QLatin1String("ForcedEntry");
        })->key();
    QCOMPARE(queue.acknowledge({forced}, QStringLiteral("lokalno")), 1);
    {
        QSqlQuery q(locker);
        // Read through the locking connection itself, which its own lock does not block. A count
        // of 0 shows that nothing reached the database while it was locked.
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM tblTarnwickAlarm")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        // finish() ends the active SELECT before ROLLBACK ends the transaction and releases the
        // lock.
        q.finish();
        QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
    }
    locker.close();
    // The handle is dropped before removeDatabase(), which otherwise warns that the connection is
    // still in use.
    locker = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));

    // The move back happens on its own. QTRY processes events while it waits up to 5 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!queue.usesLocalJournal(), 5000);
    QVERIFY(queue.journalNote().isEmpty());
    QCOMPARE(queue.localJournal().load(QDateTime::fromSecsSinceEpoch(0)).size(), 0);
    QList<Alarm> moved = queue.databaseJournal().load(QDateTime::fromSecsSinceEpoch(0));
    QCOMPARE(moved.size(), 2);
    for (const Alarm &a : moved) {
        QCOMPARE(a.workstation, QStringLiteral("WS-A"));
        if (a.eventClass == QLatin1String("ForcedEntry")) {
            QCOMPARE(a.state, AlarmState::Acknowledged);
            QCOMPARE(a.ackNote, QStringLiteral("lokalno"));
        } else {
            QCOMPARE(a.state, AlarmState::New);
        }
    }
    // One audit: the acknowledgement made while local is carried into the database's audits.
    QCOMPARE(queue.databaseJournal().audits().size(), 1);
    QCOMPARE(queue.entries().size(), 2);
    for (const AlarmEntry &e : queue.entries())
        QVERIFY(!e.local);
}

// The database first holds WS-B's forced entry at second 7 with 1 occurrence, acknowledged by
// Boris with the note "tamo" when ackedThere is set. Traced for the first row: the copy from WS-A
// has 2 occurrences and Ana's acknowledgement. At second 9 it is a later registration, so it joins
// the row as 1 + 2 = 3 occurrences in state 1. At second 7 it is the same registration, so
// occurrences stay at 1.
void TestAlarmJournal::movedAlarmKeepsItsHandling_data()
{
    // What the database holds when a handled alarm arrives from the local journal, and what
    // must come of it: rows as "state:occurrences:acknowledged by:note", oldest first.
    QTest::addColumn<bool>("ackedThere");
    QTest::addColumn<int>("movedState");
    QTest::addColumn<int>("movedSecond"); // 7: the very registration the database has
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("acknowledged here, new there")
        << false << int(AlarmState::Acknowledged) << 9 << QStringList{"1:3:Ana:lokalno"};
    QTest::newRow("acknowledged on both: the first stays, the note is added")
        << true << int(AlarmState::Acknowledged) << 9 << QStringList{"1:3:Boris:tamo\nlokalno"};
    // A cleared copy does not join the open row. The database row stays new and untouched, and the
    // copy becomes a second row in state 2.
    QTest::newRow("cleared here: a row of its own")
        << false << int(AlarmState::Cleared) << 9 << QStringList{"0:1::", "2:2:Ana:lokalno"};
    QTest::newRow("the same registration, acknowledged here")
        << false << int(AlarmState::Acknowledged) << 7 << QStringList{"1:1:Ana:lokalno"};
    // At the very same registration, even a cleared copy only acknowledges the existing row,
    // leaving it in state 1.
    QTest::newRow("the same registration, cleared here")
        << false << int(AlarmState::Cleared) << 7 << QStringList{"1:1:Ana:lokalno"};
}

void TestAlarmJournal::movedAlarmKeepsItsHandling()
{
    QFETCH(bool, ackedThere);
    QFETCH(int, movedState);
    QFETCH(int, movedSecond);
    QFETCH(QStringList, rows);

    AlarmJournal journal;
    journal.open(sqliteConnection(path(QStringLiteral("shared.db"))));
    const QDateTime at(QDate(2026, 12, 13), QTime(6, 5, 0));
    Alarm first = makeAlarm(QStringLiteral("ForcedEntry"), 150, 1, 7);
    first.workstation = QStringLiteral("WS-B");
    const AlarmJournal::Result there = journal.record(first);
    if (ackedThere)
        QVERIFY(journal.acknowledge(there.alarmId, QStringLiteral("Boris"), QStringLiteral("tamo"),
                                    at));

    // The handled copy from WS-A is recorded straight on the journal. Its acknowledgement comes 30
    // seconds, and its clear 60 seconds, after the time used for Boris's acknowledgement.
    Alarm moved = makeAlarm(QStringLiteral("ForcedEntry"), 150, 1, movedSecond);
    moved.workstation = QStringLiteral("WS-A");
    moved.occurrences = 2;
    moved.state = AlarmState(movedState);
    moved.ackBy = QStringLiteral("Ana");
    moved.ackAt = at.addSecs(30);
    moved.ackNote = QStringLiteral("lokalno");
    if (moved.state == AlarmState::Cleared) {
        moved.clearedBy = QStringLiteral("Ana");
        moved.clearedAt = at.addSecs(60);
    }
    journal.record(moved);

    QList<Alarm> all = journal.load(QDateTime::fromSecsSinceEpoch(0));
    std::sort(all.begin(), all.end(), [](const Alarm &a, const Alarm &b) { return a.id < b.id; });
    QStringList got;
    // arg() with two strings fills %3 and %4 at once, so an alarm never acknowledged gives
    // "0:1::".
    for (const Alarm &a : std::as_const(all))
        got << QStringLiteral("%1:%2:%3:%4")
                   .arg(int(a.state))
                   .arg(a.occurrences)
                   .arg(a.ackBy, a.ackNote);
    QCOMPARE(got, rows);
}

// No database is open at the raise, so the alarm goes to the local journal. Opening one later
// moves the alarm there, and the unacknowledged count is 1 before and after.
void TestAlarmJournal::databaseClosedKeepsAlarmsLocally()
{
    TestSettings settings(path(QString()));
    AlarmQueue queue(*settings.storage, {{}, QStringLiteral("ana"), QStringLiteral("WS-A")},
                     path(QStringLiteral("local.db")));
    queue.raiseAlarm(makeAlarm(QStringLiteral("DOTL"), 154, 1, 0));
    QVERIFY(queue.usesLocalJournal());
    QCOMPARE(queue.unacknowledgedCount(), 1);
    queue.openDatabase(sqliteConnection(path(QStringLiteral("later.db"))));
    QVERIFY(!queue.usesLocalJournal());
    QCOMPARE(queue.databaseJournal().load(QDateTime::fromSecsSinceEpoch(0)).size(), 1);
    QCOMPARE(queue.unacknowledgedCount(), 1);
}

// Traced for "closed, opened again while locked": 174 is open in the database. The locked 175
// marks it normal locally, and 174 at second 30 becomes a new local alarm, not normal, so two
// entries show. After the move they join as one row with 2 occurrences, no longer normal. One more
// 175 marks the joined row normal.
void TestAlarmJournal::closingCodeWhileTheDatabaseCannotBeWritten_data()
{
    // Steps: "raise <Class> <code> <terminal> <second>", "ack" (every new alarm), "lock" (another
    // program holds the database's write lock from then on). whileLocked: the queue meanwhile;
    // rows: the database's journal once the lock is gone and the local journal has moved.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("whileLocked");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("open in the database, closed while locked")
        << QStringList{"raise Alarm 174 1 10", "lock", "raise Alarm 175 1 20"}
        << QStringList{"Alarm:0:1:1"} << QStringList{"Alarm:0:1:1"};
    QTest::newRow("acknowledged in the database: handled by the return")
        << QStringList{"raise Alarm 174 1 10", "ack", "lock", "raise Alarm 175 1 20"}
        << QStringList{"Alarm:2:1:1"} << QStringList{"Alarm:2:1:1"};
    QTest::newRow("voltage back for voltage lost")
        << QStringList{"raise VoltageFail 144 2 10", "lock", "raise VoltageOK 145 2 20"}
        << QStringList{"VoltageFail:0:1:1"} << QStringList{"VoltageFail:0:1:1"};
    QTest::newRow("opened and closed while locked")
        << QStringList{"lock", "raise Alarm 174 1 10", "raise Alarm 175 1 20"}
        << QStringList{"Alarm:0:1:1"} << QStringList{"Alarm:0:1:1"};
    QTest::newRow("closed, opened again while locked")
        << QStringList{"raise Alarm 174 1 10", "lock", "raise Alarm 175 1 20",
                       "raise Alarm 174 1 30"}
        << QStringList{"Alarm:0:1:0", "Alarm:0:1:1"} << QStringList{"Alarm:0:2:0"};
    QTest::newRow("closed, opened, closed again while locked")
        << QStringList{"raise Alarm 174 1 10", "lock", "raise Alarm 175 1 20",
                       "raise Alarm 174 1 30", "raise Alarm 175 1 40"}
        << QStringList{"Alarm:0:1:1", "Alarm:0:1:1"} << QStringList{"Alarm:0:2:1"};
}

// Steps run while a second connection on the same file can take the lock at any point. After
// ROLLBACK, the queue must return to the database on its own and show what the database holds.
void TestAlarmJournal::closingCodeWhileTheDatabaseCannotBeWritten()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, whileLocked);
    QFETCH(QStringList, rows);
    const QString file = path(QStringLiteral("closing.db"));
    TestSettings settings(path(QString()));
    AlarmQueue queue(*settings.storage, {{}, QStringLiteral("ana"), QStringLiteral("WS-A")},
                     path(QStringLiteral("local.db")));
    queue.openDatabase(sqliteConnection(file));
    QVERIFY(!queue.usesLocalJournal());
    {
        QSqlDatabase locker =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        locker.setDatabaseName(file);
        QVERIFY(locker.open());
        for (const QString &step : steps) {
            const QStringList w = step.split(u' ');
            if (w[0] == QLatin1String("lock")) {
                // The temporary query ends here, but the exclusive transaction stays with the
                // connection until the ROLLBACK below.
                QVERIFY(QSqlQuery(locker).exec(QStringLiteral("BEGIN EXCLUSIVE")));
            } else if (w[0] == QLatin1String("ack")) {
                // Acknowledges every entry still new, with an empty note. The count returned must
                // equal the number of keys.
                QList<qint64> keys;
                for (const AlarmEntry &e : queue.entries())
                    if (e.alarm.state == AlarmState::New)
                        keys << e.key();
                QCOMPARE(queue.acknowledge(keys, QString()), int(keys.size()));
            } else {
                queue.raiseAlarm(makeAlarm(w[1], w[2].toInt(), w[3].toInt(), w[4].toInt()));
            }
        }
        // Every row has a lock step, so by now the queue must be on its local journal.
        QVERIFY(queue.usesLocalJournal());
        QCOMPARE(queueRows(queue), whileLocked);
        QVERIFY(QSqlQuery(locker).exec(QStringLiteral("ROLLBACK")));
        locker.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));

    QTRY_VERIFY_WITH_TIMEOUT(!queue.usesLocalJournal(), 5000);
    // No closing code is left waiting in the local journal once the move is done.
    QVERIFY(queue.localJournal().keptClosings().isEmpty());
    QCOMPARE(journalRows(queue.databaseJournal()), rows);
    QCOMPARE(queueRows(queue), rows);
}

// At a fixed 08:00, B masks terminal 7 and A learns of the mask on its next poll. maskedUntil()
// must be 08:00 plus 30 × 60 seconds, i.e. 08:30, so the second argument of maskTerminal() counts
// minutes.
void TestAlarmJournal::maskReachesEveryWorkstation()
{
    const QDateTime start(QDate(2026, 12, 13), QTime(8, 0));
    Clock::setFixed(start);
    const QString cs = sqliteConnection(path(QStringLiteral("masks.db")));
    TestSettings settingsA(path(QString()));
    QDir().mkpath(path(QStringLiteral("b")));
    TestSettings settingsB(path(QStringLiteral("b")));
    AlarmQueue a(*settingsA.storage, {{}, QStringLiteral("ana"), QStringLiteral("WS-A")},
                 path(QStringLiteral("localA.db")));
    AlarmQueue b(*settingsB.storage,
                 {QStringLiteral("Boris"), QStringLiteral("boris"), QStringLiteral("WS-B")},
                 path(QStringLiteral("localB.db")));
    a.openDatabase(cs);
    b.openDatabase(cs);
    RecordingPlayer player;
    AlarmSound soundA(a, *settingsA.storage, player);
    // A model is built on each call. Its rowCount() is what the table shows, and masked alarms are
    // left out of it.
    auto shown = [](const AlarmQueue &q) { return AlarmTableModel(q, nullptr).rowCount(); };

    // B masks terminal 7: A's alarms of it are journaled as masked, neither sound nor show.
    b.maskTerminal(7, 30);
    a.poll();
    QVERIFY(a.isMasked(7));
    QCOMPARE(a.maskedUntil(7), start.addSecs(30 * 60));
    a.raiseAlarm(makeAlarm(QStringLiteral("ForcedEntry"), 150, 7, 0));
    a.raiseAlarm(makeAlarm(QStringLiteral("ForcedEntry"), 150, 8, 0));
    // A's sound played once, for terminal 8. The masked terminal 7 made no sound.
    QCOMPARE(player.played, QStringList{"/sounds/ForcedEntry.wav"});
    b.poll();
    // On both workstations: 2 entries, 1 unacknowledged, 1 shown. The masked alarm is kept but
    // neither counted nor shown.
    for (const AlarmQueue *q : {&a, &b}) {
        QCOMPARE(q->entries().size(), 2);
        QCOMPARE(q->unacknowledgedCount(), 1);
        QCOMPARE(shown(*q), 1);
    }
    {
        // A third journal on the same database sees one mask with B's operator and workstation. It
        // also sees the alarm on terminal 7 journaled with its masked flag.
        AlarmJournal third;
        third.open(cs);
        const QList<AlarmMask> masks = third.masks();
        QCOMPARE(masks.size(), 1);
        QCOMPARE(masks[0].termId, 7);
        QCOMPARE(masks[0].until, start.addSecs(30 * 60));
        QCOMPARE(masks[0].by, QStringLiteral("Boris"));
        QCOMPARE(masks[0].workstation, QStringLiteral("WS-B"));
        const QList<Alarm> journaled = third.load(QDateTime::fromSecsSinceEpoch(0));
        QCOMPARE(std::count_if(journaled.cbegin(), journaled.cend(),
                               [](const Alarm &x) { return x.masked && x.termId == 7; }),
                 1);
    }

    // The mask ends at its time on every workstation.
    Clock::setFixed(start.addSecs(31 * 60));
    // At 08:31, one minute past the mask's end, each workstation's poll lifts the mask. The alarm
    // on terminal 7 then counts and shows, giving 2.
    a.poll();
    b.poll();
    for (const AlarmQueue *q : {&a, &b}) {
        QVERIFY(!q->isMasked(7));
        QCOMPARE(q->unacknowledgedCount(), 2);
        QCOMPARE(shown(*q), 2);
    }

    // A mask ended early by another workstation ends for everyone.
    a.maskTerminal(9, 60);
    b.poll();
    b.raiseAlarm(makeAlarm(QStringLiteral("DOTL"), 154, 9, 5));
    a.poll();
    QCOMPARE(a.unacknowledgedCount(), 2);
    QCOMPARE(b.unacknowledgedCount(), 2);
    b.maskTerminal(9, 0);
    a.poll();
    QVERIFY(!a.isMasked(9));
    QCOMPARE(a.unacknowledgedCount(), 3);
    QCOMPARE(shown(a), 3);
}

// A child program beside the test binary gets the database, its local journal file and the test
// directory, and must print "journaled" within 20 seconds. It is then killed with SIGKILL, which
// leaves it no chance to close its files. The restarted queue must find two entries: the forced
// entry new, and the other acknowledged by Child with the note "provereno".
void TestAlarmJournal::killedAfterAnAlarmFindsItAgain()
{
    const QString db = path(QStringLiteral("killed.db"));
    const QString local = path(QStringLiteral("child-local.db"));
    QProcess child;
    child.setProgram(QCoreApplication::applicationDirPath() +
                     QStringLiteral("/tarnwick-alarm-child"));
    child.setArguments({db, local, m_dir->path()});
    child.start();
    QVERIFY(child.waitForStarted(10000));
    // Ends the wait early if the child exits without writing a line; the readLine() comparison
    // then fails.
    QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() != QProcess::Running, 20000);
    QCOMPARE(child.readLine().trimmed(), QByteArray("journaled"));
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(10000));
    // CrashExit shows that the signal, not a normal exit, ended the child.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    TestSettings settings(path(QString()));
    // Opened under the child's workstation name, with a local file of its own.
    AlarmQueue restarted(*settings.storage, {{}, QStringLiteral("x"), QStringLiteral("WS-CHILD")},
                         path(QStringLiteral("restart-local.db")));
    restarted.openDatabase(sqliteConnection(db));
    QCOMPARE(restarted.entries().size(), 2);
    for (const AlarmEntry &e : restarted.entries()) {
        if (e.alarm.eventClass == QLatin1String("ForcedEntry")) {
            QCOMPARE(e.alarm.state, AlarmState::New);
        } else {
            QCOMPARE(e.alarm.state, AlarmState::Acknowledged);
            QCOMPARE(e.alarm.ackNote, QStringLiteral("provereno"));
            QCOMPARE(e.alarm.ackBy, QStringLiteral("Child"));
        }
    }
    QCOMPARE(restarted.unacknowledgedCount(), 1);
}

// Three forced entries on terminals 1 to 3, with the purge cut 90 days back. The first was
// acknowledged 100 and cleared 91 days ago, both before the cut. The second was cleared 89 days
// ago, and the third was never handled.
void TestAlarmJournal::purgeRemovesOnlyOldHandledAlarms()
{
    AlarmJournal journal;
    journal.openFile(path(QStringLiteral("purge.db")));
    const QDateTime now = QDateTime::currentDateTime();
    // Records a forced entry on the given terminal and returns its journal id.
    auto add = [&](int term) {
        Alarm a = makeAlarm(QStringLiteral("ForcedEntry"), 150, term, 0);
        a.workstation = QStringLiteral("WS");
        return journal.record(a).alarmId;
    };
    const qint64 oldHandled = add(1);
    const qint64 recentHandled = add(2);
    add(3); // open, however old
    QVERIFY(journal.acknowledge(oldHandled, QStringLiteral("x"), {}, now.addDays(-100)));
    QVERIFY(journal.clear(oldHandled, QStringLiteral("x"), now.addDays(-91)));
    QVERIFY(journal.acknowledge(recentHandled, QStringLiteral("x"), {}, now.addDays(-10)));
    QVERIFY(journal.clear(recentHandled, QStringLiteral("x"), now.addDays(-89)));
    // Only the first alarm goes, so purge() returns 1 and two rows are left: the recently cleared
    // one and the open one.
    QCOMPARE(journal.purge(now.addDays(-90)), 1);
    QList<Alarm> left = journal.load(QDateTime::fromSecsSinceEpoch(0));
    QCOMPARE(left.size(), 2);
    for (const Alarm &a : left)
        QVERIFY(a.id != oldHandled);
}

// Runs the tests under a QCoreApplication, whose event loop the polls, QTRY macros and signal
// waits need.
QTEST_GUILESS_MAIN(TestAlarmJournal)
#include "tst_AlarmJournal.moc"
