// The registration lookup three ways on a demo database: the lookup statement with the card
// index, the statement without it (as at an installation that lacks it), and the in-memory
// lookup cache; with the cache's load time and memory, and every cached answer checked against
// the statement's. See bench/README.md, "Lookup cache".
#include "db/ADOConnectionMSSQL.h"
#include "db/LookupCache.h"
#include "platform/dataset/QueryDataset.h"
#include "resources/ResourcesInit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tarnwick;

namespace {

// Returns the resident set size in KiB from /proc/self/status. It returns -1 where that file
// cannot be opened or has no VmRSS line, and then the RSS growth printed after the cache load is
// not a measurement.
long rssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const auto m = QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+) kB"))
                       .match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toLong() : -1;
}

// These are the columns of the lookup result in order. SqlLookup copies them by index 0 to
// LookupRow::Count - 1, so this order must match the slots of LookupRow::values.
const QList<FieldDef> lookupFields = {
    {QStringLiteral("IDZaposlenog"), FieldType::Text, 50},
    {QStringLiteral("Prezime"), FieldType::Text, 50},
    {QStringLiteral("Ime"), FieldType::Text, 50},
    {QStringLiteral("IDLogickeAktivnosti"), FieldType::Text, 10},
    {QStringLiteral("OpisLogAkt"), FieldType::Text, 50},
    {QStringLiteral("OpisTerminala"), FieldType::Text, 30},
    {QStringLiteral("IDVrata"), FieldType::Text, 50},
    {QStringLiteral("NazivVrata"), FieldType::Text, 100},
    {QStringLiteral("EventName"), FieldType::Text, 100, true},
};

// The statement as the monitor runs it: prepared once, six parameters, first row read.
struct SqlLookup
{
    QueryDataset q{lookupFields};
    explicit SqlLookup(TADOConnectionMSSQL &conn)
    {
        q.setSql(sqlText(QStringLiteral("sqlite"), QStringLiteral("lookup")));
        // The lambda captures conn by reference, so the connection must outlive this SqlLookup.
        q.setConnection([&conn] { return conn.database(); });
    }
    LookupRow operator()(const LookupQuery &p)
    {
        q.setParameter(QStringLiteral("pMediaID"), p.mediaId);
        q.setParameter(QStringLiteral("pDateTime"), p.dateTime);
        q.setParameter(QStringLiteral("pIDHACT"), p.idHact);
        q.setParameter(QStringLiteral("pTermID"), p.termId);
        q.setParameter(QStringLiteral("pIDHACTHex"), p.idHactHex);
        q.setParameter(QStringLiteral("pRegType"), p.regType);
        q.open();
        LookupRow row;
        // Only the first row is read. An empty result leaves found false and the values at their
        // defaults, and the comparison with the cache sees exactly that.
        row.found = q.recordCount() > 0;
        if (row.found) {
            for (int c = 0; c < LookupRow::Count; ++c)
                row.values[size_t(c)] = q.value(0, c).toString();
        }
        // Closing after each read lets the next call open again with new parameters.
        q.close();
        return row;
    }
};

struct Timing
{
    double medianUs = 0, meanUs = 0, p99Us = 0;
};

// Times each call on its own and reports the mean, the median and the 99th percentile. With 200
// lookups the p99 index is size_t(198.0) = 198. The std::min keeps the index in range when the
// product rounds up to the size.
template <typename F> Timing time(const std::vector<LookupQuery> &params, F &&lookup)
{
    std::vector<double> us;
    us.reserve(params.size());
    for (const LookupQuery &p : params) {
        QElapsedTimer t;
        t.start();
        lookup(p);
        us.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    Timing r;
    for (double v : us)
        r.meanUs += v / double(us.size());
    std::sort(us.begin(), us.end());
    r.medianUs = us[us.size() / 2];
    r.p99Us = us[std::min(us.size() - 1, size_t(double(us.size()) * 0.99))];
    return r;
}

void print(const char *what, size_t n, const Timing &t)
{
    std::printf("%-44s %7zu lookups: median %9.1f us, mean %9.1f us, p99 %9.1f us\n", what, n,
                t.medianUs, t.meanUs, t.p99Us);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: bench_lookup_cache DEMO.db [LOOKUPS [LOOKUPS_WITHOUT_INDEX]]\n");
        return 2;
    }
    const QString demo = QString::fromLocal8Bit(argv[1]);
    const int count = argc > 2 ? std::atoi(argv[2]) : 20000;
    const int slowCount = argc > 3 ? std::atoi(argv[3]) : 200;

    TADOConnectionMSSQL conn;
    conn.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + demo);
    conn.open();

    // Registrations as a controller would send them: cards of the database (nine in ten) and
    // cards nobody holds, at the door assignments, now.
    QStringList cards;
    std::vector<std::pair<int, int>> doors;
    {
        QSqlQuery q(conn.database());
        q.exec(QStringLiteral("SELECT IDNo FROM MediaID"));
        while (q.next())
            cards << q.value(0).toString().trimmed().right(10).left(8);
        q.exec(QStringLiteral("SELECT DISTINCT IDTerminala, IDHACT FROM tblDoorsDet"));
        while (q.next())
            doors.emplace_back(q.value(0).toInt(), q.value(1).toInt());
    }
    // A fixed seed makes every run draw the same cards and doors, so figures from different runs
    // compare like for like.
    QRandomGenerator random(1);
    std::vector<LookupQuery> params;
    for (int i = 0; i < count; ++i) {
        const auto [term, code] = doors[random.bounded(int(doors.size()))];
        // An unknown card is "U" followed by seven zero-padded digits, so 42 becomes "U0000042".
        const QString card =
            random.bounded(10) == 0
                ? QStringLiteral("U%1").arg(random.bounded(10000000), 7, 10, QLatin1Char('0'))
                : cards[random.bounded(int(cards.size()))];
        // Every query carries the same timestamp. The hex form of the code is two uppercase
        // digits, so 10 becomes "0A" and 171 becomes "AB".
        params.push_back({card, QStringLiteral("2024-06-30 12:00:00"), code, term,
                          QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper(), 0});
    }
    std::printf("%s: %lld cards, %zu door assignments (terminal and code)\n", qPrintable(demo),
                qlonglong(cards.size()), doors.size());

    // The RSS before and after the load gives a rough memory figure next to the bytes the cache
    // counts itself.
    const long before = rssKiB();
    QElapsedTimer load;
    load.start();
    QSqlDatabase db = conn.database();
    const LookupCache cache = LookupCache::load(db, QStringLiteral("sqlite"));
    const double loadMs = double(load.nsecsElapsed()) / 1e6;
    const long after = rssKiB();
    // std::max(1, ...) keeps the bytes-per-card figure finite when no card is in force.
    std::printf("cache load %.0f ms: %d cards in force, %d holders, %.1f MB counted (%.1f bytes a "
                "card), RSS +%.1f MB\n",
                loadMs, cache.cards(), cache.holders(), double(cache.bytes()) / 1e6,
                double(cache.bytes()) / std::max(1, cache.cards()),
                double(after - before) / 1024.0);

    SqlLookup sql(conn);
    int differ = 0;
    // Each parameter set goes through both the statement and the cache. A mismatch is any pair of
    // rows for which LookupRow's == is false. This pass also runs the statement once over the same
    // parameters before it is timed.
    for (const LookupQuery &p : params) {
        if (!(sql(p) == cache.lookup(p)))
            ++differ;
    }
    std::printf("cache against the statement: %d of %zu lookups differ\n", differ, params.size());
    print("statement, with ixMediaIDMatch", params.size(), time(params, sql));
    print("cache", params.size(),
          time(params, [&](const LookupQuery &p) { return cache.lookup(p); }));

    // Without the index: a copy of the database, as an installation that lacks it.
    const QString copy = demo + QStringLiteral(".noindex");
    // QFile::copy does not overwrite an existing file, so a copy left by an earlier run is removed
    // first.
    QFile::remove(copy);
    {
        QSqlQuery q(conn.database());
        // A TRUNCATE checkpoint writes the WAL contents into the main file. Without it, recent
        // pages still held in the -wal file would be missing from the copy.
        q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    QFile::copy(demo, copy);
    TADOConnectionMSSQL plain;
    plain.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + copy);
    plain.open();
    {
        QSqlQuery q(plain.database());
        // The index is dropped only on the copy, so the demo database keeps it.
        q.exec(QStringLiteral("DROP INDEX ixMediaIDMatch"));
    }
    SqlLookup slow(plain);
    // Only the first slowCount queries are used, capped at the number generated.
    const std::vector<LookupQuery> few(params.begin(),
                                       params.begin() + std::min<size_t>(slowCount, params.size()));
    print("statement, without ixMediaIDMatch", few.size(), time(few, slow));
    QElapsedTimer reload;
    reload.start();
    QSqlDatabase plainDb = plain.database();
    // Loading the cache again from the copy shows whether the load time depends on the index.
    const LookupCache plainCache = LookupCache::load(plainDb, QStringLiteral("sqlite"));
    std::printf("cache load without the index %.0f ms\n", double(reload.nsecsElapsed()) / 1e6);
    print("cache, loaded without the index", params.size(),
          time(params, [&](const LookupQuery &p) { return plainCache.lookup(p); }));
    plain.close();
    // Removes the copy together with the -wal and -shm files SQLite keeps beside it.
    QFile::remove(copy);
    QFile::remove(copy + QStringLiteral("-wal"));
    QFile::remove(copy + QStringLiteral("-shm"));
    return 0;
}
