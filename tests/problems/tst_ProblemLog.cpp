// The list "Problemi" as a model: newest first, counted, bounded, fed from any thread, and the
// status bar's count of what the operator has not looked at.
#include "platform/core/Clock.h"
#include "problems/DatabaseLossBar.h"
#include "problems/ProblemLog.h"
#include "problems/ProblemsDialog.h"
#include "problems/ProblemsStatus.h"
#include "tests/fixtures/Checked.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <thread>

using namespace tarnwick;

// Tests of the problem log model, its status-bar counter and the database-loss bar, each built
// alone without the main window.
class TestProblemLog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void newestFirstAndCounted();
    void fromOtherThreadsInOrder();
    void boundedButCounted();
    void statusCountUntilLookedAt();
    void databaseBarShownOnceUntilBack();
};

// The static ProblemLog::add reaches the log that current() returns, and a new log becomes
// current. Row 0 is the latest add. The details column holds the optional fourth argument.
// QAbstractItemModelTester checks the model's consistency on every change while the test runs.
void TestProblemLog::newestFirstAndCounted()
{
    ProblemLog log;
    QAbstractItemModelTester tester(&log, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(ProblemLog::current(), &log);
    ProblemLog::add(QStringLiteral("10.0.0.1"), QStringLiteral("prvi"), QStringLiteral("A"),
                    QStringLiteral("lib 1"));
    ProblemLog::add(QStringLiteral("10.0.0.2"), QStringLiteral("drugi"), QStringLiteral("B"));
    QCOMPARE(log.rowCount(), 2);
    QCOMPARE(log.totalCount(), 2);
    QCOMPARE(log.index(0, ProblemLog::ColSource).data().toString(), QStringLiteral("10.0.0.2"));
    QCOMPARE(log.index(0, ProblemLog::ColReason).data().toString(), QStringLiteral("drugi"));
    QCOMPARE(log.index(1, ProblemLog::ColText).data().toString(), QStringLiteral("A"));
    QCOMPARE(log.index(1, ProblemLog::ColDetails).data().toString(), QStringLiteral("lib 1"));
    QVERIFY(!log.index(0, ProblemLog::ColTime).data().toString().isEmpty());
    QCOMPARE(log.headerData(ProblemLog::ColSource, Qt::Horizontal).toString(),
             QStringLiteral("Adresa"));
}

// Two threads each add 200 rows through the static add.
void TestProblemLog::fromOtherThreadsInOrder()
{
    ProblemLog log;
    constexpr int perThread = 200;
    {
        std::thread a([] {
            for (int i = 0; i < perThread; ++i)
                ProblemLog::add(QStringLiteral("a"), QStringLiteral("r"), QString::number(i));
        });
        std::thread b([] {
            for (int i = 0; i < perThread; ++i)
                ProblemLog::add(QStringLiteral("b"), QStringLiteral("r"), QString::number(i));
        });
        a.join();
        b.join();
    }
    // QTRY_COMPARE runs the event loop until all 400 are counted, so rows that reach the log
    // through the event loop are counted too.
    QTRY_COMPARE(log.totalCount(), 2 * perThread);
    // Each sender's rows in the order it added them (newest first).
    for (const QString &sender : {QStringLiteral("a"), QStringLiteral("b")}) {
        // For one sender, walks the rows top to bottom expecting texts 199 down to 0. Rows of the
        // other sender may fall anywhere in between. Ending at -1 shows that all 200 were present
        // and in order.
        int expected = perThread - 1;
        for (int r = 0; r < log.rowCount(); ++r) {
            if (log.problem(r).source != sender)
                continue;
            QCOMPARE(log.problem(r).text.toInt(), expected);
            --expected;
        }
        QCOMPARE(expected, -1);
    }
}

// Adds maxRows + 50 rows numbered 0 to maxRows + 49. The log keeps maxRows rows but counts every
// add. The 50 oldest, 0 to 49, are dropped, so the bottom row holds "50". The last add is 5000
// characters long and sits at row 0, cut to maxTextLength.
void TestProblemLog::boundedButCounted()
{
    ProblemLog log;
    const QString longText(5000, u'x');
    for (int i = 0; i < ProblemLog::maxRows + 50; ++i)
        ProblemLog::add(QStringLiteral("10.0.0.9"), QStringLiteral("r"),
                        i == ProblemLog::maxRows + 49 ? longText : QString::number(i));
    QCOMPARE(log.rowCount(), ProblemLog::maxRows);
    QCOMPARE(log.totalCount(), ProblemLog::maxRows + 50);
    QCOMPARE(log.problem(0).text.size(), ProblemLog::maxTextLength);
    QCOMPARE(log.problem(ProblemLog::maxRows - 1).text, QString::number(50));
}

// The status label appears only once a problem arrives. It counts unseen rows as "Problemi: N
// novih" and never takes focus. A click only emits listRequested; the test opens the list itself.
// A shown, non-modal list marks everything seen.
void TestProblemLog::statusCountUntilLookedAt()
{
    QWidget window;
    ProblemLog log;
    ProblemsStatus status(&log, &window);
    window.show();
    QVERIFY(status.isHidden()); // nothing went wrong yet: nothing to show
    ProblemLog::add(QStringLiteral("10.0.0.1"), QStringLiteral("r"), QStringLiteral("A"));
    ProblemLog::add(QStringLiteral("10.0.0.1"), QStringLiteral("r"), QStringLiteral("B"));
    QVERIFY(status.isVisible());
    QCOMPARE(status.text(), QStringLiteral("Problemi: 2 novih"));
    QCOMPARE(status.focusPolicy(), Qt::NoFocus);

    ProblemsDialog list(&log, &window);
    QSignalSpy asked(&status, &ProblemsStatus::listRequested);
    QTest::mouseClick(&status, Qt::LeftButton);
    QCOMPARE(asked.size(), 1);
    list.show();
    QVERIFY(!list.isModal());
    QCOMPARE(log.unseenCount(), 0);
    QCOMPARE(status.text(), QStringLiteral("Problemi"));
    QCOMPARE(list.view()->model()->rowCount(), 2);
    // Seen as it arrives while the list is open; counted again once it is closed.
    ProblemLog::add(QStringLiteral("10.0.0.1"), QStringLiteral("r"), QStringLiteral("C"));
    QCOMPARE(log.unseenCount(), 0);
    list.hide();
    ProblemLog::add(QStringLiteral("10.0.0.1"), QStringLiteral("r"), QStringLiteral("D"));
    QCOMPARE(status.text(), QStringLiteral("Problemi: 1 novih"));
}

// The library's message is kept out of the bar's visible text. A second loss reuses the same bar
// instead of adding one. The button named btnDatabaseLost emits chooseDatabase, and databaseBack
// hides the bar.
void TestProblemLog::databaseBarShownOnceUntilBack()
{
    QWidget window;
    DatabaseLossBar bar(&window);
    window.show();
    QVERIFY(bar.isHidden());
    bar.databaseLost(QStringLiteral("Operation is not allowed when the object is closed."));
    QVERIFY(bar.isVisible());
    QVERIFY(bar.text().startsWith(QStringLiteral("Nema veze sa bazom podataka")));
    QVERIFY(!bar.text().contains(QStringLiteral("Operation")));
    bar.databaseLost(QStringLiteral("again"));
    QCOMPARE(window.findChildren<DatabaseLossBar *>().size(), 1);
    QSignalSpy choose(&bar, &DatabaseLossBar::chooseDatabase);
    FIND_CHILD(button, &bar, QPushButton, QStringLiteral("btnDatabaseLost"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(choose.size(), 1);
    bar.databaseBack();
    QVERIFY(bar.isHidden());
}

QTEST_MAIN(TestProblemLog)
#include "tst_ProblemLog.moc"
