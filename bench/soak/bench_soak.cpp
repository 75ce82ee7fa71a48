// The soak of the live intake, run by hand (see bench/README.md, "Soak (bench/soak)"): the program
// as an operator runs it, fed by tarnwick-testservice with malformed frames, cut and idle
// connections mixed in. Exit status 0 when every registration the listener takes was listed
// exactly once, nothing else was listed, and the memory stayed within its bound after the
// warm-up; 1 otherwise; 2 for bad arguments.
#include "app/TarnwickApplication.h"
#include "bench/live/OperatorWindow.h"
#include "bench/soak/SoakRun.h"
#include "platform/dataset/MemDataset.h"
#include "problems/ProblemLog.h"
#include "problems/ProblemsSetup.h"

#include <cstdio>

using namespace tarnwick;
using namespace tarnwick::bench;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TarnwickApplication app(argc, argv);
    QCommandLineParser parser;
    SoakOptions o;
    o.database = parseDemoCommandLine(
        parser, {{"frames", "frames the service sends", "1000000"},
                 {"malformed", "share of malformed frames", "0.1"},
                 {"cut-share", "share of connections closed before the fifth field", "0.02"},
                 {"idle", "connections held open without a byte", "8"},
                 {"senders", "parallel connections of the service", "4"},
                 {"seed", "the service's seed", "1"},
                 {"samples", "memory samples over the run", "20"},
                 {"growth", "allowed memory growth after the warm-up, percent", "5"}});
    o.service = testServiceProgram();
    auto value = [&](const char *name) { return parser.value(QString::fromLatin1(name)); };
    o.frames = value("frames").toLongLong();
    o.malformed = value("malformed").toDouble();
    o.cutShare = value("cut-share").toDouble();
    o.idle = value("idle").toInt();
    o.senders = value("senders").toInt();
    o.seed = value("seed").toULongLong();
    o.samples = value("samples").toInt();
    o.growthPercent = value("growth").toDouble();
    if (o.frames <= 0 || o.senders <= 0 || o.samples <= 0)
        parser.showHelp(2);

    OperatorWindow op(o.database, 300);
    if (!op.start())
        return 1;
    std::printf("demo database %s, port %d\n", qPrintable(o.database), op.port());
    std::fflush(stdout);
    const SoakResult r = runSoak(op.window(), op.port(), o);

    std::printf("%s", qPrintable(r.serviceSummary));
    std::printf(
        "listed %lld rows: %lld of %lld expected registrations, duplicates %lld, lost %lld, "
        "unexpected %lld, stray %lld\n",
        r.listed, r.unique, r.expected, r.duplicates, r.lost, r.unexpected, r.strayRows);
    std::printf("%.1f s, %.0f frames/s, %.0f listed rows/s; error boxes %d, live list rows %d\n",
                r.seconds, double(r.sent) / r.seconds, double(r.listed) / r.seconds, op.boxes(),
                op.window().liveList()->recordCount());
    std::printf("RSS base (warm-up) %ld KiB, highest after it %ld KiB (%+.1f %%, bound %.0f %%)\n",
                r.rssBase, r.rssHigh,
                r.rssBase > 0 ? 100.0 * double(r.rssHigh - r.rssBase) / double(r.rssBase) : 0.0,
                o.growthPercent);
    QStringList faults = r.faults(o);
    // A length that announces more than is sent puts the frame's "." into its terminal number:
    // each such registration is listed and its failure reported once, under "Problemi", never in
    // a box.
    const qint64 failing = r.kinds.value(QStringLiteral("long-length"));
    const qint64 problems = op.window().problems()->unreadableCount();
    if (op.boxes() != 0 || problems != failing)
        faults << QStringLiteral("%1 error boxes and %2 unreadable registrations listed for %3 "
                                 "frames with too long a length")
                      .arg(op.boxes())
                      .arg(problems)
                      .arg(failing);
    std::printf("Problemi: %lld unreadable registrations, %lld frames given up by the listener\n",
                problems, op.window().problems()->droppedCount());
    for (const QString &f : faults)
        std::printf("FAULT: %s\n", qPrintable(f));
    std::printf("verdict: %s\n", faults.isEmpty() ? "passed" : "FAILED");
    return faults.isEmpty() ? 0 : 1;
}
