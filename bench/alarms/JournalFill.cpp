/*
 * Fills the alarm journal of an SQLite file for the alarm benchmark. The journal is first opened
 * once through AlarmJournal. The rows then go in through a separate raw connection named "fill",
 * as one transaction of the prepared insert, one row per index: the open rows first, then the
 * handled ones. That connection is removed before returning, so the benchmark's own connections
 * find the file free.
 */
#include "bench/alarms/JournalFill.h"

#include "alarms/AlarmJournal.h"
#include "alarms/AlarmSettings.h"
#include "resources/ResourcesInit.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace tarnwick::bench {

namespace {
const QStringList classes = {"Alarm", "ForcedEntry", "Unknown", "DOTL", "CoverOpen", "Sensor"};
} // namespace

// Open alarms written straight into the journal's table, one transaction; then handled ones,
// cleared from 13 hours to 90 days ago (the journal's retention), which the queue does not load.
void fillJournal(const QString &file, int count, int handled)
{
    {
        // Opened and closed inside this block, so the journal's own opening has run on the file
        // before the raw connection writes rows into it.
        AlarmJournal journal;
        journal.openFile(file);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    db.setDatabaseName(file);
    if (!db.open())
        qFatal("cannot open %s", qPrintable(file));
    QSqlQuery q(db);
    // A single transaction for every row; without it SQLite would commit each insert on its own.
    q.exec(QStringLiteral("BEGIN"));
    q.prepare(sqlText(QStringLiteral("sqlite"), QStringLiteral("alarm_insert")));
    const QDateTime start = QDateTime::currentDateTime().addDays(-2);
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count + handled; ++i) {
        const bool isHandled = i >= count;
        // Handled row k = i - count is cleared 13 h plus k steps ago, a step being 89 days split
        // over the handled rows in whole seconds. With 100000 handled, the step is 7689600 /
        // 100000 = 76 s, so the last row lands about 13 h + 88 days back. std::max guards handled
        // == 0; for open rows the value is never used.
        const QDateTime cleared =
            now.addSecs(-13 * 3600 - qint64(i - count) * (89 * 86400 / std::max(1, handled)));
        // Classes cycle, and TermID is i / 6, so each terminal gets six consecutive rows, one of
        // each class.
        const QString cls = classes[i % classes.size()];
        const QString when = start.addSecs(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        q.bindValue(QStringLiteral(":EventClass"), cls);
        q.bindValue(QStringLiteral(":Priority"), alarmsettings::defaultPriority(cls));
        // Handled rows take state 2; of the open ones, every third (i % 3 == 0) takes 1 and the
        // rest 0.
        q.bindValue(QStringLiteral(":State"), isHandled ? 2 : i % 3 == 0 ? 1 : 0);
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
        // WS-0, WS-1 and WS-2 in turn, so each name owns a third of the rows.
        q.bindValue(QStringLiteral(":Workstation"), QStringLiteral("WS-%1").arg(i % 3));
        // Set to null on every row so that each placeholder has a value; the handled branch below
        // overrides them.
        for (const char *n : {":AckBy", ":AckAt", ":AckNote", ":ClearedBy", ":ClearedAt"})
            q.bindValue(QLatin1String(n), QVariant(QMetaType::fromType<QString>()));
        // Handled rows carry their clearing moment as event, raise, last, acknowledgement and
        // clearing time.
        if (isHandled) {
            const QString at = cleared.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            q.bindValue(QStringLiteral(":EventDateTime"), at);
            q.bindValue(QStringLiteral(":RaisedAt"), at);
            q.bindValue(QStringLiteral(":LastAt"), at);
            q.bindValue(QStringLiteral(":AckBy"), QStringLiteral("Pera"));
            q.bindValue(QStringLiteral(":AckAt"), at);
            q.bindValue(QStringLiteral(":ClearedBy"), QStringLiteral("Pera"));
            q.bindValue(QStringLiteral(":ClearedAt"), at);
        }
        q.bindValue(QStringLiteral(":Normal"), 0);
        q.bindValue(QStringLiteral(":Masked"), 0);
        q.bindValue(QStringLiteral(":ChangeSeq"), 0);
        if (!q.exec())
            qFatal("insert: %s", qPrintable(q.lastError().text()));
        q.finish();
    }
    q.exec(QStringLiteral("COMMIT"));
    // The query and the handle are dropped first, because removeDatabase expects nothing still
    // using the "fill" connection.
    q = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
}

} // namespace tarnwick::bench
