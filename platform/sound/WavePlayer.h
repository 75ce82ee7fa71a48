#pragma once

#include "platform/sound/SoundHealth.h"

#include <QPointer>
#include <QString>

namespace tarnwick {

// Plays a WAV file by name, asynchronously: play() returns at once, the sound plays on in the
// background and does not loop. A new sound stops the one still playing; an empty name plays
// nothing; a file that is missing or cannot be played gives the desktop's default sound instead,
// without a message.
class WavePlayer
{
public:
    virtual ~WavePlayer() = default;
    virtual void play(const QString &fileName) = 0;

    // Where the player says whether its sounds play; none by default.
    void setHealth(SoundHealth *health) { m_health = health; }
    SoundHealth *health() const { return m_health; }

protected:
    void reportSound(SoundHealth::Problem problem, const QString &file = {},
                     const QString &detail = {})
    {
        if (m_health)
            m_health->report(problem, file, detail);
    }

private:
    QPointer<SoundHealth> m_health;
};

} // namespace tarnwick
