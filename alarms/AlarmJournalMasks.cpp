// The journal's masks of terminals: a small table beside the alarms, changed under the change
// counter like every other change of the journal.
#include "alarms/AlarmJournal.h"

#include "alarms/AlarmRules.h"
#include "alarms/JournalBinding.h"

namespace tarnwick {

using alarmrules::journalTime;
using journalbinding::bind;

void AlarmJournal::setMask(const AlarmMask &mask)
{
    // One row per terminal: the old one goes, the new one comes, together with the counter.
    begin();
    try {
        bump();
        QSqlQuery &remove = statement(QStringLiteral("alarm_mask_delete"));
        bind(remove, QStringLiteral("TermID"), mask.termId);
        exec(remove);
        remove.finish();
        QSqlQuery &insert = statement(QStringLiteral("alarm_mask_insert"));
        bind(insert, QStringLiteral("TermID"), mask.termId);
        bind(insert, QStringLiteral("MaskedUntil"), journalTime(mask.until));
        bind(insert, QStringLiteral("MaskedBy"), mask.by.isNull() ? QStringLiteral("") : mask.by);
        bind(insert, QStringLiteral("Workstation"),
             mask.workstation.isNull() ? QStringLiteral("") : mask.workstation);
        exec(insert);
        insert.finish();
        commit();
    } catch (...) {
        rollback();
        throw;
    }
}

QList<AlarmMask> AlarmJournal::masks()
{
    QSqlQuery &q = statement(QStringLiteral("alarm_mask_select"));
    exec(q);
    alarmrules::JournalTimeReader times;
    QList<AlarmMask> rows;
    while (q.next())
        rows.append({q.value(0).toInt(), times.read(q.value(1)), q.value(2).toString(),
                     q.value(3).toString()});
    q.finish();
    return rows;
}

void AlarmJournal::removeMask(int termId)
{
    QSqlQuery &q = statement(QStringLiteral("alarm_mask_delete"));
    bind(q, QStringLiteral("TermID"), termId);
    exec(q);
    q.finish();
}

} // namespace tarnwick
