#include "alarms/AlarmQueue.h"

#include "alarms/AlarmRules.h"
#include "alarms/AlarmSettings.h"
#include "platform/catalogue/Translation.h"
#include "platform/core/Clock.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"

namespace tarnwick {

namespace {
constexpr int retrySeconds = 5;
constexpr int purgeHours = 6;
} // namespace

AlarmQueue::AlarmQueue(const FormStorage &settings, OperatorIdentity identity,
                       const QString &localJournalFile, QObject *parent)
    : QObject(parent), m_settings(settings), m_identity(std::move(identity)),
      m_localFile(localJournalFile)
{
    try {
        m_local.openFile(m_localFile);
        reloadLocal();
    } catch (const std::exception &e) {
        // Without the local journal the database still takes alarms; it only has no fallback.
        trace(
            QStringLiteral("Local alarm journal %1 not opened: %2").arg(m_localFile, messageOf(e)));
    }
    m_timer.setInterval(pollMs);
    connect(&m_timer, &QTimer::timeout, this, &AlarmQueue::poll);
    m_timer.start();
    setJournalNote(Tr::tr("Alarmi se čuvaju lokalno: baza podataka nije otvorena"));
    m_dirty = true;
    announce();
}

AlarmQueue::~AlarmQueue() = default;

void AlarmQueue::openDatabase(const QString &connectionString)
{
    m_connectionString = connectionString;
    try {
        m_database.open(connectionString);
        reloadDatabase();
        setJournalNote(QString());
        m_purgedAt = QDateTime();
        moveLocalAlarms();
    } catch (const std::exception &e) {
        m_database.close();
        m_retryAt = Clock::now().addSecs(retrySeconds);
        setJournalNote(Tr::tr("Alarmi se čuvaju lokalno: %1").arg(messageOf(e)));
    }
    announce();
}

void AlarmQueue::closeDatabase()
{
    m_connectionString.clear();
    m_database.close();
    m_lastSeq = -1;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!it->local) {
            it = m_entries.erase(it);
            m_dirty = true;
        } else {
            ++it;
        }
    }
    setJournalNote(Tr::tr("Alarmi se čuvaju lokalno: baza podataka nije otvorena"));
    announce();
}

bool AlarmQueue::usesLocalJournal() const
{
    if (!m_database.isOpen())
        return true;
    for (const AlarmEntry &e : m_entries)
        if (e.local)
            return true;
    return false;
}

const AlarmEntry *AlarmQueue::entry(qint64 key) const
{
    auto it = m_entries.constFind(key);
    return it == m_entries.constEnd() ? nullptr : &*it;
}

qint64 AlarmQueue::newAlarmLike(const Alarm &alarm) const
{
    const bool byCard = alarmrules::repeatsByCard(alarm.eventClass);
    const bool bySource = alarmrules::keyedBySource(alarm.eventClass);
    qint64 found = 0;
    for (const AlarmEntry &e : m_entries) {
        const Alarm &a = e.alarm;
        if (a.state != AlarmState::New || a.eventClass != alarm.eventClass ||
            a.termId != alarm.termId || (byCard && a.mediaId != alarm.mediaId) ||
            (bySource && (a.source != alarm.source || a.eventCode != alarm.eventCode)))
            continue;
        // The newest, as the journal's repeat rule picks it.
        if (!found || std::abs(e.key()) > std::abs(found))
            found = e.key();
    }
    return found;
}

bool AlarmQueue::isHidden(const AlarmEntry &entry) const
{
    return entry.alarm.masked && isMasked(entry.alarm.termId);
}

int AlarmQueue::unacknowledgedCount() const
{
    int n = 0;
    for (const AlarmEntry &e : m_entries)
        if (e.alarm.state == AlarmState::New && !isHidden(e))
            ++n;
    return n;
}

int AlarmQueue::openCount() const
{
    int n = 0;
    for (const AlarmEntry &e : m_entries)
        if (e.alarm.state != AlarmState::Cleared && !isHidden(e))
            ++n;
    return n;
}

int AlarmQueue::floodRate() const
{
    return int(m_newTimes.size());
}

void AlarmQueue::raiseAlarm(const Alarm &incoming)
{
    Alarm alarm = incoming;
    alarm.id = 0;
    alarm.workstation = m_identity.workstation;
    if (!alarm.raisedAt.isValid())
        alarm.raisedAt = Clock::now();
    if (!alarm.lastAt.isValid())
        alarm.lastAt = alarm.eventDateTime;
    alarm.priority = alarmsettings::priority(m_settings, alarm.eventClass);
    alarm.masked = alarm.masked || isMasked(alarm.termId);
    alarm.state = AlarmState::New;
    alarm.occurrences = 1;

    AlarmJournal::Result result;
    bool local = false;
    bool recorded = false;
    if (m_database.isOpen()) {
        try {
            result = m_database.record(alarm);
            recorded = true;
            pollDatabase();
        } catch (const std::exception &e) {
            setJournalNote(Tr::tr("Alarmi se čuvaju lokalno: %1").arg(messageOf(e)));
            m_retryAt = Clock::now().addSecs(1);
        }
    }
    if (!recorded) {
        // Nothing is lost: the local journal keeps it until the database takes it.
        try {
            result = m_local.record(alarm);
        } catch (const std::exception &e) {
            // Neither journal takes it: the alert window after this sink still shows it.
            trace(QStringLiteral("Alarm not journaled: %1").arg(messageOf(e)));
            setJournalNote(Tr::tr("Alarm nije upisan: %1").arg(messageOf(e)));
            return;
        }
        local = true;
        reloadLocal();
    }

    const qint64 key = local ? -result.alarmId : result.alarmId;
    AlarmEntry entry;
    if (const AlarmEntry *known = this->entry(key))
        entry = *known;
    else {
        entry.alarm = alarm;
        entry.alarm.id = result.alarmId;
        entry.local = local;
    }
    if (result.outcome == AlarmJournal::Outcome::Raised)
        noteNew(entry.alarm);
    m_dirty = true;
    announce();
    Q_EMIT alarmRecorded(entry, result.outcome);
}

AlarmJournal &AlarmQueue::journalOf(qint64 key)
{
    return key < 0 ? m_local : m_database;
}

int AlarmQueue::acknowledge(const QList<qint64> &keys, const QString &note)
{
    int changedRows = 0;
    const QDateTime now = Clock::now();
    for (qint64 key : keys) {
        if (journalOf(key).acknowledge(std::abs(key), m_identity.who(), note, now)) {
            ++changedRows;
            audit(QStringLiteral("acknowledge"), key, note);
        }
    }
    poll();
    return changedRows;
}

bool AlarmQueue::addNote(qint64 key, const QString &note)
{
    const bool done = journalOf(key).addNote(std::abs(key), note);
    if (done)
        audit(QStringLiteral("note"), key, note);
    poll();
    return done;
}

int AlarmQueue::clear(const QList<qint64> &keys)
{
    int changedRows = 0;
    const QDateTime now = Clock::now();
    for (qint64 key : keys) {
        if (journalOf(key).clear(std::abs(key), m_identity.who(), now)) {
            ++changedRows;
            audit(QStringLiteral("clear"), key, QString());
        }
    }
    poll();
    return changedRows;
}

void AlarmQueue::maskTerminal(int termId, int minutes)
{
    if (minutes <= 0)
        m_masks.remove(termId);
    else
        m_masks.insert(termId, Clock::now().addSecs(qint64(minutes) * 60));
    audit(QStringLiteral("mask"), 0,
          QStringLiteral("TermID=%1 minutes=%2").arg(termId).arg(std::max(0, minutes)));
    m_dirty = true;
    announce();
}

bool AlarmQueue::isMasked(int termId) const
{
    auto it = m_masks.constFind(termId);
    return it != m_masks.constEnd() && Clock::now() < *it;
}

QDateTime AlarmQueue::maskedUntil(int termId) const
{
    return isMasked(termId) ? m_masks.value(termId) : QDateTime();
}

void AlarmQueue::recordMute()
{
    audit(QStringLiteral("mute"), 0, QString());
}

void AlarmQueue::setOperatorName(const QString &name, bool record)
{
    m_identity.operatorName = name.trimmed();
    if (record)
        audit(QStringLiteral("signon"), 0, m_identity.operatorName);
}

void AlarmQueue::audit(const QString &action, qint64 key, const QString &details)
{
    AuditEntry e;
    e.at = Clock::now();
    e.workstation = m_identity.workstation;
    e.osUser = m_identity.osUser;
    e.operatorName = m_identity.operatorName;
    e.action = action;
    e.alarmId = std::abs(key);
    e.details = details;
    // The audit of an alarm goes where the alarm is; the rest to the database when it is open.
    const bool toLocal = key < 0 || (key == 0 && !m_database.isOpen());
    try {
        (toLocal ? m_local : m_database).audit(e);
    } catch (const std::exception &ex) {
        try {
            m_local.audit(e);
        } catch (const std::exception &) {
            trace(QStringLiteral("Audit entry %1 not written: %2").arg(action, messageOf(ex)));
        }
    }
}

void AlarmQueue::poll()
{
    const QDateTime now = Clock::now();
    if (!m_database.isOpen() && !m_connectionString.isEmpty() && now >= m_retryAt) {
        try {
            m_database.open(m_connectionString);
            reloadDatabase();
            setJournalNote(QString());
        } catch (const std::exception &e) {
            m_database.close();
            setJournalNote(Tr::tr("Alarmi se čuvaju lokalno: %1").arg(messageOf(e)));
        }
        m_retryAt = now.addSecs(retrySeconds);
    }
    if (m_database.isOpen()) {
        try {
            pollDatabase();
            moveLocalAlarms();
            if (!m_purgedAt.isValid() || m_purgedAt.secsTo(now) > purgeHours * 3600) {
                m_purgedAt = now;
                m_database.purge(now.addDays(-alarmsettings::retentionDays(m_settings)));
            }
        } catch (const std::exception &e) {
            trace(QStringLiteral("Alarm journal: %1").arg(messageOf(e)));
        }
    }
    if (m_local.isOpen()) {
        try {
            reloadLocal();
        } catch (const std::exception &e) {
            trace(QStringLiteral("Local alarm journal: %1").arg(messageOf(e)));
        }
    }
    // Handled alarms leave the shift's view after 12 hours; masks end.
    const QDateTime handledSince = now.addSecs(-qint64(handledHours) * 3600);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->alarm.state == AlarmState::Cleared && it->alarm.clearedAt.isValid() &&
            it->alarm.clearedAt < handledSince) {
            it = m_entries.erase(it);
            m_dirty = true;
        } else {
            ++it;
        }
    }
    for (auto it = m_masks.begin(); it != m_masks.end();) {
        if (now >= *it) {
            it = m_masks.erase(it);
            m_dirty = true;
        } else {
            ++it;
        }
    }
    if (m_database.isOpen() && !usesLocalJournal())
        setJournalNote(QString());
    updateFlood();
    announce();
}

void AlarmQueue::reloadDatabase()
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!it->local) {
            it = m_entries.erase(it);
            m_dirty = true;
        } else {
            ++it;
        }
    }
    // The counter first: a change committed during the load is read again at the next poll.
    m_lastSeq = m_database.changeCounter();
    merge(m_database.load(Clock::now().addSecs(-qint64(handledHours) * 3600)), false);
}

void AlarmQueue::pollDatabase()
{
    const qint64 seq = m_database.changeCounter();
    if (seq == m_lastSeq)
        return;
    const QList<Alarm> rows = m_database.changedSince(m_lastSeq);
    m_lastSeq = seq;
    merge(rows, false);
}

void AlarmQueue::reloadLocal()
{
    const QList<Alarm> rows = m_local.load(Clock::now().addSecs(-qint64(handledHours) * 3600));
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->local) {
            it = m_entries.erase(it);
            m_dirty = true;
        } else
            ++it;
    }
    merge(rows, true);
}

void AlarmQueue::merge(const QList<Alarm> &rows, bool local)
{
    const QDateTime handledSince = Clock::now().addSecs(-qint64(handledHours) * 3600);
    if (!rows.isEmpty())
        m_dirty = true;
    for (const Alarm &a : rows) {
        AlarmEntry e{a, local};
        const qint64 key = e.key();
        if (a.state == AlarmState::Cleared && a.clearedAt.isValid() && a.clearedAt < handledSince) {
            m_entries.remove(key);
            continue;
        }
        const bool known = m_entries.contains(key);
        m_entries.insert(key, e);
        // Another workstation's new alarm counts towards a flood here too.
        if (!known && !local && m_lastSeq >= 0 && a.workstation != m_identity.workstation &&
            a.state == AlarmState::New)
            noteNew(a);
    }
}

void AlarmQueue::moveLocalAlarms()
{
    if (!m_local.isOpen() || !m_database.isOpen())
        return;
    const QList<Alarm> pending = m_local.load(QDateTime::fromSecsSinceEpoch(0));
    const QList<AuditEntry> audits = m_local.audits();
    if (pending.isEmpty() && audits.isEmpty())
        return;
    for (const Alarm &a : pending) {
        // As it stands locally, with its handling; a registration the database already holds
        // (another workstation journaled it meanwhile) adds nothing there.
        m_database.record(a);
        m_local.removeAlarm(a.id);
    }
    for (const AuditEntry &e : audits) {
        m_database.audit(e);
        m_local.removeAudit(e.auditId);
    }
    trace(QStringLiteral("%1 alarms moved from the local journal to the database")
              .arg(pending.size()));
    reloadLocal();
    pollDatabase();
}

void AlarmQueue::noteNew(const Alarm &alarm)
{
    Q_UNUSED(alarm);
    m_newTimes << Clock::now();
    updateFlood();
}

void AlarmQueue::updateFlood()
{
    const QDateTime since = Clock::now().addSecs(-qint64(floodMinutes) * 60);
    while (!m_newTimes.isEmpty() && m_newTimes.first() < since)
        m_newTimes.removeFirst();
    const int rate = floodRate();
    const bool was = m_flooding;
    if (!m_flooding && rate > floodStartAbove)
        m_flooding = true;
    else if (m_flooding && rate < floodEndBelow)
        m_flooding = false;
    if (was != m_flooding || m_flooding)
        Q_EMIT floodChanged(m_flooding, rate);
}

void AlarmQueue::setJournalNote(const QString &note)
{
    if (note == m_journalNote)
        return;
    m_journalNote = note;
    Q_EMIT journalStateChanged();
}

void AlarmQueue::announce()
{
    if (m_dirty) {
        m_dirty = false;
        Q_EMIT changed();
    }
    const int count = unacknowledgedCount();
    if (count != m_lastCount) {
        m_lastCount = count;
        Q_EMIT unacknowledgedCountChanged(count);
    }
}

} // namespace tarnwick
