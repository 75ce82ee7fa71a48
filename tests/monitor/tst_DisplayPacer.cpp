// The live list's repaint pacing: a lone row is shown at once, a stream at most once per
// interval, and a stream never keeps the list from being shown.
#include "monitor/DisplayPacer.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>
#include <vector>

using namespace tarnwick;

// Drives a DisplayPacer through its two callbacks. The first callback counts holds. The second
// stamps each release with the milliseconds elapsed since the current test began.
class TestDisplayPacer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void loneRowIsShownOnTheNextTurn();
    void rowSoonAfterAShowingWaitsForTheInterval();
    void streamIsShownAtMostOncePerInterval();
    void goingAwayReleasesTheDisplay();

private:
    std::unique_ptr<DisplayPacer> makePacer();

    // This clock is restarted in init, so each release time is measured from the start of the
    // current test function.
    QElapsedTimer m_clock;
    int m_holds = 0;
    // Holds the release times in milliseconds, in the order the releases happened. The gaps
    // between neighbouring entries are checked against the interval.
    std::vector<double> m_releasesMs;
};

void TestDisplayPacer::init()
{
    // QtTest calls init before every test function, so counts and times never carry over from one
    // test to the next.
    m_clock.start();
    m_holds = 0;
    m_releasesMs.clear();
}

std::unique_ptr<DisplayPacer> TestDisplayPacer::makePacer()
{
    return std::make_unique<DisplayPacer>(
        [this] { ++m_holds; },
        [this] {
            // Each release must follow exactly one new hold: one hold before the first release,
            // two before the second, and so on.
            QCOMPARE(m_holds, int(m_releasesMs.size()) + 1); // released once per hold
            m_releasesMs.push_back(double(m_clock.nsecsElapsed()) / 1e6);
        });
}

void TestDisplayPacer::loneRowIsShownOnTheNextTurn()
{
    auto pacer = makePacer();
    pacer->rowArriving();
    pacer->rowArriving(); // the same turn: one hold for both
    QVERIFY(pacer->isHeld());
    QCOMPARE(m_holds, 1);
    QVERIFY(m_releasesMs.empty());
    // QTRY_COMPARE turns the event loop until the release arrives. This shows that the release
    // comes on a later turn and not from inside rowArriving.
    QTRY_COMPARE(m_releasesMs.size(), size_t(1));
    QVERIFY(!pacer->isHeld());
}

void TestDisplayPacer::rowSoonAfterAShowingWaitsForTheInterval()
{
    auto pacer = makePacer();
    pacer->rowArriving();
    QTRY_COMPARE(m_releasesMs.size(), size_t(1));
    pacer->rowArriving();
    // A few event-loop turns take far less time than the interval, so the pacer must still be
    // holding after them.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QVERIFY(pacer->isHeld());
    QTRY_COMPARE(m_releasesMs.size(), size_t(2));
    // The check allows one millisecond below the interval. On failure, the message prints the
    // measured gap.
    QVERIFY2(m_releasesMs[1] - m_releasesMs[0] >= DisplayPacer::defaultIntervalMs - 1,
             qPrintable(QString::number(m_releasesMs[1] - m_releasesMs[0])));
}

void TestDisplayPacer::streamIsShownAtMostOncePerInterval()
{
    auto pacer = makePacer();
    // 500 rows a second for 0.4 s.
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    int rows = 0;
    connect(&feeder, &QTimer::timeout, this, [&] {
        if (++rows <= 200)
            pacer->rowArriving();
    });
    // A 2 ms period gives 500 ticks a second. The handler feeds only the first 200 ticks, which is
    // about 0.4 s of rows.
    feeder.start(2);
    // Waits up to 10 s until the feed is over and the last hold has been released.
    QTRY_VERIFY_WITH_TIMEOUT(rows > 200 && !pacer->isHeld(), 10000);
    feeder.stop();
    QVERIFY2(m_releasesMs.size() >= 2, "a stream must not keep the list from being shown");
    // Equal counts mean every hold was released and no hold was left over.
    QCOMPARE(m_holds, int(m_releasesMs.size()));
    for (size_t i = 1; i < m_releasesMs.size(); ++i)
        QVERIFY2(m_releasesMs[i] - m_releasesMs[i - 1] >= DisplayPacer::defaultIntervalMs - 1,
                 qPrintable(QStringLiteral("showing %1 came %2 ms after the one before")
                                .arg(i)
                                .arg(m_releasesMs[i] - m_releasesMs[i - 1])));
}

void TestDisplayPacer::goingAwayReleasesTheDisplay()
{
    auto pacer = makePacer();
    pacer->rowArriving();
    QCOMPARE(m_holds, 1);
    // Destroying the pacer while it holds must release the display at once, without another turn
    // of the event loop.
    pacer.reset();
    QCOMPARE(m_releasesMs.size(), size_t(1));
}

QTEST_GUILESS_MAIN(TestDisplayPacer)
#include "tst_DisplayPacer.moc"
