// The live view "Uživo" under load, offscreen: the live monitor with its grid gridRegs inside the
// LiveView, as the window builds them, fed by the demo database's own registrations turned back
// into frames (bench/monitor does the same) at a steady rate. Measured:
//  - repaints of the grid's viewport while rows arrive (count and spacing), for an empty list
//    and for a full one (MaxListItems rows, the oldest trimmed at each arrival);
//  - how late the event loop answers: a 10 ms timer's lateness, and the delay of an event
//    posted from another thread every 10 ms until the window's thread handles it;
//  - the paint of a screenful (viewport()->repaint());
//  - with the full list: page down, go to the end, a header filter set and cleared, each with
//    the repaint that shows it.
//
// Rows are paced as the program paces them (monitor/DisplayPacer, the display held and shown at
// most once per --pace ms, as LiveFeed does); --pace 0 lists each row with its own rebuild.
//
// bench_live_view DEMO.db [--rate N] [--seconds S] [--rows N] [--pace MS]

#include "bench/monitor/DemoFrames.h"
#include "db/ADOConnectionMSSQL.h"
#include "intake/TRegistration.h"
#include "liveview/LiveView.h"
#include "monitor/DisplayPacer.h"
#include "monitor/EventReaction.h"
#include "monitor/LiveMonitor.h"
#include "monitor/Styles.h"
#include "platform/dataset/MemDataset.h"
#include "platform/grid/DataGrid.h"
#include "platform/sound/WavePlayer.h"
#include "platform/store/RegistryStore.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <memory>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <numeric>
#include <thread>
#include <vector>

using namespace tarnwick;

namespace {

class SilentPlayer : public WavePlayer
{
public:
    void play(const QString &) override {}
};

class NoAlert : public AlarmSink
{
public:
    void raiseAlarm(const Alarm &) override {}
};

double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * q))];
}

// Counts the paints of the grid's rows and when they start; and times each one.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QElapsedTimer &clock) : m_clock(clock) {}
    std::vector<double> startsMs;
    std::vector<double> paintMs;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_inside)
            return false;
        // Handle the paint here, inside the timing, and tell Qt it is done.
        m_inside = true;
        const double start = double(m_clock.nsecsElapsed()) / 1e6;
        startsMs.push_back(start);
        QCoreApplication::sendEvent(watched, event);
        paintMs.push_back(double(m_clock.nsecsElapsed()) / 1e6 - start);
        m_inside = false;
        return true;
    }

private:
    QElapsedTimer &m_clock;
    bool m_inside = false;
};

// An event posted from another thread, stamped with its posting time.
class StampedEvent : public QEvent
{
public:
    static QEvent::Type kind() { return QEvent::Type(QEvent::User + 17); }
    explicit StampedEvent(qint64 ns) : QEvent(kind()), postedNs(ns) {}
    qint64 postedNs;
};

class StampReceiver : public QObject
{
public:
    explicit StampReceiver(QElapsedTimer &clock) : m_clock(clock) {}
    std::vector<double> delayMs;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != StampedEvent::kind())
            return QObject::event(e);
        delayMs.push_back(
            double(m_clock.nsecsElapsed() - static_cast<StampedEvent *>(e)->postedNs) / 1e6);
        return true;
    }

private:
    QElapsedTimer &m_clock;
};

struct Bench
{
    LiveMonitor &monitor;
    DataGrid &grid;
    const QList<TRegistration> &frames;
    DisplayPacer *pacer = nullptr;
    std::vector<double> showMs; // each paced showing: the grid's rebuild and scroll
    QElapsedTimer clock;
    int next = 0;
    int failures = 0;

    void processOne()
    {
        if (pacer)
            pacer->rowArriving();
        try {
            monitor.process(frames[next % frames.size()]);
        } catch (...) {
            ++failures; // listed all the same; the window would show the error box
        }
        ++next;
    }

    // Registrations at rate per second for seconds, in ticks of 2 ms (each tick lists the ones
    // due, as the intake lists what arrived since the loop last looked).
    void feed(int rate, double seconds)
    {
        QWidget *viewport = grid.view()->viewport();
        PaintCounter paints(clock);
        viewport->installEventFilter(&paints);
        StampReceiver receiver(clock);
        std::atomic<bool> stop{false};
        std::thread poster([&] {
            while (!stop.load()) {
                QCoreApplication::postEvent(&receiver, new StampedEvent(clock.nsecsElapsed()));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });

        std::vector<double> lateMs;
        std::vector<double> processMs;
        showMs.clear();
        const double startMs = double(clock.nsecsElapsed()) / 1e6;
        double lastTickMs = startMs;
        int fed = 0;
        const int total = int(rate * seconds);
        QEventLoop loop;
        QTimer feeder;
        feeder.setTimerType(Qt::PreciseTimer);
        feeder.setInterval(2);
        QObject::connect(&feeder, &QTimer::timeout, [&] {
            const double now = double(clock.nsecsElapsed()) / 1e6;
            const int due = std::min(total, int((now - startMs) * rate / 1000.0));
            for (; fed < due; ++fed) {
                QElapsedTimer t;
                t.start();
                processOne();
                processMs.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            if (fed >= total)
                loop.quit();
        });
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(10);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const double now = double(clock.nsecsElapsed()) / 1e6;
            lateMs.push_back(std::max(0.0, now - lastTickMs - 10.0));
            lastTickMs = now;
        });
        feeder.start();
        probe.start();
        lastTickMs = double(clock.nsecsElapsed()) / 1e6;
        loop.exec();
        // The last rows shown, as the operator would see them, before anything else is timed.
        while (pacer && pacer->isHeld())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        feeder.stop();
        probe.stop();
        stop = true;
        poster.join();
        QCoreApplication::sendPostedEvents(&receiver);
        viewport->removeEventFilter(&paints);

        const double span = (double(clock.nsecsElapsed()) / 1e6 - startMs) / 1000.0;
        std::vector<double> gaps;
        for (size_t i = 1; i < paints.startsMs.size(); ++i)
            gaps.push_back(paints.startsMs[i] - paints.startsMs[i - 1]);
        const double under50 =
            double(std::count_if(gaps.begin(), gaps.end(), [](double g) { return g < 50.0; }));
        std::printf("  %d registrations in %.2f s (%.0f/s), %d rows listed, %d with an error\n",
                    fed, span, fed / span, monitor.adsRegs()->recordCount(), failures);
        std::printf("  per registration (process; the rebuild too when not paced): median %.2f ms, "
                    "p99 %.2f ms, max %.2f ms; %.0f %% of the thread's time\n",
                    quantile(processMs, 0.5), quantile(processMs, 0.99), quantile(processMs, 1.0),
                    100.0 * std::accumulate(processMs.begin(), processMs.end(), 0.0) /
                        (span * 1000.0));
        if (pacer)
            std::printf(
                "  paced showings (rebuild and scroll): %zu, median %.2f ms, p99 %.2f ms, "
                "max %.2f ms; %.0f %% of the thread's time\n",
                showMs.size(), quantile(showMs, 0.5), quantile(showMs, 0.99), quantile(showMs, 1.0),
                100.0 * std::accumulate(showMs.begin(), showMs.end(), 0.0) / (span * 1000.0));
        std::printf("  viewport repaints: %zu (%.1f/s); spacing median %.1f ms, min %.1f ms, "
                    "%.0f of %zu spacings under 50 ms\n",
                    paints.startsMs.size(), double(paints.startsMs.size()) / span,
                    quantile(gaps, 0.5), quantile(gaps, 0.0), under50, gaps.size());
        std::printf("  paint time during the feed: median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                    quantile(paints.paintMs, 0.5), quantile(paints.paintMs, 0.99),
                    quantile(paints.paintMs, 1.0));
        std::printf(
            "  10 ms timer lateness: median %.2f ms, p99 %.2f ms, max %.2f ms (%zu ticks)\n",
            quantile(lateMs, 0.5), quantile(lateMs, 0.99), quantile(lateMs, 1.0), lateMs.size());
        std::printf("  event posted from another thread, answered after: median %.2f ms, p99 "
                    "%.2f ms, max %.2f ms (%zu events)\n",
                    quantile(receiver.delayMs, 0.5), quantile(receiver.delayMs, 0.99),
                    quantile(receiver.delayMs, 1.0), receiver.delayMs.size());
    }

    // A screenful painted again, n times.
    void paintScreenful(int n)
    {
        QWidget *viewport = grid.view()->viewport();
        std::vector<double> ms;
        for (int i = 0; i < n; ++i) {
            QElapsedTimer t;
            t.start();
            viewport->repaint();
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::printf("  paint of a screenful (%d rows visible, %d columns): median %.2f ms, p99 "
                    "%.2f ms (%d repaints)\n",
                    viewport->height() / std::max(1, grid.view()->sizeHintForRow(0)),
                    int(grid.visibleColumns().size()), quantile(ms, 0.5), quantile(ms, 0.99), n);
    }

    // Wall time of an action and the repaint that shows it, median and worst of n.
    template <typename Action>
    void timed(const char *label, int n, Action action, std::function<void()> before = {})
    {
        std::vector<double> ms;
        for (int i = 0; i < n; ++i) {
            if (before)
                before();
            QCoreApplication::processEvents();
            QElapsedTimer t;
            t.start();
            action();
            QCoreApplication::processEvents();
            grid.view()->viewport()->repaint();
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::printf("  %-44s median %8.2f ms, max %8.2f ms (%d times)\n", label, quantile(ms, 0.5),
                    quantile(ms, 1.0), n);
    }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(grid.view(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(grid.view(), &release);
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.trace=false"));
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("DEMO.db"), QStringLiteral("demo database"));
    QCommandLineOption rateOption(QStringLiteral("rate"), QStringLiteral("registrations a second"),
                                  QStringLiteral("N"), QStringLiteral("500"));
    QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                     QStringLiteral("length of each feed"), QStringLiteral("S"),
                                     QStringLiteral("5"));
    QCommandLineOption rowsOption(QStringLiteral("rows"), QStringLiteral("MaxListItems"),
                                  QStringLiteral("N"), QStringLiteral("65535"));
    QCommandLineOption paceOption(
        QStringLiteral("pace"), QStringLiteral("display shown at most once per MS (0: per row)"),
        QStringLiteral("MS"), QString::number(DisplayPacer::defaultIntervalMs));
    parser.addOptions({rateOption, secondsOption, rowsOption, paceOption});
    parser.addHelpOption();
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(1);
    const QString source = parser.positionalArguments().first();
    const int rate = parser.value(rateOption).toInt();
    const double seconds = parser.value(secondsOption).toDouble();
    const int maxRows = parser.value(rowsOption).toInt();
    const int paceMs = parser.value(paceOption).toInt();

    const QList<TRegistration> frames = bench::framesFrom(source, 20000);
    QTemporaryDir tmp;
    RegistryStore store(tmp.filePath(QStringLiteral("Tarnwick.reg")));
    FormStorage settings(&store, QStringLiteral("fTarnwick\\"), nullptr);
    storedvalues::declare(settings);
    settings.writeValue(storedvalues::MaxListItems, maxRows);
    Styles styles;
    SilentPlayer player;
    NoAlert alert;
    TADOConnectionMSSQL conn;
    conn.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + source);
    conn.open();
    LiveMonitor monitor(settings, styles, player, alert, [&] { return &conn; });

    auto *grid = new DataGrid;
    grid->setObjectName(QStringLiteral("gridRegs"));
    monitor.attachView(grid);
    LiveView view(grid, nullptr);
    QObject::connect(&view, &LiveView::followNewestChanged, &monitor,
                     &LiveMonitor::setFollowNewest);
    view.resize(1280, 800);
    view.show();
    QCoreApplication::processEvents();

    Bench b{monitor, *grid, frames, nullptr, {}, {}};
    std::unique_ptr<DisplayPacer> pacer;
    if (paceMs > 0)
        pacer =
            std::make_unique<DisplayPacer>([&] { monitor.holdDisplay(); },
                                           [&] {
                                               QElapsedTimer t;
                                               t.start();
                                               monitor.releaseDisplay();
                                               b.showMs.push_back(double(t.nsecsElapsed()) / 1e6);
                                           },
                                           paceMs);
    b.pacer = pacer.get();
    b.clock.start();
    std::printf("%s: %lld frames cycled; window 1280x800; %d registrations/s for %.0f s; "
                "MaxListItems %d; display paced %s\n",
                qPrintable(source), qlonglong(frames.size()), rate, seconds, maxRows,
                paceMs > 0 ? qPrintable(QStringLiteral("at most once per %1 ms").arg(paceMs))
                           : "off (a rebuild per row)");

    std::printf("empty list, rows arriving:\n");
    b.feed(rate, seconds);
    b.paintScreenful(200);

    // The list filled to MaxListItems through the monitor, with the display held back once
    // around all of it (as many registrations in one turn of the loop would be).
    QElapsedTimer fill;
    fill.start();
    grid->beginUpdate();
    while (monitor.adsRegs()->recordCount() < maxRows)
        b.processOne();
    grid->endUpdate();
    while (pacer && pacer->isHeld())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("filled to %d rows in %.1f s\n", monitor.adsRegs()->recordCount(),
                double(fill.nsecsElapsed()) / 1e9);

    std::printf("full list (%d rows), rows arriving, the oldest trimmed:\n", maxRows);
    b.feed(rate, seconds);
    b.paintScreenful(200);

    std::printf("full list, operator actions (each with its repaint):\n");
    b.timed(
        "page down (from the top)", 10, [&] { b.key(Qt::Key_PageDown); },
        [&] { grid->focusSourceRow(0); });
    b.timed(
        "go to the end (Ctrl+End, from the top)", 10,
        [&] { b.key(Qt::Key_End, Qt::ControlModifier); }, [&] { grid->focusSourceRow(0); });
    b.timed(
        "go to the top (Ctrl+Home, from the end)", 10,
        [&] { b.key(Qt::Key_Home, Qt::ControlModifier); },
        [&] { grid->focusSourceRow(monitor.adsRegs()->recordCount() - 1); });
    const QString door = QStringLiteral("vwRegsDoorName");
    QVariantList values;
    b.timed("filter popup's values (DoorName, distinct)", 5,
            [&] { values = grid->distinctValues(door); });
    const auto door1 =
        std::find_if(values.begin(), values.end(), [](const QVariant &v) { return !v.isNull(); });
    if (door1 == values.end())
        qFatal("no door names in the list");
    const QVariantList one{*door1};
    b.timed(
        "set a header filter (DoorName, one door)", 5,
        [&] {
            grid->setFilter(door, one);
            grid->displayedRowCount();
        },
        [&] { grid->clearFilter(door); });
    std::printf("  (%d of %d rows pass that filter)\n", grid->displayedRowCount(),
                monitor.adsRegs()->recordCount());
    b.timed(
        "clear the header filter", 5,
        [&] {
            grid->clearFilter(door);
            grid->displayedRowCount();
        },
        [&] { grid->setFilter(door, one); });
    return 0;
}
