// One registration through the live monitor on a demo database: decoding, the lookup qryReg,
// classification and the committed, trimmed row of adsRegs (with its hidden grid attached, as in
// the main window). The registrations are the database's own stored ones turned back into
// frames, so the mix of known cards, unknown cards and controller events is the demo's. Run once
// as the database is, and once on a copy without the card-match index ixMediaIDMatch.
//
// bench_live_monitor DEMO.db [--count N] [--work DIR]

#include "bench/monitor/DemoFrames.h"
#include "db/ADOConnectionMSSQL.h"
#include "intake/TRegistration.h"
#include "monitor/EventReaction.h"
#include "monitor/LiveMonitor.h"
#include "monitor/Styles.h"
#include "platform/core/Trace.h"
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
#include <QFile>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace tarnwick;

namespace {

class SilentPlayer : public WavePlayer
{
public:
    void play(const QString &) override { ++count; }
    int count = 0;
};

class CountingAlert : public AlarmSink
{
public:
    void raiseAlarm(const Alarm &) override { ++count; }
    int count = 0;
};

struct Figures
{
    double meanUs, medianUs, p99Us, cpuUs;
    int rows;
};

// CPU time of this thread: with other work on the two cores, wall-clock figures wander, the CPU
// spent per registration much less.
double threadCpuUs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

Figures run(const QString &dbPath, const QList<TRegistration> &frames, const QString &scratch)
{
    RegistryStore store(scratch + QStringLiteral("/Tarnwick.reg"));
    FormStorage settings(&store, QStringLiteral("fTarnwick\\"), nullptr);
    storedvalues::declare(settings);
    settings.writeValue(storedvalues::MaxListItems, 300);
    Styles styles;
    SilentPlayer player;
    CountingAlert alert;
    TADOConnectionMSSQL conn;
    conn.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + dbPath);
    conn.open();
    LiveMonitor monitor(settings, styles, player, alert, [&] { return &conn; });
    DataGrid grid; // hidden, as gridRegs behind the report
    if (qEnvironmentVariableIsEmpty("BENCH_NO_GRID"))
        monitor.attachView(&grid);

    // Warm-up: the statement prepared, the pages of the indexes read once.
    for (int i = 0; i < std::min<qsizetype>(200, frames.size()); ++i)
        monitor.process(frames[i]);

    std::vector<double> us;
    us.reserve(size_t(frames.size()));
    QElapsedTimer total;
    total.start();
    const double cpuStart = threadCpuUs();
    for (const TRegistration &r : frames) {
        QElapsedTimer t;
        t.start();
        monitor.process(r);
        us.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    const double mean = double(total.nsecsElapsed()) / 1000.0 / double(frames.size());
    const double cpu = (threadCpuUs() - cpuStart) / double(frames.size());
    std::sort(us.begin(), us.end());
    return {mean, us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)], cpu,
            monitor.adsRegs()->recordCount()};
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.trace=false"));
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("DEMO.db"), QStringLiteral("demo database"));
    QCommandLineOption countOption(QStringLiteral("count"), QStringLiteral("registrations"),
                                   QStringLiteral("N"), QStringLiteral("20000"));
    QCommandLineOption workOption(QStringLiteral("work"), QStringLiteral("scratch folder"),
                                  QStringLiteral("DIR"));
    parser.addOptions({countOption, workOption});
    parser.addHelpOption();
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(1);
    const QString source = parser.positionalArguments().first();
    QTemporaryDir tmp(parser.isSet(workOption)
                          ? parser.value(workOption) + QStringLiteral("/lm-XXXXXX")
                          : QString());
    const QList<TRegistration> frames =
        bench::framesFrom(source, parser.value(countOption).toInt());

    // The copy without the card-match index.
    const QString noIndex = tmp.filePath(QStringLiteral("no-card-index.db"));
    QFile::copy(source, noIndex);
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("drop"));
        db.setDatabaseName(noIndex);
        db.open();
        QSqlQuery(db).exec(QStringLiteral("DROP INDEX ixMediaIDMatch"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("drop"));

    QSqlDatabase probe =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
    probe.setDatabaseName(source);
    probe.open();
    QSqlQuery cards(QStringLiteral("SELECT count(*) FROM MediaID"), probe);
    cards.next();
    std::printf("%s: %lld cards; %lld registrations processed per run, MaxListItems 300\n",
                qPrintable(source), cards.value(0).toLongLong(), qlonglong(frames.size()));
    cards = QSqlQuery();
    probe.close();
    probe = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));

    const QList<TRegistration> fewer = frames.mid(0, std::min<qsizetype>(frames.size(), 500));
    for (const auto &[label, path, list] : {std::tuple{"with ixMediaIDMatch", source, frames},
                                            std::tuple{"without ixMediaIDMatch", noIndex, fewer}}) {
        const Figures f = run(path, list, tmp.path());
        std::printf("%-24s CPU %9.1f us   wall: mean %9.1f us, median %9.1f us, p99 %9.1f us   "
                    "(%lld registrations, %d rows listed)\n",
                    label, f.cpuUs, f.meanUs, f.medianUs, f.p99Us, qlonglong(list.size()), f.rows);
    }
    return 0;
}
