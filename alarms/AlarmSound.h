#pragma once

#include "alarms/AlarmQueue.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

namespace tarnwick {

class FormStorage;
class AlarmSoundGate;
class WavePlayer;

// The sound of the alarms raised on this workstation (another workstation's alarm sounds there,
// not here), through the class's sound file (edtSoundFile<Class>):
// - once when it is raised or repeats, unless its terminal is masked;
// - for the classes set to "until acknowledged", again every 10 s while one of its alarms is new;
// - "Utišaj" silences for 5 minutes; a new priority-1 alarm sounds through it;
// - while alarms flood in, at most one sound per 10 s.
class AlarmSound : public QObject
{
    Q_OBJECT
public:
    static constexpr int repeatMs = 10'000;
    static constexpr int muteMinutes = 5;
    static constexpr int floodGapMs = 10'000;

    AlarmSound(AlarmQueue &queue, const FormStorage &settings, WavePlayer &player,
               QObject *parent = nullptr);

    void mute();
    bool isMuted() const;
    QDateTime mutedUntil() const { return m_mutedUntil; }

    // When the registration's own reaction plays the class's sound through a gate, the console
    // decides there whether it sounds instead of playing it a second time; it still repeats it.
    void setGate(AlarmSoundGate *gate) { m_gate = gate; }

    // The 10-second round of "until acknowledged" (run by the timer; tests call it).
    void repeatRound();

Q_SIGNALS:
    void mutedChanged(bool muted);

private:
    void onRecorded(const AlarmEntry &entry, AlarmJournal::Outcome outcome);
    bool sounds(const Alarm &alarm, bool fresh) const;
    bool play(const Alarm &alarm, bool fresh);

    AlarmQueue &m_queue;
    const FormStorage &m_settings;
    WavePlayer &m_player;
    QDateTime m_mutedUntil;
    QDateTime m_lastSound;
    AlarmSoundGate *m_gate = nullptr;
    QTimer m_repeat;
};

} // namespace tarnwick
