#pragma once

#include <functional>

#include "monitor/Alarm.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <memory>

namespace tarnwick {

class TADOConnectionMSSQL;

// One entry of the operators' audit.
struct AuditEntry
{
    qint64 auditId = 0;
    QDateTime at;
    QString workstation;
    QString osUser;
    QString operatorName;
    QString action;     // "acknowledge", "note", "clear", "mute", "mask", "signon"
    qint64 alarmId = 0; // 0: none
    QString details;
};

// A terminal masked for maintenance, as the journal keeps it: in force while `until` lies ahead.
struct AlarmMask
{
    int termId = -1;
    QDateTime until;
    QString by;
    QString workstation;
};

// A closing code the local journal kept for the database (AlarmJournal::setKeepsClosings).
struct KeptClosing
{
    qint64 closingId = 0;
    qint64 afterAlarmId = 0; // the newest alarm of that journal when it came
    Alarm alarm;
};

// The alarm journal in one database: the installation's (shared by every workstation) or the
// local SQLite file that holds alarms while that one cannot be written. It has a connection of
// its own, so that its short write transactions never mix with the program's other statements,
// and a write waits at most 200 ms for a lock. Every statement is a file of
// resources/sql/<dialect>/; every value a bound parameter. Methods throw Error with the
// provider's message when the database refuses.
class AlarmJournal
{
public:
    AlarmJournal();
    ~AlarmJournal();
    AlarmJournal(const AlarmJournal &) = delete;
    AlarmJournal &operator=(const AlarmJournal &) = delete;

    static constexpr int writeWaitMs = 200;

    // Opens the connection string (OLE DB form, as stored), creates the journal's tables when
    // they are missing and, on SQLite, switches the file to write-ahead logging.
    void open(const QString &connectionString);
    // A local SQLite file, created when missing, with the tables only a local journal has.
    void openFile(const QString &path);
    void close();
    bool isOpen() const;
    QString dialect() const;
    QString connectionString() const;

    enum class Outcome
    {
        Raised,       // a new row
        Repeated,     // one more occurrence of an open alarm
        MarkedNormal, // a closing code: the open alarm of its pair is normal (and maybe cleared)
        NoneToMark,   // a closing code without an open alarm of its pair
        Duplicate,    // the registration is in the journal already (another workstation)
    };
    struct Result
    {
        Outcome outcome = Outcome::Raised;
        qint64 alarmId = 0; // the row raised, repeated or marked (the first one marked)
    };

    // The alarm rules, in one place: a registration seen before adds nothing; a closing code
    // marks the open alarm of its terminal and pair normal (an acknowledged one is cleared by
    // that) and raises none; an open alarm of the same class on the same terminal (and card, for
    // an unknown person) takes it as one more occurrence; anything else is a new row. An alarm
    // moved from the local journal keeps its handling: acknowledged, it acknowledges the open
    // alarm it joins (or adds its note to one acknowledged already); cleared, it is a row of its
    // own. The row is committed before this returns.
    Result record(const Alarm &alarm);

    // Operator actions. Each returns false when the alarm was not in a state that allows it
    // (acknowledge: new; clear: acknowledged). An acknowledgement of an alarm whose condition is
    // normal clears it at once.
    bool acknowledge(qint64 alarmId, const QString &who, const QString &note, const QDateTime &at);
    bool addNote(qint64 alarmId, const QString &note);
    bool clear(qint64 alarmId, const QString &who, const QDateTime &at);
    void audit(const AuditEntry &entry);

    // The change counter: any change of the journal raises it. One indexed row.
    qint64 changeCounter();
    // The rows changed after a counter value.
    QList<Alarm> changedSince(qint64 counter);
    // Every alarm not handled and those handled since the given time.
    QList<Alarm> load(const QDateTime &handledSince);
    // The same in parts: the handled ones, then the others a page at a time, newest first
    // (those numbered below `below`; a page shorter than `rows` is the last).
    QList<Alarm> loadHandled(const QDateTime &handledSince);
    QList<Alarm> loadPage(qint64 below, int rows);
    QList<AuditEntry> audits();
    void removeAlarm(qint64 alarmId);
    void removeAudit(qint64 auditId);
    // Handled alarms (and registrations seen) from before the given time go.
    int purge(const QDateTime &before);

    // The terminals' masks, shared by every workstation of the database. setMask() writes one
    // (an end before its time too: `until` then says when it ended) and raises the change
    // counter; removeMask() takes a mask out without a trace, once it has moved elsewhere.
    void setMask(const AlarmMask &mask);
    QList<AlarmMask> masks();
    void removeMask(int termId);

    // A local journal keeps every closing code it journals (in the same transaction), because the
    // alarm it marks normal may be in the database: the code is done again there when the local
    // alarms move (AlarmQueue). A local file only.
    void setKeepsClosings(bool keep) { m_keepsClosings = keep; }
    QList<KeptClosing> keptClosings();
    void removeKeptClosing(qint64 closingId);

private:
    QSqlQuery &statement(const QString &name);
    void exec(QSqlQuery &q);
    void begin();
    void commit();
    void rollback();
    qint64 bump();
    bool changeOne(const QString &statementName, qint64 alarmId,
                   const std::function<void(QSqlQuery &)> &bindValues);
    QList<Alarm> readAlarms(QSqlQuery &q);
    void carryAcknowledgement(const Alarm &alarm, qint64 into, qint64 seq);
    void keepClosing(const Alarm &alarm, const QString &when);
    void createTables(const QString &scriptName);

    std::unique_ptr<TADOConnectionMSSQL> m_conn;
    QHash<QString, QSqlQuery> m_statements;
    bool m_inTransaction = false;
    bool m_keepsClosings = false;
};

} // namespace tarnwick
