/*
 * Keeps the alarm journal in a database reached through one connection, either the shared database
 * or a local SQLite file, and writes alarm registrations, acknowledgements, notes and clearings to
 * it. Statements are looked up by name, prepared once and cached until the connection closes; each
 * is finished after use so the cached query can run again. record() and changeOne() write in a
 * transaction that first bumps a change counter and stamps the changed rows with it, which is what
 * changedSince() selects on. record() sorts each alarm into a duplicate journaled elsewhere, a
 * closing that marks open alarms normal, a repeat folded into an open alarm, or a new row.
 */
#include "alarms/AlarmJournal.h"

#include "alarms/AlarmRules.h"
#include "alarms/JournalBinding.h"
#include "db/ADOConnectionMSSQL.h"
#include "db/ConnectionString.h"
#include "platform/core/Error.h"
#include "platform/dataset/SqlScript.h"
#include "resources/ResourcesInit.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>

namespace tarnwick {

using alarmrules::journalTime;

using journalbinding::bind;
using journalbinding::nullableText;

namespace {

// The door as the installation names it; the number only when that is all the alarm has.
QString doorIdText(const Alarm &alarm)
{
    // The text form wins; a negative number stands for no door and gives an empty string.
    if (!alarm.doorIdText.isEmpty())
        return alarm.doorIdText;
    return alarm.doorId >= 0 ? QString::number(alarm.doorId) : QString();
}

void setDoorId(Alarm &alarm, const QVariant &value)
{
    // This is the reverse of doorIdText(): "12" gives doorId 12, while "A3" or an empty value
    // gives -1, and the text is kept either way.
    alarm.doorIdText = value.toString();
    bool number = false;
    const int id = alarm.doorIdText.toInt(&number);
    alarm.doorId = number ? id : -1;
}

} // namespace

AlarmJournal::AlarmJournal() : m_conn(std::make_unique<TADOConnectionMSSQL>()) {}

AlarmJournal::~AlarmJournal()
{
    close();
}

void AlarmJournal::open(const QString &connectionString)
{
    // Closing first drops the statements prepared on the previous connection.
    close();
    m_conn->setConnectionString(connectionString);
    m_conn->open();
    try {
        QSqlDatabase db = m_conn->database();
        QSqlQuery q(db);
        if (m_conn->dialect() == QLatin1String("sqlite")) {
            // A report's long read must not hold back an alarm's write, and a write must not
            // wait long for another one.
            for (const QString &pragma :
                 {QStringLiteral("PRAGMA journal_mode = WAL"),
                  QStringLiteral("PRAGMA synchronous = NORMAL"),
                  QStringLiteral("PRAGMA busy_timeout = %1").arg(writeWaitMs)}) {
                if (!q.exec(pragma))
                    throw Error(providerMessage(q.lastError()));
            }
        } else {
            // Other dialects get the same wait through SET LOCK_TIMEOUT, which, like SQLite's
            // busy_timeout, counts in milliseconds.
            if (!q.exec(QStringLiteral("SET LOCK_TIMEOUT %1").arg(writeWaitMs)))
                throw Error(providerMessage(q.lastError()));
        }
        createTables(QStringLiteral("alarm_schema"));
    } catch (...) {
        // Any failure after the connection opened closes it again, so the journal is not left open
        // without its settings and tables.
        close();
        throw;
    }
}

void AlarmJournal::openFile(const QString &path)
{
    // The folder is made first, so a journal can be created in a folder that does not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFileInfo::exists(path)) {
        // The connection refuses a missing file (a mistyped one must not make a new database);
        // the local journal is ours to create.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
    }
    ConnectionString cs;
    cs.setValue(QStringLiteral("Provider"), QStringLiteral("SQLite"));
    cs.setValue(QStringLiteral("Data Source"), path);
    // open() runs the shared schema, and the local file then gets its own tables on top.
    open(cs.toString());
    try {
        createTables(QStringLiteral("alarm_local_schema"));
    } catch (...) {
        close();
        throw;
    }
}

void AlarmJournal::close()
{
    // Cached statements belong to this connection, so they are dropped with it, and the
    // transaction flag is reset.
    m_statements.clear();
    m_inTransaction = false;
    m_conn->close();
}

bool AlarmJournal::isOpen() const
{
    return m_conn->isOpen();
}

QString AlarmJournal::dialect() const
{
    return m_conn->dialect();
}

QString AlarmJournal::connectionString() const
{
    return m_conn->ConnectionString();
}

void AlarmJournal::createTables(const QString &scriptName)
{
    // The script is chosen by dialect and split into statements, which run one by one outside any
    // transaction; a failure throws the provider's message and leaves the earlier statements done.
    const QStringList statements =
        scriptStatements(m_conn->dialect(), sqlText(m_conn->dialect(), scriptName));
    QSqlDatabase db = m_conn->database();
    for (const QString &statement : statements) {
        // Blank pieces of the script are skipped rather than sent to the provider.
        if (statement.trimmed().isEmpty())
            continue;
        QSqlQuery q(db);
        if (!q.exec(statement))
            throw Error(providerMessage(q.lastError()));
    }
}

QSqlQuery &AlarmJournal::statement(const QString &name)
{
    // A closed journal throws here instead of preparing a query on a closed connection.
    if (!isOpen())
        throw Error(QStringLiteral("The alarm journal is not open"));
    auto it = m_statements.find(name);
    if (it == m_statements.end()) {
        QSqlQuery q(m_conn->database());
        if (!q.prepare(sqlText(m_conn->dialect(), name)))
            throw Error(providerMessage(q.lastError()));
        // Each name is prepared once per connection, and later calls reuse the same QSqlQuery, so
        // each caller binds every placeholder it uses before executing.
        it = m_statements.insert(name, q);
    }
    return *it;
}

void AlarmJournal::exec(QSqlQuery &q)
{
    if (!q.exec()) {
        const QString message = providerMessage(q.lastError());
        // The query is finished before the throw because it stays in the cache and must be ready
        // for its next use.
        q.finish();
        throw Error(message);
    }
}

void AlarmJournal::begin()
{
    QSqlDatabase db = m_conn->database();
    if (m_conn->dialect() == QLatin1String("sqlite")) {
        // Take the write lock at once: a deferred transaction that reads first and writes later
        // can find the database changed under it and fail without waiting.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            throw Error(providerMessage(q.lastError()));
    } else if (!db.transaction()) {
        throw Error(providerMessage(db.lastError()));
    }
    // The flag is set only once the transaction has really started, so a rollback() after a failed
    // begin does nothing.
    m_inTransaction = true;
}

void AlarmJournal::commit()
{
    QSqlDatabase db = m_conn->database();
    // All cached statements are finished first, so none of this transaction's statements is still
    // active when it ends.
    for (QSqlQuery &q : m_statements)
        q.finish();
    if (m_conn->dialect() == QLatin1String("sqlite")) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("COMMIT")))
            throw Error(providerMessage(q.lastError()));
    } else if (!db.commit()) {
        throw Error(providerMessage(db.lastError()));
    }
    m_inTransaction = false;
}

void AlarmJournal::rollback()
{
    // Does nothing outside a transaction or on a closed journal, so catch blocks can call it
    // freely; its own errors are not reported, which lets the original exception propagate.
    if (!m_inTransaction || !isOpen())
        return;
    // The flag is cleared first, so even a failing rollback leaves the journal out of transaction
    // mode.
    m_inTransaction = false;
    for (QSqlQuery &q : m_statements)
        q.finish();
    QSqlDatabase db = m_conn->database();
    if (m_conn->dialect() == QLatin1String("sqlite")) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("ROLLBACK"));
    } else {
        db.rollback();
    }
}

qint64 AlarmJournal::bump()
{
    // The counter is bumped and read inside the caller's transaction, so the number read is this
    // transaction's own; no row gives 0.
    exec(statement(QStringLiteral("alarm_counter_bump")));
    QSqlQuery &read = statement(QStringLiteral("alarm_counter_read"));
    exec(read);
    const qint64 seq = read.next() ? read.value(0).toLongLong() : 0;
    read.finish();
    return seq;
}

AlarmJournal::Result AlarmJournal::record(const Alarm &alarm)
{
    begin();
    try {
        const qint64 seq = bump();
        const QString when = journalTime(alarm.eventDateTime).toString();
        // Classes keyed by source skip the seen table and are looked up by class and source
        // instead of terminal and card.
        const bool bySource = alarmrules::keyedBySource(alarm.eventClass);
        bool duplicate = false;

        if (!bySource) {
            QSqlQuery &seen = statement(QStringLiteral("alarm_seen_insert"));
            bind(seen, QStringLiteral("TermID"), alarm.termId);
            bind(seen, QStringLiteral("EventClass"), alarm.eventClass);
            bind(seen, QStringLiteral("MediaID"),
                 alarm.mediaId.isNull() ? QStringLiteral("") : alarm.mediaId);
            bind(seen, QStringLiteral("EventDateTime"), when);
            bind(seen, QStringLiteral("SeenAt"), journalTime(QDateTime::currentDateTime()));
            exec(seen);
            // No row inserted means the registration is already in the seen table.
            duplicate = seen.numRowsAffected() == 0;
            seen.finish();
            // Another workstation journaled the registration meanwhile; only what the operator
            // did with it here, while it waited in the local journal, is still to be carried.
            if (duplicate && (alarm.state == AlarmState::New || alarmrules::closesPair(alarm))) {
                // The rollback also undoes the counter bump, so a skipped duplicate moves no
                // counter.
                rollback();
                return {Outcome::Duplicate, 0};
            }
        }

        Result result;
        if (alarmrules::closesPair(alarm)) {
            // A closing code of no known pair marks nothing (-1 would match every alarm of the
            // terminal that has no pair); the supervision's go by their source.
            const int pair = alarmrules::pairCode(alarm.eventClass, alarm.eventCode);
            QList<qint64> open;
            if (bySource || pair >= 0) {
                QSqlQuery &find = statement(bySource ? QStringLiteral("alarm_find_source_open")
                                                     : QStringLiteral("alarm_find_pair"));
                if (bySource) {
                    bind(find, QStringLiteral("EventClass"), alarm.eventClass);
                    bind(find, QStringLiteral("Source"), alarm.source);
                } else {
                    bind(find, QStringLiteral("TermID"), alarm.termId);
                    bind(find, QStringLiteral("PairCode"), pair);
                }
                exec(find);
                while (find.next())
                    open << find.value(0).toLongLong();
                find.finish();
            }
            // With no open alarm to mark, the outcome is NoneToMark, yet the closing is still kept
            // when m_keepsClosings is set.
            result.outcome = open.isEmpty() ? Outcome::NoneToMark : Outcome::MarkedNormal;
            if (m_keepsClosings)
                keepClosing(alarm, when);
            for (qint64 id : open) {
                QSqlQuery &normal = statement(QStringLiteral("alarm_normal"));
                bind(normal, QStringLiteral("At"), journalTime(QDateTime::currentDateTime()));
                bind(normal, QStringLiteral("ChangeSeq"), seq);
                bind(normal, QStringLiteral("AlarmID"), id);
                exec(normal);
                normal.finish();
                // When several open alarms are marked, the result names the first one found.
                if (!result.alarmId)
                    result.alarmId = id;
            }
        } else {
            QSqlQuery &find = statement(bySource ? QStringLiteral("alarm_find_source_repeat")
                                                 : QStringLiteral("alarm_find_repeat"));
            bind(find, QStringLiteral("EventClass"), alarm.eventClass);
            if (bySource) {
                bind(find, QStringLiteral("Source"), alarm.source);
                bind(find, QStringLiteral("EventCode"), alarm.eventCode);
            } else {
                bind(find, QStringLiteral("TermID"), alarm.termId);
                bind(find, QStringLiteral("ByCard"),
                     alarmrules::repeatsByCard(alarm.eventClass) ? 1 : 0);
                bind(find, QStringLiteral("MediaID"),
                     alarm.mediaId.isNull() ? QStringLiteral("") : alarm.mediaId);
            }
            exec(find);
            const qint64 found = find.next() ? find.value(0).toLongLong() : 0;
            find.finish();
            // An alarm moved from the local journal that was handled there is history of its
            // own: folded into an open one, its acknowledgement, note and clearing would be lost.
            const qint64 open = alarm.state == AlarmState::Cleared && !duplicate ? 0 : found;
            if (duplicate) {
                if (open)
                    carryAcknowledgement(alarm, open, seq);
                result = {Outcome::Duplicate, open};
            } else if (open) {
                QSqlQuery &repeat = statement(QStringLiteral("alarm_repeat"));
                // A registration adds one; an alarm moved from the local journal brings its own.
                bind(repeat, QStringLiteral("Add"), std::max(1, alarm.occurrences));
                bind(repeat, QStringLiteral("LastAt"), when);
                bind(repeat, QStringLiteral("ChangeSeq"), seq);
                bind(repeat, QStringLiteral("AlarmID"), open);
                exec(repeat);
                repeat.finish();
                if (alarm.state == AlarmState::Acknowledged)
                    carryAcknowledgement(alarm, open, seq);
                result = {Outcome::Repeated, open};
            } else {
                QSqlQuery &insert = statement(QStringLiteral("alarm_insert"));
                bind(insert, QStringLiteral("EventClass"), alarm.eventClass);
                bind(insert, QStringLiteral("Priority"), alarm.priority);
                bind(insert, QStringLiteral("State"), int(alarm.state));
                bind(insert, QStringLiteral("Occurrences"), std::max(1, alarm.occurrences));
                bind(insert, QStringLiteral("EventCode"), alarm.eventCode);
                bind(insert, QStringLiteral("PairCode"),
                     alarmrules::pairCode(alarm.eventClass, alarm.eventCode));
                bind(insert, QStringLiteral("Title"), nullableText(alarm.title));
                bind(insert, QStringLiteral("AlarmText"), nullableText(alarm.text));
                bind(insert, QStringLiteral("TermID"), alarm.termId);
                bind(insert, QStringLiteral("TermName"), nullableText(alarm.termName));
                bind(insert, QStringLiteral("DoorID"), nullableText(doorIdText(alarm)));
                bind(insert, QStringLiteral("DoorName"), nullableText(alarm.doorName));
                bind(insert, QStringLiteral("MediaID"),
                     alarm.mediaId.isNull() ? QStringLiteral("") : alarm.mediaId);
                bind(insert, QStringLiteral("EmpID"), nullableText(alarm.empId));
                bind(insert, QStringLiteral("LastName"), nullableText(alarm.lastName));
                bind(insert, QStringLiteral("FirstName"), nullableText(alarm.firstName));
                bind(insert, QStringLiteral("Source"), nullableText(alarm.source));
                bind(insert, QStringLiteral("EventDateTime"), when);
                bind(insert, QStringLiteral("RaisedAt"),
                     journalTime(alarm.raisedAt.isValid() ? alarm.raisedAt
                                                          : QDateTime::currentDateTime()));
                bind(insert, QStringLiteral("LastAt"),
                     journalTime(alarm.lastAt.isValid() ? alarm.lastAt : alarm.eventDateTime));
                bind(insert, QStringLiteral("Workstation"), alarm.workstation);
                bind(insert, QStringLiteral("AckBy"), nullableText(alarm.ackBy));
                bind(insert, QStringLiteral("AckAt"), journalTime(alarm.ackAt));
                bind(insert, QStringLiteral("AckNote"), nullableText(alarm.ackNote));
                bind(insert, QStringLiteral("ClearedBy"), nullableText(alarm.clearedBy));
                bind(insert, QStringLiteral("ClearedAt"), journalTime(alarm.clearedAt));
                bind(insert, QStringLiteral("Normal"), alarm.normal ? 1 : 0);
                bind(insert, QStringLiteral("Masked"), alarm.masked ? 1 : 0);
                bind(insert, QStringLiteral("ChangeSeq"), seq);
                exec(insert);
                // The insert hands back the new row's number as a result row; without one, the
                // throw below rolls the whole registration back.
                const qint64 id = insert.next() ? insert.value(0).toLongLong() : 0;
                insert.finish();
                if (!id)
                    throw Error(QStringLiteral("The alarm journal gave no number to a new alarm"));
                result = {Outcome::Raised, id};
            }
        }
        commit();
        return result;
    } catch (...) {
        // Any failure undoes the whole registration, counter bump included, and rethrows.
        rollback();
        throw;
    }
}

void AlarmJournal::carryAcknowledgement(const Alarm &alarm, qint64 into, qint64 seq)
{
    // The operator here saw and acknowledged the condition; as with any later occurrence of an
    // acknowledged alarm, the open one is acknowledged too. One acknowledged on the database
    // meanwhile keeps its own, and the note from here is added to it.
    QSqlQuery &ack = statement(QStringLiteral("alarm_ack"));
    bind(ack, QStringLiteral("Who"), alarm.ackBy);
    bind(ack, QStringLiteral("At"), journalTime(alarm.ackAt));
    bind(ack, QStringLiteral("Note"), nullableText(alarm.ackNote));
    bind(ack, QStringLiteral("ChangeSeq"), seq);
    bind(ack, QStringLiteral("AlarmID"), into);
    exec(ack);
    // No row changed is taken as the alarm already being acknowledged; only then is a non-empty
    // note written through alarm_note, and an empty note adds nothing.
    const bool acknowledged = ack.numRowsAffected() > 0;
    ack.finish();
    if (acknowledged || alarm.ackNote.isEmpty())
        return;
    QSqlQuery &note = statement(QStringLiteral("alarm_note"));
    bind(note, QStringLiteral("Note"), alarm.ackNote);
    bind(note, QStringLiteral("ChangeSeq"), seq);
    bind(note, QStringLiteral("AlarmID"), into);
    exec(note);
    note.finish();
}

void AlarmJournal::keepClosing(const Alarm &alarm, const QString &when)
{
    // This runs inside record()'s transaction, before the open alarms are marked normal.
    QSqlQuery &q = statement(QStringLiteral("alarm_closing_insert"));
    bind(q, QStringLiteral("EventClass"), alarm.eventClass);
    bind(q, QStringLiteral("EventCode"), alarm.eventCode);
    bind(q, QStringLiteral("TermID"), alarm.termId);
    bind(q, QStringLiteral("MediaID"), alarm.mediaId.isNull() ? QStringLiteral("") : alarm.mediaId);
    bind(q, QStringLiteral("EventDateTime"), when);
    bind(q, QStringLiteral("RaisedAt"),
         journalTime(alarm.raisedAt.isValid() ? alarm.raisedAt : QDateTime::currentDateTime()));
    bind(q, QStringLiteral("Workstation"), alarm.workstation);
    bind(q, QStringLiteral("Source"), nullableText(alarm.source));
    exec(q);
    q.finish();
}

QList<KeptClosing> AlarmJournal::keptClosings()
{
    QSqlQuery &q = statement(QStringLiteral("alarm_closing_select"));
    exec(q);
    // One reader serves all rows of this read.
    alarmrules::JournalTimeReader times;
    QList<KeptClosing> rows;
    while (q.next()) {
        KeptClosing &c = rows.emplaceBack();
        c.closingId = q.value(0).toLongLong();
        c.afterAlarmId = q.value(1).toLongLong();
        c.alarm.eventClass = q.value(2).toString();
        c.alarm.eventCode = q.value(3).toInt();
        // Kept closings are closings by definition, so closesPair is set rather than read.
        c.alarm.closesPair = true;
        c.alarm.termId = q.value(4).toInt();
        c.alarm.mediaId = q.value(5).toString();
        c.alarm.eventDateTime = times.read(q.value(6));
        // The row holds only the event time, so lastAt takes it too.
        c.alarm.lastAt = c.alarm.eventDateTime;
        c.alarm.raisedAt = times.read(q.value(7));
        c.alarm.workstation = q.value(8).toString();
        c.alarm.source = q.value(9).toString();
    }
    q.finish();
    return rows;
}

void AlarmJournal::removeKeptClosing(qint64 closingId)
{
    QSqlQuery &q = statement(QStringLiteral("alarm_closing_delete"));
    bind(q, QStringLiteral("ClosingID"), closingId);
    exec(q);
    q.finish();
}

bool AlarmJournal::changeOne(const QString &statementName, qint64 alarmId,
                             const std::function<void(QSqlQuery &)> &bindValues)
{
    // One alarm's row changed and the change counter moved, together or not at all; an alarm
    // that is not there (any more) changes nothing.
    begin();
    try {
        const qint64 seq = bump();
        QSqlQuery &q = statement(statementName);
        bindValues(q);
        bind(q, QStringLiteral("ChangeSeq"), seq);
        bind(q, QStringLiteral("AlarmID"), alarmId);
        exec(q);
        const bool done = q.numRowsAffected() > 0;
        q.finish();
        // When nothing changed, the rollback also undoes the bump, so the counter moves only with
        // a real change.
        if (done)
            commit();
        else
            rollback();
        return done;
    } catch (...) {
        rollback();
        throw;
    }
}

bool AlarmJournal::acknowledge(qint64 alarmId, const QString &who, const QString &note,
                               const QDateTime &at)
{
    // Only Who, At and Note are bound here; changeOne() adds ChangeSeq and AlarmID.
    return changeOne(QStringLiteral("alarm_ack"), alarmId, [&](QSqlQuery &q) {
        bind(q, QStringLiteral("Who"), who);
        bind(q, QStringLiteral("At"), journalTime(at));
        bind(q, QStringLiteral("Note"), nullableText(note));
    });
}

bool AlarmJournal::addNote(qint64 alarmId, const QString &note)
{
    return changeOne(QStringLiteral("alarm_note"), alarmId,
                     [&](QSqlQuery &q) { bind(q, QStringLiteral("Note"), note); });
}

bool AlarmJournal::clear(qint64 alarmId, const QString &who, const QDateTime &at)
{
    return changeOne(QStringLiteral("alarm_clear"), alarmId, [&](QSqlQuery &q) {
        bind(q, QStringLiteral("Who"), who);
        bind(q, QStringLiteral("At"), journalTime(at));
    });
}

void AlarmJournal::audit(const AuditEntry &entry)
{
    QSqlQuery &q = statement(QStringLiteral("audit_insert"));
    bind(q, QStringLiteral("At"), journalTime(entry.at));
    bind(q, QStringLiteral("Workstation"), entry.workstation);
    bind(q, QStringLiteral("OsUser"), entry.osUser);
    bind(q, QStringLiteral("Operator"),
         entry.operatorName.isNull() ? QStringLiteral("") : entry.operatorName);
    bind(q, QStringLiteral("Action"), entry.action);
    bind(q, QStringLiteral("AlarmID"),
         entry.alarmId ? QVariant(entry.alarmId) : QVariant(QMetaType::fromType<qint64>()));
    bind(q, QStringLiteral("Details"), nullableText(entry.details));
    exec(q);
    q.finish();
}

qint64 AlarmJournal::changeCounter()
{
    QSqlQuery &q = statement(QStringLiteral("alarm_counter_read"));
    exec(q);
    const qint64 seq = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return seq;
}

QList<Alarm> AlarmJournal::readAlarms(QSqlQuery &q)
{
    alarmrules::JournalTimeReader times;
    QList<Alarm> rows;
    while (q.next()) {
        Alarm &a = rows.emplaceBack();
        // The column order must match every statement read through here, from the id at 0 to
        // masked at 27.
        a.id = q.value(0).toLongLong();
        a.eventClass = q.value(1).toString();
        a.priority = q.value(2).toInt();
        // Out-of-range states are pinned to the enum's range: 5 reads as 2 and -1 as 0.
        a.state = AlarmState(std::clamp(q.value(3).toInt(), 0, 2));
        a.occurrences = q.value(4).toInt();
        a.eventCode = q.value(5).toInt();
        a.title = q.value(6).toString();
        a.text = q.value(7).toString();
        a.termId = q.value(8).toInt();
        a.termName = q.value(9).toString();
        setDoorId(a, q.value(10));
        a.doorName = q.value(11).toString();
        a.mediaId = q.value(12).toString();
        a.empId = q.value(13).toString();
        a.lastName = q.value(14).toString();
        a.firstName = q.value(15).toString();
        a.source = q.value(16).toString();
        a.eventDateTime = times.read(q.value(17));
        a.raisedAt = times.read(q.value(18));
        a.lastAt = times.read(q.value(19));
        a.workstation = q.value(20).toString();
        a.ackBy = q.value(21).toString();
        a.ackAt = times.read(q.value(22));
        a.ackNote = q.value(23).toString();
        a.clearedBy = q.value(24).toString();
        a.clearedAt = times.read(q.value(25));
        a.normal = q.value(26).toInt() != 0;
        a.masked = q.value(27).toInt() != 0;
    }
    q.finish();
    return rows;
}

QList<Alarm> AlarmJournal::changedSince(qint64 counter)
{
    // Works because each write through record() and changeOne() stamps its rows with the bumped
    // counter as ChangeSeq.
    QSqlQuery &q = statement(QStringLiteral("alarm_changed"));
    bind(q, QStringLiteral("Since"), counter);
    exec(q);
    return readAlarms(q);
}

QList<Alarm> AlarmJournal::load(const QDateTime &handledSince)
{
    QSqlQuery &q = statement(QStringLiteral("alarm_load"));
    // Forward-only lets the driver stream a long read without keeping earlier rows; the setting
    // stays on the cached query.
    q.setForwardOnly(true);
    bind(q, QStringLiteral("HandledSince"), journalTime(handledSince));
    exec(q);
    return readAlarms(q);
}

QList<Alarm> AlarmJournal::loadHandled(const QDateTime &handledSince)
{
    QSqlQuery &q = statement(QStringLiteral("alarm_load_handled"));
    q.setForwardOnly(true);
    bind(q, QStringLiteral("HandledSince"), journalTime(handledSince));
    exec(q);
    return readAlarms(q);
}

QList<Alarm> AlarmJournal::loadPage(qint64 below, int rows)
{
    QSqlQuery &q = statement(QStringLiteral("alarm_load_page"));
    q.setForwardOnly(true);
    bind(q, QStringLiteral("Below"), below);
    bind(q, QStringLiteral("Rows"), rows);
    exec(q);
    return readAlarms(q);
}

QList<AuditEntry> AlarmJournal::audits()
{
    QSqlQuery &q = statement(QStringLiteral("audit_select"));
    exec(q);
    QList<AuditEntry> rows;
    while (q.next()) {
        AuditEntry e;
        e.auditId = q.value(0).toLongLong();
        e.at = alarmrules::fromJournalTime(q.value(1));
        e.workstation = q.value(2).toString();
        e.osUser = q.value(3).toString();
        e.operatorName = q.value(4).toString();
        e.action = q.value(5).toString();
        e.alarmId = q.value(6).toLongLong();
        e.details = q.value(7).toString();
        rows << e;
    }
    q.finish();
    return rows;
}

void AlarmJournal::removeAlarm(qint64 alarmId)
{
    // This runs outside any transaction and moves no counter, as does removeAudit().
    QSqlQuery &q = statement(QStringLiteral("alarm_delete"));
    bind(q, QStringLiteral("AlarmID"), alarmId);
    exec(q);
    q.finish();
}

void AlarmJournal::removeAudit(qint64 auditId)
{
    QSqlQuery &q = statement(QStringLiteral("audit_delete"));
    bind(q, QStringLiteral("AuditID"), auditId);
    exec(q);
    q.finish();
}

int AlarmJournal::purge(const QDateTime &before)
{
    // Both deletions commit together or not at all, and no counter is bumped.
    begin();
    try {
        QSqlQuery &q = statement(QStringLiteral("alarm_purge"));
        bind(q, QStringLiteral("Before"), journalTime(before));
        exec(q);
        // Only the alarms removed are counted; the seen rows purged with them are not.
        const int removed = q.numRowsAffected();
        q.finish();
        QSqlQuery &seen = statement(QStringLiteral("alarm_seen_purge"));
        bind(seen, QStringLiteral("Before"), journalTime(before));
        exec(seen);
        seen.finish();
        commit();
        return removed;
    } catch (...) {
        rollback();
        throw;
    }
}

} // namespace tarnwick
