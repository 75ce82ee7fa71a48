/*
 * Turns the alarms this console journals into sound. The queue's alarmRecorded signal drives
 * onRecorded. Without a gate it plays the class's sound file itself. With a gate it only tells the
 * gate whether the play that follows should sound. sounds() is the one test for the mask, the mute
 * window and the flood gap. m_lastSound, set whenever a sound is played or allowed, feeds that
 * gap. A timer started in the constructor calls repeatRound, which ends an expired mute and
 * replays the most urgent new alarm of a repeating class.
 */
#include "alarms/AlarmSound.h"

#include "alarms/AlarmSettings.h"
#include "alarms/AlarmSoundGate.h"
#include "platform/core/Clock.h"
#include "platform/sound/WavePlayer.h"
#include "settings/FormStorage.h"

namespace tarnwick {

AlarmSound::AlarmSound(AlarmQueue &queue, const FormStorage &settings, WavePlayer &player,
                       QObject *parent)
    : QObject(parent), m_queue(queue), m_settings(settings), m_player(player)
{
    // onRecorded is the only way a journaled alarm reaches the sound here.
    connect(&m_queue, &AlarmQueue::alarmRecorded, this, &AlarmSound::onRecorded);
    m_repeat.setInterval(repeatMs);
    connect(&m_repeat, &QTimer::timeout, this, &AlarmSound::repeatRound);
    m_repeat.start();
}

void AlarmSound::mute()
{
    // Each call restarts the 5 minutes from now and emits mutedChanged(true), even when already
    // muted.
    m_mutedUntil = Clock::now().addSecs(qint64(muteMinutes) * 60);
    m_queue.recordMute();
    Q_EMIT mutedChanged(true);
}

bool AlarmSound::isMuted() const
{
    // An invalid time (never muted, or reset by repeatRound) means not muted.
    return m_mutedUntil.isValid() && Clock::now() < m_mutedUntil;
}

void AlarmSound::onRecorded(const AlarmEntry &entry, AlarmJournal::Outcome outcome)
{
    const bool alarmSound =
        outcome == AlarmJournal::Outcome::Raised || outcome == AlarmJournal::Outcome::Repeated;
    if (m_gate) {
        // A closing code sounds as it always did; a registration that another workstation
        // journaled first sounds there, not here.
        if (outcome == AlarmJournal::Outcome::Duplicate) {
            // The same registration again: silent here when another workstation holds it.
            const AlarmEntry *held = m_queue.entry(m_queue.newAlarmLike(entry.alarm));
            // The queue's entry for a new alarm like this one, if it was journaled on another
            // workstation, keeps the gate silent. Otherwise the usual test runs with fresh false,
            // so a priority-1 duplicate stays silent under mute.
            m_gate->decideNext(!(held && !m_queue.isFromHere(*held)) && sounds(entry.alarm, false));
        } else if (alarmSound) {
            const bool plays = sounds(entry.alarm, outcome == AlarmJournal::Outcome::Raised);
            // The gate plays later, so m_lastSound is set here on the decision, so that the flood
            // gap counts it.
            m_gate->decideNext(plays);
            if (plays)
                m_lastSound = Clock::now();
        }
        // Returning here keeps the sound from being played a second time alongside the gate's
        // play.
        return;
    }
    if (alarmSound)
        play(entry.alarm, outcome == AlarmJournal::Outcome::Raised);
}

bool AlarmSound::sounds(const Alarm &alarm, bool fresh) const
{
    if (alarm.masked || m_queue.isMasked(alarm.termId))
        return false;
    // Only a new alarm of the highest priority sounds through the silence.
    if (isMuted() && !(fresh && alarm.priority == 1))
        return false;
    const QDateTime now = Clock::now();
    // While flooding, a sound 4 s after the last gives 4000 < 10000, so it stays silent. Without a
    // flood, or with no earlier sound, it sounds.
    return !(m_queue.flooding() && m_lastSound.isValid() && m_lastSound.msecsTo(now) < floodGapMs);
}

bool AlarmSound::play(const Alarm &alarm, bool fresh)
{
    if (!sounds(alarm, fresh))
        return false;
    const QString file =
        m_settings.readValue(QStringLiteral("edtSoundFile") + alarm.eventClass).toString();
    // No file: nothing plays and m_lastSound stays, so no flood gap starts.
    if (file.isEmpty())
        return false;
    m_player.play(file);
    m_lastSound = Clock::now();
    return true;
}

void AlarmSound::repeatRound()
{
    // An expired mute is reset and announced here, so mutedChanged(false) can come up to 10 s
    // after the mute ends.
    if (m_mutedUntil.isValid() && !isMuted()) {
        m_mutedUntil = QDateTime();
        Q_EMIT mutedChanged(false);
    }
    // The most urgent alarm still new of a class that repeats: highest priority, then newest.
    const Alarm *chosen = nullptr;
    for (const AlarmEntry &e : m_queue.entries()) {
        const Alarm &a = e.alarm;
        if (a.state != AlarmState::New || !m_queue.isFromHere(e) || m_queue.isHidden(e))
            continue;
        if (alarmsettings::soundRepeat(m_settings, a.eventClass) !=
            alarmsettings::SoundRepeat::UntilAcknowledged)
            continue;
        // A lower number wins: priorities 2 and 1 pick 1. Between two priority-1 alarms raised at
        // 10:00 and 10:05, the 10:05 one wins.
        if (!chosen || a.priority < chosen->priority ||
            (a.priority == chosen->priority && a.raisedAt > chosen->raisedAt))
            chosen = &a;
    }
    // Passes fresh as false, so under mute even a priority-1 alarm stays silent, and the flood gap
    // still applies.
    if (chosen)
        play(*chosen, false);
}

} // namespace tarnwick
