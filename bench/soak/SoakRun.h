#pragma once

// A soak of the live intake: the test service sends a fixed number of frames to a shown main
// window, a share of them malformed, some connections cut before the fifth field, some held open
// without a byte; every registration that reaches the live list is counted by the number its
// frame carries, and the resident memory is sampled. See bench/README.md, "Soak (bench/soak)".

#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace tarnwick {
class TfTarnwick;
}

namespace tarnwick::bench {

struct SoakOptions
{
    QString service; // tarnwick-testservice
    QString database;
    qint64 frames = 1000000;
    double malformed = 0.1;
    double cutShare = 0.02;
    int idle = 8;
    int senders = 4;
    quint64 seed = 1;
    int samples = 20;           // RSS samples over the run
    double warmUpShare = 0.1;   // the first sample at or after this share of frames is the base
    double growthPercent = 5.0; // later samples may exceed the base by this much
    // When above 0, no sample may exceed the memory before the first frame by more than this:
    // a short run catches growth that ends before its warm-up sample.
    double startGrowthPercent = 0;
    int tailSeconds = 30; // wait this long without progress for frames still on their way
};

struct SoakResult
{
    int serviceExit = -1;
    QString serviceSummary; // the service's "summary:" and "kinds:" lines
    qint64 sent = -1, refused = -1, failed = -1;
    QMap<QString, qint64> kinds; // frames sent per kind, as the service names them
    qint64 idleOpened = -1, idleEnded = -1;
    qint64 expected = -1; // frames sent that the listener takes (the service's list)
    qint64 listed = 0;    // rows appended to the live list
    qint64 unique = 0;    // expected frames listed at least once
    qint64 duplicates = 0;
    qint64 lost = 0;       // expected, never listed
    qint64 unexpected = 0; // listed without being expected
    qint64 strayRows = 0;  // processed, but the newest row of the list is another one
    double seconds = 0;
    std::vector<std::pair<qint64, long>> rss; // (rows listed, VmRSS KiB)
    long rssStart = -1;                       // before the first frame
    long rssBase = -1, rssHigh = -1;
    bool listening = false; // the listener still open on its port at the end

    // Why the soak failed, one line each; empty when it passed.
    QStringList faults(const SoakOptions &o) const;
};

// Runs the soak against the window, which must be shown and listening on port. Processing goes
// to the window's live monitor as usual. Each RSS sample is also written to stdout as it is
// taken ("rss ROWS KiB"), so that a long run stopped early still tells its memory.
SoakResult runSoak(TfTarnwick &window, int port, const SoakOptions &o);

} // namespace tarnwick::bench
