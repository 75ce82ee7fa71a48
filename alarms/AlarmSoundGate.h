#pragma once

#include "platform/sound/WavePlayer.h"

#include <memory>

namespace tarnwick {

// The wave player of the live registrations, with the console's say over the sound of an alarm:
// a registration raises its alarm and then plays its class's sound, so the console, when it has
// journaled the alarm, decides whether the play that follows sounds (not for a masked terminal,
// not under "Utišaj" unless it is a new priority-1 alarm, at most one in 10 s in a flood, not
// for a registration another workstation journaled first). A decision holds for the next play of
// the same pass of the event loop only; every other play (a sound without an alert, the settings
// dialog's test) passes through unchanged.
class AlarmSoundGate : public WavePlayer
{
public:
    explicit AlarmSoundGate(WavePlayer &inner) : m_inner(inner) {}

    void play(const QString &fileName) override;

    // The decision for the next play.
    void decideNext(bool sounds);
    bool isArmed() const { return m_state->armed; }

private:
    struct State
    {
        bool armed = false;
        bool sounds = true;
        quint64 generation = 0;
    };
    WavePlayer &m_inner;
    // Shared with the disarming timer, which may fire after the gate is gone.
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace tarnwick
