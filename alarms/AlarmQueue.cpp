#include "alarms/AlarmQueue.h"

#include "alarms/AlarmRules.h"
#include "alarms/AlarmSettings.h"
#include "platform/catalogue/Translation.h"
#include "platform/core/Clock.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"

#include <limits>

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
        m_local.setKeepsClosings(true);
        reloadLocal(true);
    } catch (const std::exception &e) {
        // Without the local journal the database still takes alarms; it only has no fallback.
        trace(
            QStringLiteral("Local alarm journal %1 not opened: %2").arg(m_localFile, messageOf(e)));
    }
    m_timer.setInterval(pollMs);
    connect(&m_timer, &QTimer::timeout, this, &AlarmQueue::poll);
    m_timer.start();
    // Each further page in a pass of the event loop of its own.
    m_pageTimer.setSingleShot(true);
    m_pageTimer.setInterval(0);
    connect(&m_pageTimer, &QTimer::timeout, this, [this] {
        try {
            loadPage();
        } catch (const std::exception &e) {
            // The next poll tries again from the same place.
            trace(QStringLiteral("Alarm journal: %1").arg(messageOf(e)));
        }
        announce();
    });
    setJournalNote(Tr::tr("Alarmi se čuvaju lokalno: baza podataka nije otvorena"));
    m_dirty = true;
    announce();
}

AlarmQueue::~AlarmQueue() = default;

void AlarmQueue::count(const AlarmEntry &entry, int sign)
{
    if (isHidden(entry))
        return;
    if (entry.alarm.state == AlarmState::New)
        m_unacknowledged += sign;
    if (entry.alarm.state != AlarmState::Cleared)
        m_open += sign;
}

void AlarmQueue::noteChanged(qint64 key)
{
    m_dirty = true;
    if (m_resetPending)
        return;
    m_changedKeys << key;
    if (m_changedKeys.size() > resetAbove) {
        m_resetPending = true;
        m_changedKeys.clear();
    }
}

void AlarmQueue::put(AlarmEntry entry)
{
    const qint64 key = entry.key();
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        count(*it, -1);
        *it = std::move(entry);
    } else {
        it = m_entries.emplace(key, std::move(entry));
    }
    count(*it, +1);
    if (it->local)
        m_localKeys.insert(key);
    if (it->alarm.state == AlarmState::Cleared)
        m_clearedKeys.insert(key);
    else
        m_clearedKeys.remove(key);
    noteChanged(key);
}

void AlarmQueue::drop(qint64 key)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    count(*it, -1);
    m_localKeys.remove(key);
    m_clearedKeys.remove(key);
    m_entries.erase(it);
    noteChanged(key);
}

void AlarmQueue::dropAll(bool local)
{
    if (local) {
        for (qint64 key : QList<qint64>(m_localKeys.cbegin(), m_localKeys.cend()))
            drop(key);
        return;
    }
    // Everything but the local entries: the list is rebuilt.
    QHash<qint64, AlarmEntry> kept;
    for (qint64 key : std::as_const(m_localKeys))
        kept.insert(key, m_entries.value(key));
    m_entries.clear();
    m_clearedKeys.clear();
    m_localKeys.clear();
    m_unacknowledged = m_open = 0;
    m_resetPending = true;
    m_changedKeys.clear();
    m_dirty = true;
    for (AlarmEntry &e : kept)
        put(std::move(e));
}

void AlarmQueue::setMasks(QHash<int, QDateTime> masks)
{
    if (masks == m_masks)
        return;
    // Which alarms are hidden changes with the masks: count again, rebuild the list.
    m_masks = std::move(masks);
    m_unacknowledged = m_open = 0;
    for (const AlarmEntry &e : std::as_const(m_entries))
        count(e, +1);
    m_resetPending = true;
    m_changedKeys.clear();
    m_dirty = true;
}

void AlarmQueue::refreshMasks()
{
    QHash<int, QDateTime> ends;
    if (m_database.isOpen())
        for (const AlarmMask &m : m_database.masks())
            ends.insert(m.termId, m.until);
    // A mask written locally came after whatever the database said when it was written.
    if (m_local.isOpen())
        for (const AlarmMask &m : m_local.masks())
            ends.insert(m.termId, m.until);
    m_maskEnds = std::move(ends);
    applyMasks(Clock::now());
}

void AlarmQueue::applyMasks(const QDateTime &now)
{
    QHash<int, QDateTime> inForce;
    for (auto it = m_maskEnds.cbegin(); it != m_maskEnds.cend(); ++it)
        if (it->isValid() && now < *it)
            inForce.insert(it.key(), *it);
    setMasks(std::move(inForce));
}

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
    m_loading = false;
    m_pageTimer.stop();
    dropAll(false);
    try {
        refreshMasks();
    } catch (const std::exception &e) {
        trace(QStringLiteral("Local alarm journal: %1").arg(messageOf(e)));
    }
    setJournalNote(Tr::tr("Alarmi se čuvaju lokalno: baza podataka nije otvorena"));
    announce();
}

bool AlarmQueue::usesLocalJournal() const
{
    return !m_database.isOpen() || !m_localKeys.isEmpty() || m_localPending;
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
    // The masks as the last poll left them, not the clock: the counts kept per entry must see
    // the same masks when an entry leaves as when it came.
    return entry.alarm.masked && m_masks.contains(entry.alarm.termId);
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
        m_localPending = true;
        reloadLocal(false);
        if (alarmrules::closesPair(alarm))
            markNormalHere(alarm);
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

void AlarmQueue::markNormalHere(const Alarm &closing)
{
    // What the database will do with the code once it takes it: its open alarms of the pair on
    // that terminal are normal, an acknowledged one handled by that.
    const int pair = alarmrules::pairCode(closing.eventClass, closing.eventCode);
    if (pair < 0)
        return;
    QList<AlarmEntry> marked;
    for (const AlarmEntry &e : std::as_const(m_entries)) {
        const Alarm &a = e.alarm;
        if (!e.local && a.termId == closing.termId && a.state != AlarmState::Cleared && !a.normal &&
            alarmrules::pairCode(a.eventClass, a.eventCode) == pair)
            marked << e;
    }
    for (AlarmEntry &e : marked) {
        e.alarm.normal = true;
        if (e.alarm.state == AlarmState::Acknowledged) {
            e.alarm.state = AlarmState::Cleared;
            e.alarm.clearedAt = Clock::now();
        }
        put(std::move(e));
    }
}

void AlarmQueue::maskTerminal(int termId, int minutes)
{
    const QDateTime now = Clock::now();
    // An end before its time is written as the moment it ended, so that it reaches the other
    // workstations (and, from the local journal, the database) like a mask does.
    const AlarmMask mask{termId, minutes > 0 ? now.addSecs(qint64(minutes) * 60) : now,
                         m_identity.who(), m_identity.workstation};
    bool written = false;
    if (m_database.isOpen()) {
        try {
            m_database.setMask(mask);
            written = true;
            if (m_local.isOpen())
                m_local.removeMask(termId); // an older local one must not win over it
        } catch (const std::exception &e) {
            setJournalNote(Tr::tr("Alarmi se čuvaju lokalno: %1").arg(messageOf(e)));
            m_retryAt = now.addSecs(1);
        }
    }
    if (!written) {
        m_local.setMask(mask); // throws when neither journal takes it
        m_localPending = true;
    }
    refreshMasks();
    audit(QStringLiteral("mask"), 0,
          QStringLiteral("TermID=%1 minutes=%2").arg(termId).arg(std::max(0, minutes)));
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
    if (toLocal)
        m_localPending = true;
    try {
        (toLocal ? m_local : m_database).audit(e);
    } catch (const std::exception &ex) {
        m_localPending = true;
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
            if (m_loading && !m_pageTimer.isActive())
                m_pageTimer.start();
            if (m_localPending)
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
            reloadLocal(false);
        } catch (const std::exception &e) {
            trace(QStringLiteral("Local alarm journal: %1").arg(messageOf(e)));
        }
    }
    // Handled alarms leave the shift's view after 12 hours; masks end.
    const QDateTime handledSince = now.addSecs(-qint64(handledHours) * 3600);
    QList<qint64> aged;
    for (qint64 key : std::as_const(m_clearedKeys)) {
        const Alarm &a = m_entries.find(key)->alarm;
        if (a.clearedAt.isValid() && a.clearedAt < handledSince)
            aged << key;
    }
    for (qint64 key : std::as_const(aged))
        drop(key);
    applyMasks(now);
    if (m_database.isOpen() && !usesLocalJournal())
        setJournalNote(QString());
    updateFlood();
    announce();
}

void AlarmQueue::reloadDatabase()
{
    m_pageTimer.stop();
    dropAll(false);
    // The counter first: a change committed during the load is read again by the polls, which
    // go on between the pages. Every read sees the journal as it is then, never older than a
    // read before it, so rows are taken in the order they are read, pages and polls alike.
    m_lastSeq = m_database.changeCounter();
    merge(m_database.loadHandled(Clock::now().addSecs(-qint64(handledHours) * 3600)), false, false);
    refreshMasks();
    m_loading = true;
    m_loadBelow = std::numeric_limits<qint64>::max();
    m_loadTop = 0;
    loadPage();
}

void AlarmQueue::loadPage()
{
    if (!m_loading || !m_database.isOpen())
        return;
    QList<Alarm> rows = m_database.loadPage(m_loadBelow, m_pageRows);
    const bool last = rows.size() < m_pageRows;
    if (!rows.isEmpty()) {
        m_loadTop = std::max(m_loadTop, rows.first().id);
        m_loadBelow = rows.last().id;
    }
    // What was open before this opening is no flood.
    merge(std::move(rows), false, false);
    if (last) {
        m_loading = false;
        Q_EMIT loadFinished();
    } else {
        m_pageTimer.start();
    }
}

void AlarmQueue::pollDatabase()
{
    const qint64 seq = m_database.changeCounter();
    if (seq == m_lastSeq)
        return;
    QList<Alarm> rows = m_database.changedSince(m_lastSeq);
    m_lastSeq = seq;
    merge(std::move(rows), false, true);
    // The masks are a handful of rows: read again whenever anything changed.
    refreshMasks();
}

void AlarmQueue::reloadLocal(bool force)
{
    // The local journal is small (it holds alarms only until they move); it is read whole, and
    // only when its counter moved.
    const qint64 seq = m_local.changeCounter();
    if (!force && seq == m_localSeq)
        return;
    QList<Alarm> rows = m_local.load(Clock::now().addSecs(-qint64(handledHours) * 3600));
    m_localSeq = seq;
    QSet<qint64> gone = m_localKeys;
    for (const Alarm &a : rows)
        gone.remove(-a.id);
    for (qint64 key : std::as_const(gone))
        drop(key);
    merge(std::move(rows), true, false);
    refreshMasks();
}

void AlarmQueue::merge(QList<Alarm> rows, bool local, bool countNew)
{
    const QDateTime handledSince = Clock::now().addSecs(-qint64(handledHours) * 3600);
    if (rows.size() > resetAbove && !m_resetPending) {
        m_resetPending = true;
        m_changedKeys.clear();
    }
    m_entries.reserve(m_entries.size() + rows.size());
    for (Alarm &a : rows) {
        AlarmEntry e{std::move(a), local};
        const qint64 key = e.key();
        if (e.alarm.state == AlarmState::Cleared && e.alarm.clearedAt.isValid() &&
            e.alarm.clearedAt < handledSince) {
            drop(key);
            continue;
        }
        // Another workstation's new alarm counts towards a flood here too (one raised after the
        // load began: older ones may still be on their way).
        if (countNew && !local && !m_entries.contains(key) &&
            (!m_loading || e.alarm.id > m_loadTop) &&
            e.alarm.workstation != m_identity.workstation && e.alarm.state == AlarmState::New)
            noteNew(e.alarm);
        put(std::move(e));
    }
}

void AlarmQueue::moveLocalAlarms()
{
    if (!m_local.isOpen() || !m_database.isOpen())
        return;
    QList<Alarm> pending = m_local.load(QDateTime::fromSecsSinceEpoch(0));
    const QList<KeptClosing> closings = m_local.keptClosings();
    const QList<AuditEntry> audits = m_local.audits();
    const QList<AlarmMask> masks = m_local.masks();
    if (pending.isEmpty() && closings.isEmpty() && audits.isEmpty() && masks.isEmpty()) {
        m_localPending = false;
        return;
    }
    // In the order they came: each closing code after the local alarms before it, so that a
    // return to normal, a new opening and another return end as they did here.
    std::sort(pending.begin(), pending.end(),
              [](const Alarm &a, const Alarm &b) { return a.id < b.id; });
    auto closing = closings.cbegin();
    auto closeUpTo = [&](qint64 alarmId) {
        for (; closing != closings.cend() && closing->afterAlarmId < alarmId; ++closing) {
            // A code the database has already (another workstation's) adds nothing there.
            m_database.record(closing->alarm);
            m_local.removeKeptClosing(closing->closingId);
        }
    };
    for (const Alarm &a : std::as_const(pending)) {
        closeUpTo(a.id);
        // As it stands locally, with its handling; a registration the database already holds
        // (another workstation journaled it meanwhile) adds nothing there.
        m_database.record(a);
        m_local.removeAlarm(a.id);
    }
    closeUpTo(std::numeric_limits<qint64>::max());
    for (const AuditEntry &e : audits) {
        m_database.audit(e);
        m_local.removeAudit(e.auditId);
    }
    for (const AlarmMask &m : masks) {
        m_database.setMask(m);
        m_local.removeMask(m.termId);
    }
    m_localPending = false;
    trace(QStringLiteral("%1 alarms and %2 closing codes moved from the local journal to the "
                         "database")
              .arg(pending.size())
              .arg(closings.size()));
    reloadLocal(true);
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
    if (m_resetPending) {
        m_resetPending = false;
        m_changedKeys.clear();
        Q_EMIT entriesReset();
    } else if (!m_changedKeys.isEmpty()) {
        const QList<qint64> keys = std::exchange(m_changedKeys, {});
        Q_EMIT entriesChanged(keys);
    }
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
