#include "alarms/AlarmSoundGate.h"

#include <QCoreApplication>
#include <QTimer>

namespace tarnwick {

void AlarmSoundGate::play(const QString &fileName)
{
    if (m_armed) {
        m_armed = false;
        if (!m_sounds)
            return;
    }
    m_inner.play(fileName);
}

void AlarmSoundGate::decideNext(bool sounds)
{
    m_armed = true;
    m_sounds = sounds;
    // An alarm whose class has no sound file plays nothing: its decision must not fall on the
    // next registration's sound.
    const quint64 generation = ++m_generation;
    QTimer::singleShot(0, QCoreApplication::instance(), [this, generation] {
        if (generation == m_generation)
            m_armed = false;
    });
}

} // namespace tarnwick
