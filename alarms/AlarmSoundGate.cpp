#include "alarms/AlarmSoundGate.h"

#include <QCoreApplication>
#include <QTimer>

namespace tarnwick {

void AlarmSoundGate::play(const QString &fileName)
{
    if (m_state->armed) {
        m_state->armed = false;
        if (!m_state->sounds)
            return;
    }
    m_inner.play(fileName);
}

void AlarmSoundGate::decideNext(bool sounds)
{
    m_state->armed = true;
    m_state->sounds = sounds;
    // An alarm whose class has no sound file plays nothing: its decision must not fall on the
    // next registration's sound.
    const quint64 generation = ++m_state->generation;
    std::weak_ptr<State> state = m_state;
    QTimer::singleShot(0, QCoreApplication::instance(), [state, generation] {
        if (const std::shared_ptr<State> s = state.lock(); s && generation == s->generation)
            s->armed = false;
    });
}

} // namespace tarnwick
