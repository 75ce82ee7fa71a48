#pragma once

#include "alarms/AlarmJournal.h"
#include "alarms/OperatorIdentity.h"
#include "monitor/Alarm.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

namespace tarnwick {

class FormStorage;

// An alarm as the queue holds it: from the installation's journal, or from the local one while
// that cannot be written (keys of local alarms are negative, so the two never collide).
struct AlarmEntry
{
    Alarm alarm;
    bool local = false;
    qint64 key() const { return local ? -alarm.id : alarm.id; }
};

// The alarm queue of this workstation: every alarm not handled and those handled in the last
// 12 hours, as the shared journal holds them. Alarms raised here are journaled before they are
// shown; the journal's change counter is polled every second, so what another workstation raises
// or handles shows here within two seconds. While the installation's database cannot be written
// (no connection, a lock held beyond 200 ms, no right to write), alarms go to a local SQLite
// journal and move to the database when it takes writes again.
//
// A workstation may hold a hundred thousand open alarms. The database journal is read a page at
// a time, newest first: the first page before openDatabase() returns, the others each in a pass
// of the event loop of their own, so the window paints and takes keys while the rest comes in
// (polls, alarms and operator actions go on meanwhile). A poll with nothing changed reads the
// two journals' change counters and nothing else, the counts are kept as entries change, and
// the list learns which entries changed instead of rebuilding itself.
//
// Masks of terminals live in the journal too, so every workstation hides a masked terminal's
// alarms. A closing code journaled locally is done again in the database when the local
// alarms move (the alarm it marks normal may be there), and meanwhile marks the database's
// alarm normal in this queue.
//
// Lives on the window's thread.
class AlarmQueue : public QObject, public AlarmSink
{
    Q_OBJECT
public:
    static constexpr int handledHours = 12;
    static constexpr int pollMs = 1000;
    static constexpr int floodMinutes = 10;
    static constexpr int floodStartAbove = 10; // more than this many new in 10 minutes
    static constexpr int floodEndBelow = 5;
    static constexpr int defaultPageRows = 1000;

    // settings: the stored values (priorities, retention); localJournalFile: the SQLite file of
    // the local journal (created when needed).
    AlarmQueue(const FormStorage &settings, OperatorIdentity identity,
               const QString &localJournalFile, QObject *parent = nullptr);
    ~AlarmQueue() override;

    // The installation's database (its stored connection string). Never throws: when the journal
    // cannot be opened there, alarms stay in the local journal and journalNote() says why.
    void openDatabase(const QString &connectionString);
    void closeDatabase();

    // An alarm raised on this workstation: priority from the settings, masked when its terminal
    // is, journaled (a repeat, a return to normal or a registration another workstation already
    // journaled adds no row), then shown. Throws Error only when neither journal takes it.
    void raiseAlarm(const Alarm &alarm) override;

    // Operator actions, each recorded with the operator's name, account and computer. Throw
    // Error when the journal refuses; return how many alarms changed.
    int acknowledge(const QList<qint64> &keys, const QString &note);
    bool addNote(qint64 key, const QString &note);
    int clear(const QList<qint64> &keys);
    // Masks a terminal for the minutes from now (0 ends its mask), for every workstation.
    void maskTerminal(int termId, int minutes);
    bool isMasked(int termId) const;
    QDateTime maskedUntil(int termId) const;
    void recordMute();
    // record: a sign-on to audit (false for the name kept from the last run).
    void setOperatorName(const QString &name, bool record = true);
    const OperatorIdentity &identity() const { return m_identity; }

    // Reads the other workstations' changes, moves alarms of the local journal, ends masks.
    void poll();
    void setPollInterval(int ms) { m_timer.setInterval(ms); }
    void setPageRows(int rows) { m_pageRows = std::max(1, rows); }
    // True while pages of the database journal are still to come.
    bool loading() const { return m_loading; }

    const QHash<qint64, AlarmEntry> &entries() const { return m_entries; }
    const AlarmEntry *entry(qint64 key) const;
    // The new alarm that a raised alarm went into (the same class on the same terminal, the same
    // card for an unknown person), 0 when none is new: what the alert window's "Potvrdi" means.
    qint64 newAlarmLike(const Alarm &alarm) const;
    // A masked terminal's alarms are hidden until the mask ends (as the last poll or mask saw it).
    bool isHidden(const AlarmEntry &entry) const;
    bool isFromHere(const AlarmEntry &entry) const
    {
        return entry.alarm.workstation == m_identity.workstation;
    }
    int unacknowledgedCount() const { return m_unacknowledged; }
    int openCount() const { return m_open; } // not handled, not hidden by a mask

    // True while the local journal holds anything for the database (or that is not open).
    bool usesLocalJournal() const;
    QString journalNote() const { return m_journalNote; }
    bool flooding() const { return m_flooding; }
    int floodRate() const; // new alarms in the last 10 minutes

    AlarmJournal &databaseJournal() { return m_database; }
    AlarmJournal &localJournal() { return m_local; }

Q_SIGNALS:
    // These entries were added, changed or removed (a key no longer in entries() was removed).
    void entriesChanged(const QList<qint64> &keys);
    // Too many entries changed at once (a load, a mask begun or ended) to name them.
    void entriesReset();
    // After either of them.
    void changed();
    // An alarm raised here was journaled (also a repeat or a return to normal).
    void alarmRecorded(const tarnwick::AlarmEntry &entry, tarnwick::AlarmJournal::Outcome outcome);
    void unacknowledgedCountChanged(int count);
    void journalStateChanged();
    void floodChanged(bool flooding, int rate);
    // The last page of the database journal is in.
    void loadFinished();

private:
    // Every change of m_entries goes through these two, which keep the counts and the sets.
    void put(AlarmEntry entry);
    void drop(qint64 key);
    void dropAll(bool local);
    void noteChanged(qint64 key);
    void count(const AlarmEntry &entry, int sign);
    void setMasks(QHash<int, QDateTime> masks);
    void refreshMasks();
    void applyMasks(const QDateTime &now);
    void markNormalHere(const Alarm &closing);

    void reloadDatabase();
    void loadPage();
    void reloadLocal(bool force);
    void pollDatabase();
    void moveLocalAlarms();
    void merge(QList<Alarm> rows, bool local, bool countNew);
    void noteNew(const Alarm &alarm);
    void updateFlood();
    void audit(const QString &action, qint64 key, const QString &details);
    void setJournalNote(const QString &note);
    void announce();
    AlarmJournal &journalOf(qint64 key);

    // More changes than this in one pass make the list rebuild itself.
    static constexpr int resetAbove = 10'000;

    const FormStorage &m_settings;
    OperatorIdentity m_identity;
    QString m_localFile;
    AlarmJournal m_database;
    AlarmJournal m_local;
    QString m_connectionString;
    QDateTime m_retryAt;
    QDateTime m_purgedAt;
    qint64 m_lastSeq = -1;
    qint64 m_localSeq = -1;
    int m_pageRows = defaultPageRows;
    bool m_loading = false;
    qint64 m_loadBelow = 0; // the next page's alarms are numbered below this
    qint64 m_loadTop = 0;   // the newest alarm when the load began
    QTimer m_pageTimer;
    bool m_localPending = true; // the local journal may hold something to move
    QHash<qint64, AlarmEntry> m_entries;
    QSet<qint64> m_localKeys;   // entries of the local journal
    QSet<qint64> m_clearedKeys; // handled entries: the only ones that leave with time
    int m_unacknowledged = 0;
    int m_open = 0;
    QHash<int, QDateTime> m_maskEnds; // every terminal's mask end as the journals have it
    QHash<int, QDateTime> m_masks;    // those in force at the last poll
    QList<QDateTime> m_newTimes;
    bool m_flooding = false;
    int m_lastCount = -1;
    bool m_dirty = false;
    bool m_resetPending = false;
    QList<qint64> m_changedKeys;
    QString m_journalNote;
    QTimer m_timer;
};

} // namespace tarnwick
