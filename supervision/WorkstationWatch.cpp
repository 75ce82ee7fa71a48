/*
 * Watches the other workstations through a heartbeat table shared on the main database.
 * openDatabase keeps the connection string, opens the heartbeat and starts a timer. Each tick
 * writes this workstation's beat and reads every row. It drops supervised workstations whose row
 * is gone and adds new ones. A changed beat counter counts as a frame. One silence limit is then
 * set for all before silence is checked. Failures become a note signalled to the panel, and each
 * state change is raised as a workstation alarm when a sink exists.
 */
#include "supervision/WorkstationWatch.h"

#include "monitor/Alarm.h"
#include "platform/catalogue/Translation.h"
#include "platform/core/Clock.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "supervision/SupervisionAlarms.h"

#include <QSet>

namespace tarnwick {

WorkstationWatch::WorkstationWatch(AlarmSink *alarms, const QString &workstation, QObject *parent)
    : QObject(parent), m_alarms(alarms), m_workstation(workstation)
{
    connect(&m_supervisor, &ServiceSupervisor::stateChanged, this, &WorkstationWatch::stateChanged);
    m_timer.setInterval(beatIntervalMs);
    // Only openDatabase starts the timer, so nothing is watched before a database is opened.
    connect(&m_timer, &QTimer::timeout, this, &WorkstationWatch::tick);
}

WorkstationWatch::~WorkstationWatch()
{
    // On destruction this workstation's row is removed, just as when the connection closes.
    closeDatabase();
}

void WorkstationWatch::openDatabase(const QString &connectionString)
{
    // Kept before the open, so that even after a failed open tick can try again with this string.
    m_connectionString = connectionString;
    try {
        m_heartbeat.open(connectionString);
        setNote(QString());
    } catch (const std::exception &e) {
        setNote(Tr::tr("Radne stanice se ne prate: %1").arg(messageOf(e)));
    }
    m_timer.start();
    // An immediate tick writes the first beat without waiting a whole interval.
    tick();
}

void WorkstationWatch::closeDatabase()
{
    m_timer.stop();
    // With the string cleared, any later tick returns at once.
    m_connectionString.clear();
    if (m_heartbeat.isOpen()) {
        try {
            // Removing its own row lets the other workstations drop it as a run that ended in
            // order rather than as a silence.
            m_heartbeat.remove(m_workstation);
        } catch (const std::exception &e) {
            trace(QStringLiteral("Heartbeat not removed: %1").arg(messageOf(e)));
        }
    }
    m_heartbeat.close();
}

void WorkstationWatch::setNote(const QString &note)
{
    // An unchanged note is dropped, so the trace and the signal follow only a change.
    if (note == m_note)
        return;
    m_note = note;
    if (!note.isEmpty())
        trace(note);
    Q_EMIT noteChanged(note);
}

void WorkstationWatch::tick()
{
    if (m_connectionString.isEmpty())
        return;
    const QDateTime now = Clock::now();
    try {
        if (!m_heartbeat.isOpen())
            m_heartbeat.open(m_connectionString); // a database that went away and came back
        m_heartbeat.beat(m_workstation, now);
        // Rows first seen with a beat time before this moment, forgetAfterHours hours back, are
        // not taken up.
        const QDateTime forgetBefore = now.addSecs(-qint64(forgetAfterHours) * 3600);
        QHash<QString, int> limits;
        const QList<WorkstationBeat> rows = m_heartbeat.read();
        QSet<QString> present;
        for (const WorkstationBeat &b : rows)
            present.insert(b.workstation);
        // A supervised workstation whose row is gone is removed together with its last seen
        // counter. If it was not Active, an Active alarm is raised first so that its open alarms
        // close.
        for (const ServiceStatus &s : m_supervisor.services()) {
            if (present.contains(s.address))
                continue;
            // It ended its run in order: what it was silent for is over.
            if (s.state != ServiceState::Active && m_alarms) {
                ServiceStatus back = s;
                back.state = ServiceState::Active;
                raise(back, now);
            }
            m_supervisor.remove(s.address);
            m_seenBeats.remove(s.address);
        }
        for (const WorkstationBeat &b : rows) {
            // This workstation's own row is skipped; it does not watch itself.
            if (b.workstation == m_workstation)
                continue;
            const auto seen = m_seenBeats.constFind(b.workstation);
            if (seen == m_seenBeats.constEnd()) {
                // A row seen for the first time is skipped only when its beat time is valid and
                // older than forgetBefore; an invalid time is still taken up.
                if (b.beatAt.isValid() && b.beatAt < forgetBefore)
                    continue;
                // Watched from now: its count has to move within the limit.
                m_supervisor.addKnown(b.workstation, QString(), now);
            } else if (*seen != b.beats) {
                // A changed counter counts as a frame. An unchanged one leaves the workstation to
                // fall silent once the limit passes.
                m_supervisor.frameReceived(b.workstation, QString(), now);
            }
            m_seenBeats.insert(b.workstation, b.beats);
            // Every listed workstation gets the same silenceMinutes limit.
            limits.insert(b.workstation, silenceMinutes);
        }
        // Every workstation still supervised gets the limit too, so none is left without one.
        for (const ServiceStatus &s : m_supervisor.services())
            limits.insert(s.address, silenceMinutes);
        m_supervisor.setSilenceLimits(limits);
        m_supervisor.checkSilence(now);
        // A successful round clears a note left by an earlier failure.
        setNote(QString());
    } catch (const std::exception &e) {
        // Without the table nobody is watched: the last states stay as they were.
        m_heartbeat.close();
        setNote(Tr::tr("Radne stanice se ne prate: %1").arg(messageOf(e)));
    }
}

void WorkstationWatch::stateChanged(const ServiceStatus &status, ServiceState from)
{
    trace(QStringLiteral("Nadzor: radna stanica %1: %2 -> %3")
              .arg(status.address, serviceStateCaption(from), serviceStateCaption(status.state)));
    // The alarm's time is the status's since, the moment the state changed.
    raise(status, status.since);
}

void WorkstationWatch::raise(const ServiceStatus &status, const QDateTime &at)
{
    // Without a sink only the trace in stateChanged remains.
    if (!m_alarms)
        return;
    try {
        m_alarms->raiseAlarm(
            supervisionAlarm(SupervisedKind::Workstation, status, m_workstation, at));
    } catch (const std::exception &e) {
        trace(QStringLiteral("Nadzor: alarm nije upisan: %1").arg(messageOf(e)));
    }
}

} // namespace tarnwick
