// The live monitor end to end, as an operator runs it: the main window shown (offscreen), its
// listener fed by tarnwick-testservice over 127.0.0.1, each registration looked up on a demo
// database and committed to the live list (MaxListItems 300). See bench/README.md, "Live monitor
// end to end".
#include "app/TarnwickApplication.h"
#include "bench/intake/MinimalServer.h"
#include "bench/live/OperatorWindow.h"
#include "monitor/LiveMonitor.h"
#include "platform/dataset/MemDataset.h"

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

// Starts the service with these arguments and runs the event loop until it has ended and every
// frame it sent has been counted (or 10 s after its end, for frames that never come).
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
    QElapsedTimer tail;
    tail.start();
    while (counted() - before < run.sent && tail.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.counted = counted() - before;
    return run;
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
        parser, {{"rate-frames", "frames of the sustained-rate comparison", "20000"},
                 {"senders", "parallel connections of the service in the rate comparison", "4"},
                 {"latency-frames", "frames at 500 a second for the latency", "10000"},
                 {"memory-frames", "frames of the memory run", "100000"}});
    const int rateFrames = parser.value(QStringLiteral("rate-frames")).toInt();
    const int senders = parser.value(QStringLiteral("senders")).toInt();
    const int latencyFrames = parser.value(QStringLiteral("latency-frames")).toInt();
    const int memoryFrames = parser.value(QStringLiteral("memory-frames")).toInt();
    const QString service = tarnwick::bench::testServiceProgram();

    OperatorWindow op(demo, 300);
    if (!op.start())
        return 1;
    TfTarnwick &window = op.window();
    const int port = op.port();

    // Every registration goes on to the monitor as before; counted once its row is committed
    // (a failing one commits its row too, then raises).
    qint64 processed = 0;
    std::vector<qint64> latencies;
    bool stamped = false;
    std::vector<std::pair<qint64, long>> rss;
    qint64 rssEvery = 0;
    LiveMonitor *monitor = window.liveMonitor();
    window.setRegistrationProcessor([&](const TRegistration &r) {
        struct Count
        {
            qint64 &n;
            ~Count() { ++n; }
        } count{processed};
        monitor->process(r);
        if (stamped) {
            bool ok = false;
            const qint64 sentAt = r.mediaId.toLongLong(&ok, 16);
            if (ok)
                latencies.push_back(nowMicros() - sentAt);
        }
        if (rssEvery > 0 && (processed + 1) % rssEvery == 0) {
            rss.emplace_back(processed + 1, rssKiB());
            // Shown as it is taken: a long run may be stopped before its end.
            std::fprintf(stderr, "rss %lld %ld\n", processed + 1, rss.back().second);
        }
    });
    auto counted = [&] { return processed; };

    std::printf("demo database %s, port %d, RSS at start %ld KiB\n", qPrintable(demo), port,
                rssKiB());

    // (a) Sustained rate: the intake's minimal server, then the program, same frames.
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
    std::printf("ratio program / minimal: %.2f (goal >= 0.5)\n", ours.rate() / base.rate());
    std::printf("live list rows %d, error boxes %d, sounds %d\n", window.liveList()->recordCount(),
                op.boxes(), op.sounds());
    std::fflush(stdout);

    // (b) Latency at 500 a second, the card field carrying the moment of sending.
    stamped = true;
    const Run paced = drive(service, port,
                            {QStringLiteral("--rate"), QStringLiteral("500"),
                             QStringLiteral("--count"), QString::number(latencyFrames),
                             QStringLiteral("--stamp"), QStringLiteral("--db"), demo},
                            counted);
    stamped = false;
    print("500/s, stamped", paced);
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        auto at = [&](double q) {
            return double(latencies[std::min(latencies.size() - 1,
                                             size_t(q * double(latencies.size())))]) /
                   1000.0;
        };
        std::printf("send to committed row, %zu frames: median %.2f ms, p90 %.2f ms, p99 %.2f ms, "
                    "max %.2f ms (goal p99 < 20 ms)\n",
                    latencies.size(), at(0.5), at(0.9), at(0.99), at(1.0));
        std::fflush(stdout);
    }

    // (c) Memory over a long run, sampled twenty times.
    if (memoryFrames > 0) {
        rssEvery = std::max(1, memoryFrames / 20);
        const qint64 first = processed;
        const Run longRun =
            drive(service, port,
                  {QStringLiteral("--rate"), QStringLiteral("0"), QStringLiteral("--count"),
                   QString::number(memoryFrames), QStringLiteral("--senders"),
                   QString::number(senders), QStringLiteral("--db"), demo, QStringLiteral("--mix"),
                   QStringLiteral("heavy"), QStringLiteral("--no-store")},
                  counted);
        print("memory run", longRun);
        long low = LONG_MAX, high = 0;
        for (const auto &[n, kib] : rss) {
            std::printf("  after %lld registrations: RSS %ld KiB\n", n - first, kib);
            // The first sample is the warm-up (caches and the list filling to 300 rows).
            if (&kib != &rss.front().second) {
                low = std::min(low, kib);
                high = std::max(high, kib);
            }
        }
        if (high > 0)
            std::printf("RSS after the first sample: %ld .. %ld KiB, spread %.1f %% (goal 5 %%)\n",
                        low, high, 100.0 * double(high - low) / double(low));
    }
    std::printf("live list rows %d (MaxListItems 300), error boxes %d\n",
                window.liveList()->recordCount(), op.boxes());
    return 0;
}
