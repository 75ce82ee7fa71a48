/*
 * Passes photo requests to a worker on its own thread and brings the answers back through one
 * mutex-guarded shared state. request() fills the single pending slot and wakes the worker. The
 * worker reads and posts the newest answer, and drain() emits photoReady on the loader's thread.
 * Connection changes bump a serial that makes the worker reconnect and forget its cache.
 */
#include "liveview/PhotoLoader.h"

#include "db/ADOConnectionMSSQL.h"
#include "liveview/PhotoWorker.h"
#include "platform/core/WorkerThread.h"

#include <QThread>

namespace tarnwick {

using photoloader::Shared;

PhotoLoader::PhotoLoader(QObject *parent) : PhotoLoader(Options(), parent) {}

PhotoLoader::PhotoLoader(Options options, QObject *parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()), m_thread(std::make_unique<QThread>()),
      m_follower([this](const QString &text, int login) { setConnectionString(text, login); })
{
    // A negative timeout becomes 0.
    m_shared->busyTimeoutMs = std::max(0, options.busyTimeoutMs);
    m_thread->setObjectName(QStringLiteral("thPhotos"));
    m_worker = new photoloader::PhotoWorker(m_shared);
    m_worker->moveToThread(m_thread.get());
    connect(this, &PhotoLoader::wakeWorker, m_worker, &photoloader::PhotoWorker::work,
            Qt::QueuedConnection);
    connect(m_worker, &photoloader::PhotoWorker::answered, this, &PhotoLoader::drain,
            Qt::QueuedConnection);
    // Its connection ends on its own thread, as it finishes.
    connect(m_thread.get(), &QThread::finished, m_worker, &photoloader::PhotoWorker::release,
            Qt::DirectConnection);
    startWorkerThread(*m_thread);
}

PhotoLoader::~PhotoLoader()
{
    stop();
}

bool PhotoLoader::stop()
{
    if (!m_thread)
        return true;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        // Setting stopping and dropping the waiting request makes the worker's loop return at its
        // next check instead of starting another read.
        m_shared->pending.reset();
    }
    // A statement the database does not give up (a server that stopped answering at the login):
    // the end of the program does not wait for it.
    if (!joinWorkerThread(m_thread, joinBoundMs, m_shared->mutex)) {
        // The worker may still be running on its thread, so it is not deleted here.
        m_worker = nullptr;
        return false;
    }
    // The worker released its connection on its thread before it ended.
    delete m_worker;
    m_worker = nullptr;
    m_thread.reset();
    return true;
}

void PhotoLoader::setConnectionString(const QString &connectionString, int loginTimeoutSeconds)
{
    std::lock_guard lock(m_shared->mutex);
    if (connectionString == m_shared->connectionString &&
        loginTimeoutSeconds == m_shared->loginTimeout)
        return;
    m_shared->connectionString = connectionString;
    m_shared->loginTimeout = loginTimeoutSeconds;
    // Only a real change bumps the serial, so the worker keeps its open connection and cached
    // photos when the same string is reported again.
    ++m_shared->connectionSerial;
}

void PhotoLoader::follow(TADOConnectionMSSQL *connection)
{
    m_follower.follow(connection);
}

void PhotoLoader::request(quint64 number, const QString &empId, const QSize &size)
{
    if (!m_thread)
        return;
    bool wake = false;
    {
        std::lock_guard lock(m_shared->mutex);
        // Example: if requests 5 and 6 both arrive before the worker takes 5, then 5 is replaced,
        // overtaken becomes 1, and only 6 is read.
        if (m_shared->pending)
            ++m_shared->overtaken;
        m_shared->pending = Shared::Request{number, empId, size};
        // Only the first request since the worker last went idle sends a wake; the worker clears
        // workerWoken when it finds nothing pending.
        wake = !m_shared->workerWoken;
        m_shared->workerWoken = true;
    }
    if (wake)
        Q_EMIT wakeWorker(QPrivateSignal());
}

quint64 PhotoLoader::working() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->current;
}

quint64 PhotoLoader::overtaken() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->overtaken;
}

quint64 PhotoLoader::answered() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->answered;
}

void PhotoLoader::drain()
{
    std::optional<Shared::Answer> answer;
    {
        std::lock_guard lock(m_shared->mutex);
        // This is cleared before the answer is taken, so an answer the worker posts after this
        // point posts a new drain.
        m_shared->drainPosted = false;
        answer.swap(m_shared->done);
    }
    // After stop() nothing is answered: the caller may be on its way out.
    if (!m_thread || !answer)
        return;
    Q_EMIT photoReady(answer->number, answer->photo);
}

} // namespace tarnwick
