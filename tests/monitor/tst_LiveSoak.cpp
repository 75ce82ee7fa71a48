// A short soak of the live intake: the test service, as a separate process over 127.0.0.1, sends
// 20,000 frames to a shown main window on a demo database, a tenth of them malformed (bad length
// tokens, missing fields, binary junk, lengths above 2049), some connections cut before the fifth
// field and some held open without a byte. Every registration the listener takes must reach the
// live list exactly once, nothing else may, and the window keeps listening. The long run is
// bench/soak.

#include "app/TarnwickApplication.h"
#include "bench/live/OperatorWindow.h"
#include "bench/soak/SoakRun.h"
#include "platform/dataset/MemDataset.h"
#include "problems/ProblemLog.h"
#include "problems/ProblemsSetup.h"
#include "tools/demodb/DemoDatabase.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarnwick;
using namespace tarnwick::bench;

class TestLiveSoak : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyTakenRegistrationListedOnceAmongBadInput();
};

void TestLiveSoak::everyTakenRegistrationListedOnceAmongBadInput()
{
    // The trace lines of 20,000 connections would only fill the test's log.
    QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.trace.info=false"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    demo::DemoOptions demo;
    demo.outputFile = dir.filePath(QStringLiteral("demo.db"));
    demo.people = 500;
    demo.registrations = 2000;
    demo.until = QDate(2024, 6, 30);
    demo::buildDemoDatabase(demo);

    SoakOptions o;
    o.service = qEnvironmentVariable("TARNWICK_BINARY_DIR") +
                QStringLiteral("/tools/testservice/tarnwick-testservice");
    QVERIFY2(QFile::exists(o.service), qPrintable(o.service));
    o.database = demo.outputFile;
    o.frames = 20000;
    o.idle = 4;
    o.seed = 7;
    // A short run still fills the ring and its caches after the first half; the bound catches a
    // leak of some hundreds of bytes per registration, not the settling of the heap.
    o.warmUpShare = 0.5;
    o.growthPercent = 15;
    // And a pile-up early in the run: the window, the database and its caches settle at about a
    // third above the memory before the first frame here; twice that is no settling.
    o.startGrowthPercent = 100;

    OperatorWindow op(o.database, 300);
    QVERIFY(op.start());
    const SoakResult r = runSoak(op.window(), op.port(), o);

    QCOMPARE(r.sent, o.frames);
    for (const char *kind : {"good", "bad-length", "long-length", "missing-fields", "junk",
                             "oversized-taken", "oversized-refused", "cut"})
        QVERIFY2(r.kinds.value(QString::fromLatin1(kind)) > 0, kind);
    QVERIFY(r.idleOpened >= o.idle);
    const qint64 longLength = r.kinds.value(QStringLiteral("long-length"));
    QCOMPARE(r.expected, r.kinds.value(QStringLiteral("good")) + longLength +
                             r.kinds.value(QStringLiteral("oversized-taken")));
    QCOMPARE(r.unique, r.expected);
    QCOMPARE(r.listed, r.expected);
    QCOMPARE(r.lost, 0);
    QCOMPARE(r.duplicates, 0);
    QCOMPARE(r.unexpected, 0);
    // Their terminal number ends in the frame's ".": listed, and reported once each under
    // "Problemi", never in a box.
    QCOMPARE(op.boxes(), 0);
    const ProblemsSetup *problems = op.window().problems();
    QCOMPARE(problems->unreadableCount(), longLength);
    // The frames the listener gave up are listed there too, each once.
    QVERIFY(problems->droppedCount() > 0);
    QCOMPARE(problems->log()->totalCount(), longLength + problems->droppedCount());
    QCOMPARE(op.window().liveList()->recordCount(), 300);
    const QStringList faults = r.faults(o);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TarnwickApplication app(argc, argv);
    TestLiveSoak test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_LiveSoak.moc"
