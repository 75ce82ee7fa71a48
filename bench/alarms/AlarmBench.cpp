// The alarm console over a journal of many open alarms: how long the panel takes to open (load,
// sort, first paint), to paint again, and what the poll of the other workstations' changes
// costs, with and without a change; and what one alarm raised here costs (journal, reload of the
// changed rows, the list rebuilt) while all those alarms are open. The anchor of the opening is
// the journal's load alone (the rows read and turned into values, no model, no window).
//
// bench_alarms [--alarms N] [--work DIR]

#include "alarms/AlarmConsoleSetup.h"
#include "alarms/AlarmJournal.h"
#include "alarms/AlarmQueue.h"
#include "alarms/AlarmSettings.h"
#include "alarms/AlarmTableModel.h"
#include "monitor/Styles.h"
#include "platform/store/RegistryStore.h"
#include "resources/ResourcesInit.h"
#include "settings/FormStorage.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tarnwick;

namespace {

const QStringList classes = {"Alarm", "ForcedEntry", "Unknown", "DOTL", "CoverOpen", "Sensor"};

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

// Open alarms written straight into the journal's table, one transaction.
void fill(const QString &file, int count)
{
    {
        AlarmJournal journal;
        journal.openFile(file);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    db.setDatabaseName(file);
    if (!db.open())
        qFatal("cannot open %s", qPrintable(file));
    QSqlQuery q(db);
    q.exec(QStringLiteral("BEGIN"));
    q.prepare(sqlText(QStringLiteral("sqlite"), QStringLiteral("alarm_insert")));
    const QDateTime start = QDateTime::currentDateTime().addDays(-2);
    for (int i = 0; i < count; ++i) {
        const QString cls = classes[i % classes.size()];
        const QString when = start.addSecs(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        q.bindValue(QStringLiteral(":EventClass"), cls);
        q.bindValue(QStringLiteral(":Priority"), alarmsettings::defaultPriority(cls));
        q.bindValue(QStringLiteral(":State"), i % 3 == 0 ? 1 : 0);
        q.bindValue(QStringLiteral(":Occurrences"), 1 + i % 4);
        q.bindValue(QStringLiteral(":EventCode"), 150);
        q.bindValue(QStringLiteral(":PairCode"), -1);
        q.bindValue(QStringLiteral(":Title"), QStringLiteral("Nasilan ulazak 1"));
        q.bindValue(QStringLiteral(":AlarmText"), QStringLiteral("Ulaz %1").arg(i % 500));
        q.bindValue(QStringLiteral(":TermID"), i / classes.size());
        q.bindValue(QStringLiteral(":TermName"), QStringLiteral("Kontroler %1").arg(i / 6));
        q.bindValue(QStringLiteral(":DoorID"), i % 500);
        q.bindValue(QStringLiteral(":DoorName"), QStringLiteral("Vrata %1").arg(i % 500));
        q.bindValue(QStringLiteral(":MediaID"), QStringLiteral("%1").arg(10000000 + i));
        q.bindValue(QStringLiteral(":EmpID"), QVariant(QMetaType::fromType<QString>()));
        q.bindValue(QStringLiteral(":LastName"), QStringLiteral("Petrović"));
        q.bindValue(QStringLiteral(":FirstName"), QStringLiteral("Ana"));
        q.bindValue(QStringLiteral(":Source"), QStringLiteral("10.0.0.%1").arg(i % 200));
        q.bindValue(QStringLiteral(":EventDateTime"), when);
        q.bindValue(QStringLiteral(":RaisedAt"), when);
        q.bindValue(QStringLiteral(":LastAt"), when);
        q.bindValue(QStringLiteral(":Workstation"), QStringLiteral("WS-%1").arg(i % 3));
        for (const char *n : {":AckBy", ":AckAt", ":AckNote", ":ClearedBy", ":ClearedAt"})
            q.bindValue(QLatin1String(n), QVariant(QMetaType::fromType<QString>()));
        q.bindValue(QStringLiteral(":Normal"), 0);
        q.bindValue(QStringLiteral(":Masked"), 0);
        q.bindValue(QStringLiteral(":ChangeSeq"), 0);
        if (!q.exec())
            qFatal("insert: %s", qPrintable(q.lastError().text()));
        q.finish();
    }
    q.exec(QStringLiteral("COMMIT"));
    q = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("alarms"), QStringLiteral("open alarms"), QStringLiteral("N"),
                      QStringLiteral("100000")});
    parser.addOption({QStringLiteral("work"), QStringLiteral("folder"), QStringLiteral("DIR")});
    parser.process(app);
    const int count = parser.value(QStringLiteral("alarms")).toInt();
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
    fill(file, count);
    std::printf("journal of %d open alarms written in %.1f s\n", count, t.nsecsElapsed() / 1e9);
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
    std::vector<qint64> paints;
    std::vector<qint64> idlePolls;
    std::vector<qint64> counterReads;
    std::vector<qint64> changePolls;
    std::vector<qint64> raises;
    for (int round = 0; round < 3; ++round) {
        QMainWindow window;
        window.resize(1280, 800);
        t.restart();
        AlarmConsoleContext context;
        context.window = &window;
        context.storForm = &settings;
        context.styles = &styles;
        context.localJournalFile = work + QStringLiteral("/local-%1.db").arg(round);
        context.identity = {QStringLiteral("Bench"), QStringLiteral("bench"),
                            QStringLiteral("WS-BENCH")};
        auto *console = new AlarmConsole(context);
        console->queue()->openDatabase(cs);
        window.show();
        console->panel()->showAndFocus();
        QTableView *list = console->panel()->list();
        list->viewport()->repaint();
        opening.push_back(t.nsecsElapsed());
        std::printf("round %d: panel opened in %.0f ms\n", round, ms(opening.back()));
        std::fflush(stdout);
        // Later rounds also see the alarms the first one raised.
        if (console->panel()->model()->rowCount() < count)
            qFatal("panel rows %d", console->panel()->model()->rowCount());
        if (round > 0)
            continue;

        for (int i = 0; i < 50; ++i) {
            t.restart();
            list->viewport()->repaint();
            paints.push_back(t.nsecsElapsed());
        }
        for (int i = 0; i < 500; ++i) {
            t.restart();
            console->queue()->poll();
            idlePolls.push_back(t.nsecsElapsed());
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
    const Spread a = spread(anchor), o = spread(opening), p = spread(paints),
                 ip = spread(idlePolls), cr = spread(counterReads), cp = spread(changePolls),
                 r = spread(raises);
    std::printf("anchor, journal load alone: median %.0f ms\n", a.median);
    std::printf("panel opens (load, sort, dock shown, first paint): median %.0f ms, max %.0f ms "
                "(%.2fx the anchor)\n",
                o.median, o.max, o.median / a.median);
    std::printf("paint of the list: median %.2f ms, p99 %.2f ms, max %.2f ms\n", p.median, p.p99,
                p.max);
    std::printf("poll, nothing changed: median %.3f ms, p99 %.3f ms; counter read alone: median "
                "%.3f ms\n",
                ip.median, ip.p99, cr.median);
    std::printf("poll after another workstation's acknowledgement (row read, list rebuilt): "
                "median %.1f ms, p99 %.1f ms\n",
                cp.median, cp.p99);
    std::printf("alarm raised here (journal, row read back, list rebuilt): median %.1f ms, p99 "
                "%.1f ms, max %.1f ms\n",
                r.median, r.p99, r.max);
    return 0;
}
