#include "platform/sound/CanberraWavePlayer.h"

#include "platform/core/Trace.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <canberra.h>

namespace tarnwick {

const char *const CanberraWavePlayer::defaultSoundId = "bell";

namespace {

// One libcanberra context serves every player of the process and is never destroyed.
// Destroying a context unloads its backend module while a playback thread of a cancelled sound
// may still be running the module's last instructions (after its finished callback); the
// thread then jumps into unmapped code. Cancelling and waiting for the callbacks cannot close
// that gap, keeping the context can. It is left to the end of the process on purpose, and so
// is this object, which the playback threads reach until then.
struct Playback
{
    QMutex mutex; // never held while calling libcanberra: its callbacks take it
    ca_context *context = nullptr;
    quint32 lastId = 0;
    // Every sound started and not reported as ended, with the player that waits for its end
    // (none once that player is gone).
    QHash<quint32, CanberraWavePlayer *> inFlight;
};

Playback &playback()
{
    static Playback *const shared = [] {
        auto *p = new Playback;
        if (ca_context_create(&p->context) == CA_SUCCESS)
            ca_context_change_props(p->context, CA_PROP_APPLICATION_NAME, "Tarnwick", nullptr);
        else
            p->context = nullptr;
        return p;
    }();
    return *shared;
}

} // namespace

CanberraWavePlayer::CanberraWavePlayer(QObject *parent) : QObject(parent)
{
    playback(); // the context is made on the thread that makes the first player
    connect(this, &CanberraWavePlayer::finished, this, [this](quint32 id, int code) {
        if (code != CA_SUCCESS && code != CA_ERROR_CANCELED && id == m_lastId &&
            m_lastSource == Source::File)
            reportSound(SoundHealth::Problem::PlaybackFailed, m_lastFile,
                        QString::fromUtf8(ca_strerror(code)));
    });
}

CanberraWavePlayer::~CanberraWavePlayer()
{
    Playback &p = playback();
    QList<quint32> mine;
    {
        QMutexLocker lock(&p.mutex);
        for (auto it = p.inFlight.begin(); it != p.inFlight.end(); ++it) {
            if (it.value() == this) {
                it.value() = nullptr;
                mine.append(it.key());
            }
        }
    }
    // The sound of a player ends with it; the context stays for the others.
    for (quint32 id : mine)
        ca_context_cancel(p.context, id);
}

int CanberraWavePlayer::soundsInFlight()
{
    Playback &p = playback();
    QMutexLocker lock(&p.mutex);
    return int(p.inFlight.size());
}

// Runs on a playback thread, or inside ca_context_cancel() on the caller's thread while
// libcanberra holds its own lock, so it only posts.
void CanberraWavePlayer::soundFinished(ca_context *, uint32_t id, int code, void *)
{
    Playback &p = playback();
    QMutexLocker lock(&p.mutex);
    const auto it = p.inFlight.constFind(id);
    if (it == p.inFlight.cend())
        return;
    CanberraWavePlayer *owner = it.value();
    p.inFlight.erase(it);
    // The owner cannot be destroyed meanwhile: its destructor waits for the mutex. Should it
    // go before the event is delivered, Qt drops the event with it.
    if (owner) {
        QMetaObject::invokeMethod(
            owner, [owner, id, code] { Q_EMIT owner->finished(quint32(id), code); },
            Qt::QueuedConnection);
    }
}

int CanberraWavePlayer::start(ca_context *context, bool defaultSound, const QString &fileName)
{
    ca_proplist *props = nullptr;
    if (ca_proplist_create(&props) != CA_SUCCESS)
        return CA_ERROR_OOM;
    const QByteArray path = QFile::encodeName(fileName);
    if (defaultSound) {
        ca_proplist_sets(props, CA_PROP_EVENT_ID, defaultSoundId);
    } else {
        ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, path.constData());
        // Operator-chosen files can change between two registrations: never serve a cached copy.
        ca_proplist_sets(props, CA_PROP_CANBERRA_CACHE_CONTROL, "never");
    }
    Playback &p = playback();
    {
        // Registered before the start: the callback can come before ca_context_play_full()
        // returns.
        QMutexLocker lock(&p.mutex);
        p.lastId = p.lastId == UINT32_MAX ? 1 : p.lastId + 1;
        m_lastId = p.lastId;
        p.inFlight.insert(m_lastId, this);
    }
    const int result =
        ca_context_play_full(context, m_lastId, props, &CanberraWavePlayer::soundFinished, nullptr);
    ca_proplist_destroy(props);
    if (result != CA_SUCCESS) {
        QMutexLocker lock(&p.mutex);
        p.inFlight.remove(m_lastId); // a sound that never started reports no end
    }
    return result;
}

void CanberraWavePlayer::play(const QString &fileName)
{
    m_lastResult = CA_SUCCESS;
    m_lastSource = Source::Nothing;
    if (fileName.isEmpty())
        return;
    m_lastFile = fileName;
    ca_context *context = playback().context;
    if (!context) {
        m_lastResult = CA_ERROR_STATE;
        trace(QStringLiteral("Sound %1 not played: no sound system").arg(fileName));
        reportSound(SoundHealth::Problem::NoSoundSystem, fileName);
        return;
    }
    if (m_lastId != 0)
        ca_context_cancel(context, m_lastId);

    // libcanberra answers a missing file and a missing sound card with the same code, so the
    // file is looked at here: only a file that exists is offered to it, and what it answers
    // for one is about the device or the file's content.
    const QFileInfo info(fileName);
    SoundHealth::Problem problem = SoundHealth::Problem::FileMissing;
    QString detail;
    if (info.isFile() && info.isReadable()) {
        m_lastSource = Source::File;
        m_lastResult = start(context, false, fileName);
        if (m_lastResult == CA_SUCCESS) {
            reportSound(SoundHealth::Problem::None);
            return;
        }
        detail = QString::fromUtf8(ca_strerror(m_lastResult));
        problem = m_lastResult == CA_ERROR_CORRUPT || m_lastResult == CA_ERROR_NOTSUPPORTED
                      ? SoundHealth::Problem::PlaybackFailed
                      : SoundHealth::Problem::DeviceUnavailable;
    } else if (info.exists()) {
        problem = SoundHealth::Problem::FileUnreadable;
    }
    // The reason is the file's own attempt: the default sound that stands in for it fails on
    // a machine without a sound card too, with a message about a file that is not the cause.
    trace(QStringLiteral("Sound %1 not played: %2")
              .arg(fileName, detail.isEmpty() ? (info.exists() ? QStringLiteral("cannot be read")
                                                               : QStringLiteral("no such file"))
                                              : detail));
    reportSound(problem, fileName, detail);
    m_lastSource = Source::DefaultSound;
    m_lastResult = start(context, true, QString());
}

} // namespace tarnwick
