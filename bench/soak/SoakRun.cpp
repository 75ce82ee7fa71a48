/*
 * Drives one soak of the live intake and judges its outcome. runSoak wraps the window's
 * registration processor so that, after the live monitor handles each registration, the newest row
 * of the live list is checked against the frame number the registration carries. It then starts
 * the test service, pumps the event loop while sampling resident memory, reads the service's list
 * of frame numbers the listener should take, waits for late frames, parses the service's output
 * and tallies each number seen against that list. faults turns the filled SoakResult into one line
 * per broken bound.
 */
#include "bench/soak/SoakRun.h"

#include "app/uTarnwick.h"
#include "bench/ProcessTools.h"
#include "monitor/LiveMonitor.h"
#include "platform/dataset/MemDataset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace tarnwick::bench {

namespace {

// Returns the first capture group of pattern in text as an integer, or -1 when the pattern does
// not match, so a missing service line leaves its field at -1.
qint64 capture(const QString &text, const char *pattern)
{
    const auto m = QRegularExpression(QString::fromLatin1(pattern)).match(text);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

} // namespace

QStringList SoakResult::faults(const SoakOptions &o) const
{
    QStringList f;
    if (serviceExit != 0)
        f << QStringLiteral("the service ended with status %1").arg(serviceExit);
    // A count left at -1 because its line was missing also lands here, since it differs from
    // frames or from 0.
    if (sent != o.frames || refused != 0 || failed != 0)
        f << QStringLiteral("the service sent %1 of %2 frames (refused %3, failed %4)")
                 .arg(sent)
                 .arg(o.frames)
                 .arg(refused)
                 .arg(failed);
    if (lost != 0)
        f << QStringLiteral("%1 registrations lost").arg(lost);
    if (duplicates != 0)
        f << QStringLiteral("%1 registrations listed more than once").arg(duplicates);
    if (unexpected != 0)
        f << QStringLiteral("%1 rows of frames the listener should have given up").arg(unexpected);
    if (strayRows != 0)
        f << QStringLiteral("%1 registrations processed without their row listed").arg(strayRows);
    if (!listening)
        f << QStringLiteral("the listener is no longer open");
    // With the default 5 %, a base of 200000 KiB allows samples up to 210000 KiB; a high of 210001
    // fails.
    if (rssBase <= 0)
        f << QStringLiteral("no memory sample after the warm-up");
    else if (double(rssHigh) > double(rssBase) * (1.0 + o.growthPercent / 100.0))
        f << QStringLiteral("memory grew from %1 to %2 KiB after the warm-up (bound %3 %)")
                 .arg(rssBase)
                 .arg(rssHigh)
                 .arg(o.growthPercent);
    // This check covers every sample, including those before the warm-up and the end sample,
    // against the memory measured before the first frame.
    if (o.startGrowthPercent > 0 && rssStart > 0) {
        long peak = rssStart;
        for (const auto &sample : rss)
            peak = std::max(peak, sample.second);
        if (double(peak) > double(rssStart) * (1.0 + o.startGrowthPercent / 100.0))
            f << QStringLiteral("memory grew from %1 KiB before the first frame to %2 KiB "
                                "(bound %3 %)")
                     .arg(rssStart)
                     .arg(peak)
                     .arg(o.startGrowthPercent);
    }
    return f;
}

SoakResult runSoak(TfTarnwick &window, int port, const SoakOptions &o)
{
    SoakResult result;
    QTemporaryDir dir;
    // The service is told to write the frame numbers the listener should take into this file; the
    // temporary directory removes it when runSoak returns.
    const QString idsFile = dir.filePath(QStringLiteral("taken.txt"));

    // How often each frame number reached the list (saturating), from the newest row's ComPort
    // after each registration: trimming to MaxListItems cannot hide a second appearance.
    std::vector<quint8> seen(size_t(o.frames) + 1, 0);
    // Indexed by frame number like seen, from 1 to frames, with slot 0 never used; a 1 marks a
    // number on the service's list.
    std::vector<char> expected(seen.size(), 0);
    // Rows listed between samples: 1000000 frames and 20 samples give 50000, and fewer frames than
    // samples still give 1.
    const qint64 every = std::max<qint64>(1, o.frames / std::max(1, o.samples));
    // With the defaults, the warm-up ends at 100000 listed rows.
    const qint64 warmUpRows = qint64(double(o.frames) * o.warmUpShare);
    MemDataset *list = window.liveList();
    LiveMonitor *monitor = window.liveMonitor();
    // The frame number the newest row carries. A registration whose processing failed is
    // committed with what it holds, which may stop before ComPort: then the row is this
    // registration's when its card, date and time are.
    auto newestNumber = [list](const TRegistration &r, bool failed) -> qint64 {
        const int newest = list->recordCount() - 1;
        if (newest < 0)
            return -1;
        const QVariant comPort = list->value(newest, QStringLiteral("ComPort"));
        if (!comPort.isNull())
            return comPort.toLongLong();
        const bool same = list->value(newest, QStringLiteral("MediaID")).toString() == r.mediaId &&
                          list->value(newest, QStringLiteral("Date")).toString() == r.regDate &&
                          list->value(newest, QStringLiteral("Time")).toString() == r.regTime;
        return failed && same ? r.comPort.toLongLong() : -1;
    };
    // The processor captures result, seen and newestNumber by reference; they are locals of
    // runSoak, which is why the plain processor is installed again before it returns.
    window.setRegistrationProcessor([&](const TRegistration &r) {
        struct Listed // also when processing throws: its row is committed first
        {
            SoakResult &result;
            std::vector<quint8> &seen;
            const decltype(newestNumber) &numberOf;
            const TRegistration &r;
            // Runs when the processor's scope ends, either after process returns or while its
            // exception unwinds; uncaught_exceptions tells the two apart, so a failed registration
            // may be matched by card, date and time. The exception still propagates afterwards.
            ~Listed()
            {
                const qint64 number = numberOf(r, std::uncaught_exceptions() > 0);
                // The newest row belongs to another registration, or no row matched: this is
                // counted as stray, not as listed.
                if (number != r.comPort.toLongLong()) {
                    ++result.strayRows;
                    return;
                }
                ++result.listed;
                // Numbers outside 1..frames are never used as an index into seen; once a count
                // reaches 255 it stops growing, and the row goes to unexpected instead.
                if (number > 0 && number < qint64(seen.size()) && seen[size_t(number)] < 255)
                    ++seen[size_t(number)];
                else
                    ++result.unexpected; // a number the service never sent
            }
        } listed{result, seen, newestNumber, r};
        monitor->process(r);
    });

    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    // --ids names the file that is read once the service has exited; the remaining options pass
    // the soak's settings through to the service.
    service.start(o.service, {QStringLiteral("--port"),
                              QString::number(port),
                              QStringLiteral("--quiet"),
                              QStringLiteral("--rate"),
                              QStringLiteral("0"),
                              QStringLiteral("--count"),
                              QString::number(o.frames),
                              QStringLiteral("--senders"),
                              QString::number(o.senders),
                              QStringLiteral("--db"),
                              o.database,
                              QStringLiteral("--no-store"),
                              QStringLiteral("--mix"),
                              QStringLiteral("heavy"),
                              QStringLiteral("--serial"),
                              QStringLiteral("--seed"),
                              QString::number(o.seed),
                              QStringLiteral("--malformed"),
                              QString::number(o.malformed),
                              QStringLiteral("--cut-share"),
                              QString::number(o.cutShare),
                              QStringLiteral("--idle"),
                              QString::number(o.idle),
                              QStringLiteral("--ids"),
                              idsFile});
    // Taken right after the service is launched and before waitForStarted; no events are pumped in
    // between, so no frame has been processed yet.
    result.rssStart = long(benchtools::memoryKiB().second);
    std::printf("rss before the first frame %ld\n", result.rssStart);
    service.waitForStarted();
    qint64 nextSample = every;
    auto sample = [&] {
        if (result.listed < nextSample)
            return;
        const long kib = long(benchtools::memoryKiB().second);
        result.rss.emplace_back(result.listed, kib);
        std::printf("rss %lld %ld\n", result.listed, kib);
        std::fflush(stdout);
        // The next threshold is the first multiple of every above listed, so a burst skips
        // thresholds: with every 50000 and listed 120000, the next sample waits for 150000.
        nextSample = (result.listed / every + 1) * every;
    };
    while (service.state() != QProcess::NotRunning) {
        // Frames are processed only while events are pumped; each pass runs for at most 5 ms
        // before the sample check.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        sample();
    }
    // Read a line at a time: a list held whole would stay in the heap and in the last sample.
    QFile ids(idsFile);
    if (ids.open(QIODevice::ReadOnly)) {
        // expected stays -1 when the file cannot be opened, and then the tail wait below does not
        // run; lines that are not numbers in 1..frames are not counted.
        result.expected = 0;
        char line[32];
        while (ids.readLine(line, sizeof line) > 0) {
            const qint64 n = std::strtoll(line, nullptr, 10);
            if (n > 0 && n < qint64(expected.size())) {
                expected[size_t(n)] = 1;
                ++result.expected;
            }
        }
    }

    // Frames still on their way: wait while the list keeps growing.
    QElapsedTimer quiet;
    quiet.start();
    // The wait ends when every expected registration is listed, or when tailSeconds pass without
    // the list growing; each new row restarts the quiet timer.
    for (qint64 before = result.listed;
         result.listed < result.expected && quiet.elapsed() < qint64(o.tailSeconds) * 1000;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        sample();
        if (result.listed != before) {
            before = result.listed;
            quiet.restart();
        }
    }
    result.seconds = double(timer.nsecsElapsed()) / 1e9;
    const long last = long(benchtools::memoryKiB().second);
    result.rss.emplace_back(result.listed, last);
    std::printf("rss %lld %ld (end)\n", result.listed, last);
    std::fflush(stdout);

    // The service's lines are read after the last sample: the matching's own memory (compiled
    // expressions) is the benchmark's, not the program's.
    result.serviceExit = service.exitStatus() == QProcess::NormalExit ? service.exitCode() : -1;
    const QString out = QString::fromLocal8Bit(service.readAllStandardOutput());
    for (const QString &line : out.split(u'\n')) {
        if (line.startsWith(QLatin1String("summary:")) || line.startsWith(QLatin1String("kinds:")))
            result.serviceSummary += line + u'\n';
    }
    result.sent = capture(out, "sent (\\d+) frames");
    result.refused = capture(out, "refused (\\d+)");
    result.failed = capture(out, "failed (\\d+)");
    const auto kinds = QRegularExpression(QStringLiteral("([a-z-]+) (\\d+)[,;]"));
    const qsizetype from = out.indexOf(QLatin1String("kinds: "));
    const qsizetype to = out.indexOf(QLatin1String("; idle"), from);
    if (from >= 0 && to > from) {
        // The slice runs from just after "kinds: " (7 characters) up to and including the ";" of
        // "; idle", so the last kind also ends in the [,;] the pattern needs: "kinds: x 5,
        // long-length 2; idle" gives "x 5, long-length 2;".
        for (auto it = kinds.globalMatch(out.mid(from + 7, to - from - 6)); it.hasNext();) {
            const auto m = it.next();
            result.kinds[m.captured(1)] = m.captured(2).toLongLong();
        }
    }
    result.idleOpened = capture(out, "idle connections (\\d+)");
    result.idleEnded = capture(out, "\\((\\d+) ended by the monitor");

    // Each appearance of a number outside the service's list adds to unexpected, on top of the
    // rows the processor already counted there; only an expected number seen at least once counts
    // as unique, once.
    for (size_t n = 1; n < seen.size(); ++n) {
        if (expected[n] && seen[n] == 0)
            ++result.lost;
        if (seen[n] > 0 && expected[n])
            ++result.unique;
        if (seen[n] > 1)
            result.duplicates += seen[n] - 1;
        if (seen[n] > 0 && !expected[n])
            result.unexpected += seen[n];
    }
    // The first sample at or past the warm-up becomes the base; only later samples feed rssHigh,
    // and when there are none the high equals the base.
    for (const auto &[rows, kib] : result.rss) {
        if (result.rssBase < 0 && rows >= warmUpRows)
            result.rssBase = kib;
        else if (result.rssBase > 0)
            result.rssHigh = std::max(result.rssHigh, kib);
    }
    if (result.rssBase > 0 && result.rssHigh < 0)
        result.rssHigh = result.rssBase;
    // The listener counts as still open when the window reports the same port the soak was given.
    result.listening = window.listenerPort() == port;
    window.setRegistrationProcessor([monitor](const TRegistration &r) { monitor->process(r); });
    return result;
}

} // namespace tarnwick::bench
