#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace supervisiontest {

// The supervision alarms of a journal's SQLite file as its own connection reads them, one
// "code/normal/state" text per row in the order they were raised, and each row's source and
// text beside.
struct JournalRows
{
    QStringList codes;   // "1/0/0": state code, normal, handling state
    QStringList sources; // Source
    QStringList texts;   // AlarmText
    QList<int> priorities;
};

inline JournalRows readJournal(const QString &file)
{
    JournalRows rows;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT EventCode, Normal, State, Source, AlarmText, Priority "
                                  "FROM tblTarnwickAlarm WHERE EventClass = 'Supervision' "
                                  "ORDER BY AlarmID"));
            while (q.next()) {
                rows.codes << QStringLiteral("%1/%2/%3")
                                  .arg(q.value(0).toInt())
                                  .arg(q.value(1).toInt())
                                  .arg(q.value(2).toInt());
                rows.sources << q.value(3).toString();
                rows.texts << q.value(4).toString();
                rows.priorities << q.value(5).toInt();
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

} // namespace supervisiontest
