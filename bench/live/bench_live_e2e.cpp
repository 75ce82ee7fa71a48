// The live monitor end to end, as an operator runs it: the main window shown (offscreen), its
// listener fed over 127.0.0.1, each registration looked up on the lookup stage's worker on a demo
// database and committed to the live list (MaxListItems 300). See bench/README.md, "Live monitor
// end to end" and "Live end to end against a C anchor".
#include "app/TarnwickApplication.h"
#include "bench/intake/MinimalServer.h"
#include "bench/live/OperatorWindow.h"
#include "monitor/Alarm.h"
#include "monitor/EventReaction.h"
#include "monitor/LiveFeed.h"
#include "monitor/LiveMonitor.h"
#include "monitor/LookupStage.h"
#include "platform/dataset/MemDataset.h"
#include "platform/dataset/QueryDataset.h"
#include "reports/ReportCommands.h"
#include "reports/ReportView.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace tarnwick;
using tarnwick::bench::MinimalServer;
using tarnwick::bench::OperatorWindow;

namespace {

qint64 nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

long rssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const auto m = QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+) kB"))
                       .match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toLong() : -1;
}

struct Run
{
    qint64 sent = -1;
    qint64 refused = -1;
    qint64 counted = 0;
    double seconds = 0;
    double rate() const { return double(counted) / seconds; }
};

// Runs the event loop until the count reaches wanted, or nothing more is counted for 10 s: the
// listener may hold tens of thousands of frames read ahead when a sender is done.
void waitForTheRest(const std::function<qint64()> &counted, qint64 wanted)
{
    QElapsedTimer still;
    still.start();
    qint64 last = counted();
    while (counted() < wanted && still.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (counted() != last) {
            last = counted();
            still.restart();
        }
    }
}

// Starts the service with these arguments and runs the event loop until it has ended and every
// frame it sent has been counted (or until nothing more is counted for 10 s).
Run drive(const QString &service, int port, const QStringList &arguments,
          const std::function<qint64()> &counted)
{
    Run run;
    const qint64 before = counted();
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start(service, QStringList{QStringLiteral("--port"), QString::number(port),
                                 QStringLiteral("--quiet")} +
                         arguments);
    p.waitForStarted();
    while (p.state() != QProcess::NotRunning)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const auto m = QRegularExpression(QStringLiteral("sent (\\d+) frames.*refused (\\d+)"))
                       .match(QString::fromLocal8Bit(p.readAllStandardOutput()));
    if (m.hasMatch()) {
        run.sent = m.captured(1).toLongLong();
        run.refused = m.captured(2).toLongLong();
    }
    waitForTheRest(counted, before + run.sent);
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.counted = counted() - before;
    return run;
}

// The honest anchor: the C server (accept, resolve the peer's name, read, split, close; ten
// workers) fed by the C sender, timed from the sender's start to the server's last frame.
Run driveAnchorServer(int frames, int senders, const QString &demo)
{
    Run run;
    QProcess server;
    server.start(QStringLiteral(TARNWICK_ANCHOR_SERVER), {QString::number(frames)});
    if (!server.waitForStarted() || !server.waitForReadyRead(10000))
        return run;
    const int port = QString::fromLatin1(server.readLine()).section(u' ', 1).trimmed().toInt();
    QProcess sender;
    QElapsedTimer timer;
    timer.start();
    sender.start(QStringLiteral(TARNWICK_ANCHOR_SENDER),
                 {QString::number(port), QString::number(frames), QString::number(senders), demo});
    sender.waitForFinished(-1);
    const auto m = QRegularExpression(QStringLiteral("sent (\\d+) refused (\\d+)"))
                       .match(QString::fromLatin1(sender.readAllStandardOutput()));
    if (m.hasMatch()) {
        run.sent = m.captured(1).toLongLong();
        run.refused = m.captured(2).toLongLong();
    }
    // The server ends at its last frame; one that never comes leaves it waiting: 10 s more.
    server.waitForFinished(10000);
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    const auto done = QRegularExpression(QStringLiteral("frames (\\d+)"))
                          .match(QString::fromLatin1(server.readAllStandardOutput()));
    run.counted = done.hasMatch() ? done.captured(1).toLongLong() : 0;
    if (server.state() != QProcess::NotRunning) {
        server.kill();
        server.waitForFinished();
    }
    return run;
}

// The same C sender against the program's listener, until every frame it sent is counted.
Run driveAnchorSender(int port, int frames, int senders, const QString &demo,
                      const std::function<qint64()> &counted)
{
    Run run;
    const qint64 before = counted();
    QProcess sender;
    QElapsedTimer timer;
    timer.start();
    sender.start(QStringLiteral(TARNWICK_ANCHOR_SENDER),
                 {QString::number(port), QString::number(frames), QString::number(senders), demo});
    sender.waitForStarted();
    while (sender.state() != QProcess::NotRunning)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const auto m = QRegularExpression(QStringLiteral("sent (\\d+) refused (\\d+)"))
                       .match(QString::fromLatin1(sender.readAllStandardOutput()));
    if (m.hasMatch()) {
        run.sent = m.captured(1).toLongLong();
        run.refused = m.captured(2).toLongLong();
    }
    waitForTheRest(counted, before + run.sent);
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.counted = counted() - before;
    return run;
}

// The moment of sending that a stamped frame carries in its card field, or -1.
qint64 stampOf(const TRegistration &r)
{
    bool ok = false;
    const qint64 sentAt = r.mediaId.toLongLong(&ok, 16);
    return ok ? sentAt : -1;
}

// Every alarm the window raises, timed from the stamp of its frame.
class TimedAlarms : public AlarmSink
{
public:
    void raiseAlarm(const Alarm &alarm) override
    {
        bool ok = false;
        const qint64 sentAt = alarm.mediaId.toLongLong(&ok, 16);
        if (on && ok)
            latencies.push_back(nowMicros() - sentAt);
    }
    bool on = false;
    std::vector<qint64> latencies;
};

void printPercentiles(const char *what, std::vector<qint64> values, const char *goal)
{
    std::sort(values.begin(), values.end());
    if (values.empty())
        return;
    auto at = [&](double q) {
        return double(values[std::min(values.size() - 1, size_t(q * double(values.size())))]) /
               1000.0;
    };
    std::printf("%s, %zu frames: median %.2f ms, p90 %.2f ms, p99 %.2f ms, max %.2f ms (%s)\n",
                what, values.size(), at(0.5), at(0.9), at(0.99), at(1.0), goal);
    std::fflush(stdout);
}

void print(const char *what, const Run &r)
{
    std::printf("%-40s %8lld sent %8lld counted %7.2f s %8.0f /s refused %lld %s\n", what, r.sent,
                r.counted, r.seconds, r.rate(), r.refused,
                r.counted == r.sent ? "(nothing lost)" : "(MISMATCH)");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TarnwickApplication app(argc, argv);
    QCommandLineParser parser;
    const QString demo = tarnwick::bench::parseDemoCommandLine(
        parser,
        {{"rate-frames", "frames of the comparison with the old minimal server (0: none)", "0"},
         {"senders", "parallel connections of the service in that comparison", "4"},
         {"latency-frames", "frames at 500 a second for the latency", "10000"},
         {"with-report", "1: the report over the whole database runs meanwhile", "1"},
         {"alarms", "1: each stamped frame raises the unknown-person alarm", "1"},
         {"memory-frames", "frames of the memory run", "100000"},
         {"anchor-frames", "frames of the comparison with the C anchor (0: none)", "20000"},
         {"anchor-rounds", "rounds of that comparison, anchor and program in turn", "3"}});
    const int rateFrames = parser.value(QStringLiteral("rate-frames")).toInt();
    const int senders = parser.value(QStringLiteral("senders")).toInt();
    const int latencyFrames = parser.value(QStringLiteral("latency-frames")).toInt();
    const bool withReport = parser.value(QStringLiteral("with-report")).toInt() != 0;
    const bool withAlarms = parser.value(QStringLiteral("alarms")).toInt() != 0;
    const int memoryFrames = parser.value(QStringLiteral("memory-frames")).toInt();
    const int anchorFrames = parser.value(QStringLiteral("anchor-frames")).toInt();
    const int anchorRounds = parser.value(QStringLiteral("anchor-rounds")).toInt();
    const QString service = tarnwick::bench::testServiceProgram();

    OperatorWindow op(demo, 300);
    if (!op.start())
        return 1;
    TfTarnwick &window = op.window();
    const int port = op.port();

    // The lookups answer from memory once the cards and doors are loaded on their worker.
    QElapsedTimer loading;
    loading.start();
    auto *lookup = window.findChild<LookupStage *>(QStringLiteral("liveLookup"));
    while (lookup && !lookup->cacheLoaded() && loading.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::printf("demo database %s, port %d, RSS %ld KiB; cards and doors in memory after %.1f s\n",
                qPrintable(demo), port, rssKiB(), double(loading.elapsed()) / 1000.0);

    // A registration counts once its row is committed, through the lookup stage as the window
    // wires it.
    qint64 processed = 0;
    std::vector<qint64> latencies;
    bool stamped = false;
    std::vector<std::pair<qint64, long>> rss;
    qint64 rssEvery = 0;
    QObject::connect(window.liveMonitor(), &LiveMonitor::eventListed, &window,
                     [&](const LiveEvent &e) {
                         ++processed;
                         if (stamped) {
                             if (const qint64 sentAt = stampOf(e.registration); sentAt > 0)
                                 latencies.push_back(nowMicros() - sentAt);
                         }
                         if (rssEvery > 0 && processed % rssEvery == 0) {
                             rss.emplace_back(processed, rssKiB());
                             // Shown as it is taken: a long run may be stopped before its end.
                             std::fprintf(stderr, "rss %lld %ld\n", processed, rss.back().second);
                         }
                     });
    // Where the time goes: taken from the ring (after the network, the listener and the event
    // queue), answered by the lookup worker, listed.
    std::vector<qint64> toTaken, toAnswered;
    auto *feed = window.findChild<LiveFeed *>();
    window.setRegistrationProcessor([&, feed](const TRegistration &r) {
        if (stamped) {
            if (const qint64 sentAt = stampOf(r); sentAt > 0)
                toTaken.push_back(nowMicros() - sentAt);
        }
        feed->submit(r);
    });
    QObject::connect(lookup, &LookupStage::lookedUp, &window, [&](const LiveEvent &e) {
        if (stamped) {
            if (const qint64 sentAt = stampOf(e.registration); sentAt > 0)
                toAnswered.push_back(nowMicros() - sentAt);
        }
    });
    TimedAlarms alarms;
    window.alarmSinks().addSink(&alarms);
    auto counted = [&] { return processed; };

    // (a) Sustained rate against the honest anchor: the C server and the program in turn, fed
    // by the same C sender (one connection per frame, a tenth unknown cards).
    for (int round = 1; anchorFrames > 0 && round <= anchorRounds; ++round) {
        const Run anchor = driveAnchorServer(anchorFrames, 10, demo);
        print("C anchor server (10 workers)", anchor);
        const Run program = driveAnchorSender(port, anchorFrames, 10, demo, counted);
        print("main window, committed rows", program);
        std::printf("round %d: ratio program / anchor %.2f (goal >= 0.8)\n", round,
                    program.rate() / anchor.rate());
        std::fflush(stdout);
    }

    // The old comparison with the intake's minimal server, same frames, when asked for.
    if (rateFrames > 0) {
        const QStringList mix{QStringLiteral("--rate"),    QStringLiteral("0"),
                              QStringLiteral("--count"),   QString::number(rateFrames),
                              QStringLiteral("--senders"), QString::number(senders),
                              QStringLiteral("--db"),      demo,
                              QStringLiteral("--mix"),     QStringLiteral("heavy"),
                              QStringLiteral("--no-store")};
        Run base;
        {
            MinimalServer minimal;
            base = drive(service, minimal.port, mix, [&] { return minimal.count.load(); });
        }
        print("minimal accept-read-close server", base);
        const Run ours = drive(service, port, mix, counted);
        print("main window, committed rows", ours);
        std::printf("ratio program / minimal: %.2f\n", ours.rate() / base.rate());
    }
    std::printf("live list rows %d, error boxes %d, sounds %d\n", window.liveList()->recordCount(),
                op.boxes(), op.sounds());
    std::fflush(stdout);

    // (b) Latency at 500 a second, the card field carrying the moment of sending; the stamped
    // cards belong to nobody, so each raises the unknown-person alarm (switched on here), shown
    // by the alert window. Meanwhile the report over the whole database runs, again and again.
    int reports = 0;
    int reportsDone = 0;
    QMetaObject::Connection again;
    // The test service sends for ever when asked for no count.
    if (latencyFrames > 0 && withReport) {
        ReportCommands *commands = window.reportCommands();
        commands->rangeToPickers(
            {QDate(2000, 1, 1), QDate(2099, 12, 31), QTime(0, 0), QTime(23, 59)});
        again = QObject::connect(window.report(), &ReportView::runFinished, &window,
                                 [&, commands](bool ok, const QString &error) {
                                     if (!ok)
                                         std::printf("report: %s\n", qPrintable(error));
                                     ++reportsDone;
                                     ++reports;
                                     commands->btnRepClick();
                                 });
        ++reports;
        commands->btnRepClick();
    }
    window.storForm()->writeValue(storedvalues::alertSwitchValue(QStringLiteral("Unknown")),
                                  withAlarms);
    stamped = true;
    alarms.on = true;
    const Run paced = latencyFrames <= 0
                          ? Run()
                          : drive(service, port,
                                  {QStringLiteral("--rate"), QStringLiteral("500"),
                                   QStringLiteral("--count"), QString::number(latencyFrames),
                                   QStringLiteral("--stamp"), QStringLiteral("--db"), demo},
                                  counted);
    stamped = false;
    alarms.on = false;
    window.storForm()->writeValue(storedvalues::alertSwitchValue(QStringLiteral("Unknown")), false);
    QObject::disconnect(again);
    if (window.report()->isRunning())
        window.reportCommands()->cancelReport();
    if (latencyFrames > 0)
        print("500/s, stamped", paced);
    if (withReport)
        std::printf("reports over the whole database meanwhile: %d started, %d finished\n", reports,
                    reportsDone);
    printPercentiles("send to taken from the ring", toTaken, "part");
    printPercentiles("send to answered by the lookup worker", toAnswered, "part");
    printPercentiles("send to listed row", latencies, "goal p99 < 20 ms");
    printPercentiles("send to alarm raised in the alert window", alarms.latencies, "goal < 1 s");

    // (c) Memory over a long run, sampled twenty times.
    if (memoryFrames > 0) {
        rss.clear();
        rssEvery = std::max(1, memoryFrames / 20);
        const qint64 first = processed;
        const Run longRun = driveAnchorSender(port, memoryFrames, 10, demo, counted);
        print("memory run (C sender)", longRun);
        long low = LONG_MAX, high = 0;
        for (const auto &[n, kib] : rss) {
            std::printf("  after %lld registrations: RSS %ld KiB\n", n - first, kib);
            // The first sample is the warm-up (the list filling to 300 rows).
            if (&kib != &rss.front().second) {
                low = std::min(low, kib);
                high = std::max(high, kib);
            }
        }
        if (high > 0)
            std::printf("RSS after the first sample: %ld .. %ld KiB, spread %.1f %% (goal 5 %%)\n",
                        low, high, 100.0 * double(high - low) / double(low));
    }
    window.alarmSinks().removeSink(&alarms);
    std::printf("live list rows %d (MaxListItems 300), error boxes %d\n",
                window.liveList()->recordCount(), op.boxes());
    return 0;
}
