#pragma once

#include <QObject>
#include <QString>

namespace tarnwick {

// Why sounds do not play, kept so that the operator learns it once per cause instead of sitting
// through a silent night. A player reports every attempt; the state changes, and changed() is
// signalled, only when the cause is another than before (a sound that plays again clears it).
class SoundHealth : public QObject
{
    Q_OBJECT
public:
    enum class Problem
    {
        None,
        NoSoundSystem,     // the sound library could not start at all
        FileMissing,       // the class's WAV file does not exist
        FileUnreadable,    // it exists but cannot be read
        DeviceUnavailable, // a readable file, but no sound device took it
        PlaybackFailed,    // started, then failed while playing
    };

    explicit SoundHealth(QObject *parent = nullptr);

    // file: the WAV file asked for; detail: the sound library's own words, for the details only.
    void report(Problem problem, const QString &file = {}, const QString &detail = {});

    Problem problem() const { return m_problem; }
    QString file() const { return m_file; }
    QString detail() const { return m_detail; }

Q_SIGNALS:
    void changed();

private:
    Problem m_problem = Problem::None;
    QString m_file;
    QString m_detail;
};

} // namespace tarnwick
