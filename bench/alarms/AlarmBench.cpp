// The alarm console over a journal of many open alarms (and months of handled ones): how long the
// panel takes to open (load, list, the window shown until the list has painted), what a paint of
// the list costs, and what the poll of the other workstations' changes costs, with and without a
// change; and what one alarm raised here costs (journal, the changed row read back, the list
// updated) while all those alarms are open. The anchor of the opening is the journal's load
// alone (the rows read and turned into values, no model, no window).
//
// bench_alarms [--alarms N] [--handled N] [--work DIR] [--workstation NAME]

#include "alarms/AlarmConsoleSetup.h"
#include "alarms/AlarmJournal.h"
#include "alarms/AlarmQueue.h"
#include "alarms/AlarmSettings.h"
#include "alarms/AlarmSound.h"
#include "alarms/AlarmTableModel.h"
#include "bench/ProcessTools.h"
#include "bench/alarms/JournalFill.h"
#include "monitor/Styles.h"
#include "platform/sound/WavePlayer.h"
#include "platform/store/RegistryStore.h"
#include "resources/ResourcesInit.h"
#include "settings/FormStorage.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMainWindow>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace tarnwick;

namespace {

// The calling thread's processor time: a paint's own cost, without the time other processes of
// a loaded machine took the processor away.
qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

struct Spread
{
    double median, p99, max;
};

Spread spread(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return ms(v[std::min(v.size() - 1, size_t(q * double(v.size())))]); };
    return {at(0.5), at(0.99), ms(v.back())};
}

// Whether the queue still has pages of the journal to read. The same source also builds against
// the console before it read the journal in pages (all of it inside openDatabase()), so that the
// figures before and after can be measured in one sitting.
template <typename Queue> bool stillLoading(const Queue &queue)
{
    if constexpr (requires { queue.loading(); })
        return queue.loading();
    else
        return false;
}

// Notes when the watched widget has painted.
class PaintWatch : public QObject
{
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

} // namespace

namespace {
class SilentPlayer : public WavePlayer
{
public:
    void play(const QString &) override {}
};
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("alarms"), QStringLiteral("open alarms"), QStringLiteral("N"),
                      QStringLiteral("100000")});
    parser.addOption({QStringLiteral("handled"),
                      QStringLiteral("handled alarms of the last 90 days, older than the shift"),
                      QStringLiteral("N"), QStringLiteral("100000")});
    parser.addOption({QStringLiteral("work"), QStringLiteral("folder"), QStringLiteral("DIR")});
    // WS-0 makes a third of the alarms this workstation's own, whose sounds repeat here.
    parser.addOption({QStringLiteral("workstation"), QStringLiteral("this workstation's name"),
                      QStringLiteral("NAME"), QStringLiteral("WS-BENCH")});
    parser.process(app);
    const int count = parser.value(QStringLiteral("alarms")).toInt();
    const int handled = parser.value(QStringLiteral("handled")).toInt();
    const QString workstation = parser.value(QStringLiteral("workstation"));
    SilentPlayer player;
    QTemporaryDir scratch;
    const QString work = parser.isSet(QStringLiteral("work")) ? parser.value(QStringLiteral("work"))
                                                              : scratch.path();
    QDir().mkpath(work);
    const QString file = work + QStringLiteral("/alarms-bench.db");
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
    QElapsedTimer t;
    t.start();
    bench::fillJournal(file, count, handled);
    std::printf("journal of %d open and %d handled alarms written in %.1f s\n", count, handled,
                t.nsecsElapsed() / 1e9);
    const QString cs = QStringLiteral("Provider=SQLite;Data Source=") + file;

    // Anchor: the rows read alone.
    std::vector<qint64> anchor;
    for (int i = 0; i < 3; ++i) {
        AlarmJournal j;
        j.open(cs);
        t.restart();
        const QList<Alarm> rows = j.load(QDateTime::currentDateTime().addSecs(-12 * 3600));
        anchor.push_back(t.nsecsElapsed());
        if (rows.size() != count)
            qFatal("loaded %lld rows", qlonglong(rows.size()));
    }

    RegistryStore store(work + QStringLiteral("/Tarnwick.reg"));
    FormStorage settings(&store, QStringLiteral("fTarnwick\\"), nullptr);
    Styles styles;
    std::vector<qint64> opening;
    std::vector<qint64> loaded;
    std::vector<qint64> stalls;
    std::vector<qint64> paints;
    std::vector<qint64> paintCpu; // the window thread's processor time of each paint
    std::vector<qint64> scrolls;
    std::vector<qint64> idlePolls;
    std::vector<qint64> counterReads;
    std::vector<qint64> changePolls;
    std::vector<qint64> raises;
    std::vector<qint64> soundRounds;
    // Resident memory before the console and with the whole queue listed (the first round's
    // console, before the further alarms it raises).
    const qint64 rssBefore = benchtools::memoryKiB().second;
    qint64 rssLoaded = 0;
    for (int round = 0; round < 3; ++round) {
        QMainWindow window;
        window.resize(1280, 800);
        t.restart();
        AlarmConsoleContext context;
        context.window = &window;
        context.storForm = &settings;
        context.styles = &styles;
        context.localJournalFile = work + QStringLiteral("/local-%1.db").arg(round);
        context.identity = {QStringLiteral("Bench"), QStringLiteral("bench"), workstation};
        context.player = &player;
        auto *console = new AlarmConsole(context);
        console->queue()->openDatabase(cs);
        QTableView *list = console->panel()->list();
        PaintWatch watch;
        list->viewport()->installEventFilter(&watch);
        window.show();
        console->panel()->showAndFocus();
        // Until the window system has had the list painted.
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        opening.push_back(t.nsecsElapsed());
        list->viewport()->removeEventFilter(&watch);
        // The rest of the journal comes in while the window goes on: how late a timer that
        // should run at every pass of the event loop ran at worst.
        QElapsedTimer sinceTick;
        sinceTick.start();
        qint64 stall = 0;
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            stall = std::max(stall, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        tick.start();
        sinceTick.restart();
        while (stillLoading(*console->queue()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        tick.stop();
        loaded.push_back(t.nsecsElapsed());
        stalls.push_back(stall);
        std::printf("round %d: panel opened in %.0f ms, whole queue in %.0f ms, longest wait of "
                    "the event loop meanwhile %.1f ms\n",
                    round, ms(opening.back()), ms(loaded.back()), ms(stall));
        std::fflush(stdout);
        // Later rounds also see the alarms the first one raised.
        if (console->panel()->model()->rowCount() < count)
            qFatal("panel rows %d", console->panel()->model()->rowCount());
        if (round > 0)
            continue;
        rssLoaded = benchtools::memoryKiB().second;

        // A paint of the visible rows (grab() has the list paint them into a picture), then a
        // page down and its paint.
        std::printf("list %d x %d pixels, %d rows visible\n", list->viewport()->width(),
                    list->viewport()->height(),
                    list->rowAt(list->viewport()->height() - 1) - list->rowAt(0) + 1);
        for (int i = 0; i < 50; ++i) {
            const qint64 cpu = threadCpuNs();
            t.restart();
            const QPixmap picture = list->viewport()->grab();
            paints.push_back(t.nsecsElapsed());
            paintCpu.push_back(threadCpuNs() - cpu);
            if (picture.isNull())
                qFatal("nothing painted");
        }
        for (int i = 0; i < 50; ++i) {
            t.restart();
            QTest::keyClick(list, Qt::Key_PageDown);
            const QPixmap picture = list->viewport()->grab();
            scrolls.push_back(t.nsecsElapsed());
        }
        for (int i = 0; i < 500; ++i) {
            t.restart();
            console->queue()->poll();
            idlePolls.push_back(t.nsecsElapsed());
        }
        // The every-10-s round that finds the alarm whose sound repeats: a walk of the queue.
        for (int i = 0; i < 20; ++i) {
            t.restart();
            console->sound()->repeatRound();
            soundRounds.push_back(t.nsecsElapsed());
        }
        AlarmJournal &journal = console->queue()->databaseJournal();
        for (int i = 0; i < 500; ++i) {
            t.restart();
            journal.changeCounter();
            counterReads.push_back(t.nsecsElapsed());
        }
        // Another workstation acknowledges one alarm before each poll.
        AlarmJournal other;
        other.open(cs);
        const QList<Alarm> rows = other.load(QDateTime::currentDateTime());
        int acked = 0;
        for (const Alarm &a : rows) {
            if (a.state != AlarmState::New)
                continue;
            other.acknowledge(a.id, QStringLiteral("Other"), QString(),
                              QDateTime::currentDateTime());
            t.restart();
            console->queue()->poll();
            changePolls.push_back(t.nsecsElapsed());
            if (++acked == 50)
                break;
        }
        // Alarms raised here: journal, the changed row read back, the list rebuilt.
        for (int i = 0; i < 200; ++i) {
            Alarm a;
            a.eventClass = QStringLiteral("ForcedEntry");
            a.eventCode = 150;
            a.termId = 1'000'000 + i;
            a.eventDateTime = QDateTime::currentDateTime();
            t.restart();
            console->queue()->raiseAlarm(a);
            raises.push_back(t.nsecsElapsed());
        }
    }
    const Spread a = spread(anchor), o = spread(opening), l = spread(loaded), st = spread(stalls),
                 p = spread(paints), pc = spread(paintCpu), sc = spread(scrolls),
                 ip = spread(idlePolls), cr = spread(counterReads), cp = spread(changePolls),
                 r = spread(raises), sr = spread(soundRounds);
    std::printf("anchor, journal load alone: median %.0f ms\n", a.median);
    std::printf(
        "panel opens (load, list, window shown until the list has painted): median %.0f ms, "
        "max %.0f ms (%.2fx the anchor)\n",
        o.median, o.max, o.median / a.median);
    std::printf("whole queue in the list: median %.0f ms, max %.0f ms (%.2fx the anchor); longest "
                "wait of the event loop meanwhile: median %.1f ms, max %.1f ms\n",
                l.median, l.max, l.median / a.median, st.median, st.max);
    std::printf("paint of the list: median %.2f ms, p99 %.2f ms, max %.2f ms; processor time of "
                "the thread: median %.2f ms, max %.2f ms\n",
                p.median, p.p99, p.max, pc.median, pc.max);
    std::printf("page down and paint: median %.2f ms, p99 %.2f ms, max %.2f ms\n", sc.median,
                sc.p99, sc.max);
    std::printf("poll, nothing changed: median %.3f ms, p99 %.3f ms; counter read alone: median "
                "%.3f ms\n",
                ip.median, ip.p99, cr.median);
    std::printf("poll after another workstation's acknowledgement (row read, list updated): "
                "median %.1f ms, p99 %.1f ms\n",
                cp.median, cp.p99);
    std::printf("alarm raised here (journal, row read back, list updated): median %.1f ms, p99 "
                "%.1f ms, max %.1f ms\n",
                r.median, r.p99, r.max);
    std::printf("sound repeat round (a walk of the queue): median %.1f ms, max %.1f ms\n",
                sr.median, sr.max);
    std::printf("resident memory: %lld KiB before the console, %lld KiB with the whole queue "
                "listed (%.0f bytes an open alarm)\n",
                qlonglong(rssBefore), qlonglong(rssLoaded),
                count ? double(rssLoaded - rssBefore) * 1024.0 / count : 0.0);
    return 0;
}
