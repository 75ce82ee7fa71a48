// The report's worker on its own: runs on a fixture database through a connection of its own,
// runs given up or overtaken, and the records handed over whole. Small enough to build and run
// under ThreadSanitizer (scripts/sanitize --thread).
#include "platform/dataset/QueryDataset.h"
#include "reports/ReportQuery.h"
#include "reports/ReportWorker.h"
#include "resources/ResourcesInit.h"
#include "tests/fixtures/ReportFixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarnwick;
using fixtures::ReportFixture;

class TestReportWorker : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void runsAndHandsOver();
    void givenUpAndOvertaken();
    void failureKeepsTheRows();

private:
    ReportWorker::Request request(const QString &from, const QString &to) const
    {
        ReportWorker::Request r;
        r.connectionString = QStringLiteral("Provider=SQLite;Data Source=") + m_file;
        r.sql = sqlText(QStringLiteral("sqlite"), QStringLiteral("report"));
        r.from = from;
        r.to = to;
        return r;
    }
    QTemporaryDir m_dir;
    QString m_file;
};

void TestReportWorker::initTestCase()
{
    m_file = m_dir.filePath(QStringLiteral("fixture.db"));
    ReportFixture::createSqlite(m_file);
}

void TestReportWorker::runsAndHandsOver()
{
    ReportWorker worker;
    QueryDataset shown(report::reportFields());
    QSignalSpy finished(&worker, &ReportWorker::finished);
    const quint64 run =
        worker.start(request(ReportFixture::rangeStart(), ReportFixture::rangeStop()));
    QVERIFY(worker.isRunning());
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.at(0).at(0).toULongLong(), run);
    QString error;
    QVERIFY(worker.adopt(run, shown, &error));
    QVERIFY(error.isEmpty());
    QVERIFY(!worker.isRunning());
    QCOMPARE(shown.recordCount(), int(ReportFixture::expectedRows().size()));
    QCOMPARE(shown.currentRow(), 0);
    // The activity texts were computed on the worker.
    const int mix = shown.fieldIndex(QStringLiteral("LogActNameMix"));
    int named = 0;
    for (int r = 0; r < shown.rowCount(); ++r)
        named += shown.value(r, mix).toString().isEmpty() ? 0 : 1;
    QVERIFY(named > 0);
    QVERIFY(!worker.adopt(run, shown, &error)); // once only
}

void TestReportWorker::givenUpAndOvertaken()
{
    ReportWorker worker;
    QueryDataset shown(report::reportFields());
    QSignalSpy finished(&worker, &ReportWorker::finished);
    // Given up at once: whatever it fetched is never handed over.
    const quint64 first =
        worker.start(request(ReportFixture::rangeStart(), ReportFixture::rangeStop()));
    worker.cancel();
    QVERIFY(!worker.isRunning());
    QVERIFY(finished.wait(30000));
    QString error = QStringLiteral("unchanged");
    QVERIFY(!worker.adopt(first, shown, &error));
    QVERIFY(error.isEmpty());
    QVERIFY(!shown.isOpen());

    // Overtaken by a newer run: only the newer one's rows are handed over.
    finished.clear();
    const quint64 older =
        worker.start(request(ReportFixture::rangeStart(), ReportFixture::rangeStop()));
    const quint64 newer = worker.start(
        request(QStringLiteral("2024-03-31 23:59"), QStringLiteral("2024-03-31 23:59")));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 30000);
    QVERIFY(!worker.adopt(older, shown, &error));
    QVERIFY(worker.adopt(newer, shown, &error));
    QCOMPARE(shown.recordCount(), 3);
}

void TestReportWorker::failureKeepsTheRows()
{
    ReportWorker worker;
    QueryDataset shown(report::reportFields());
    QSignalSpy finished(&worker, &ReportWorker::finished);
    quint64 run = worker.start(request(ReportFixture::rangeStart(), ReportFixture::rangeStop()));
    QVERIFY(finished.wait(30000));
    QString error;
    QVERIFY(worker.adopt(run, shown, &error));
    const int rows = shown.recordCount();
    // A statement the database refuses: its message, and the rows shown stay.
    ReportWorker::Request bad = request(ReportFixture::rangeStart(), ReportFixture::rangeStop());
    bad.sql = QStringLiteral("SELECT x FROM nowhere");
    run = worker.start(bad);
    QVERIFY(finished.wait(30000));
    QVERIFY(!worker.adopt(run, shown, &error));
    QVERIFY2(error.contains(QStringLiteral("no such table")), qPrintable(error));
    QCOMPARE(shown.recordCount(), rows);
    // A file that is not there: the connection's own message.
    ReportWorker::Request missing =
        request(ReportFixture::rangeStart(), ReportFixture::rangeStop());
    missing.connectionString =
        QStringLiteral("Provider=SQLite;Data Source=") + m_dir.filePath(QStringLiteral("gone.db"));
    run = worker.start(missing);
    QVERIFY(finished.wait(30000));
    QVERIFY(!worker.adopt(run, shown, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(shown.recordCount(), rows);
}

QTEST_GUILESS_MAIN(TestReportWorker)
#include "tst_ReportWorker.moc"
