#include "monitor/LookupStage.h"

#include "db/ADOConnectionMSSQL.h"
#include "monitor/EventDecoding.h"
#include "monitor/LookupWorker.h"
#include "platform/core/Trace.h"
#include "platform/core/WorkerThread.h"

#include <QElapsedTimer>
#include <QThread>
#include <optional>

namespace tarnwick {

using lookupstage::Shared;
using lookupstage::SteadyClock;
using namespace std::chrono;

namespace {

// The window's thread hands on answers for at most this long per turn of its event loop, so
// that a backlog coming back never keeps it from painting and answering the operator.
constexpr qint64 drainBudgetMs = 8;

} // namespace

LookupStage::LookupStage(TimeLimit limit, QObject *parent)
    : LookupStage(std::move(limit), Options(), parent)
{}

LookupStage::LookupStage(TimeLimit limit, Options options, QObject *parent)
    : QObject(parent), m_limit(std::move(limit)), m_bound(std::max(1, options.bound)),
      m_shared(std::make_shared<Shared>()),
      m_follower([this](const QString &text, int login) { setConnectionString(text, login); })
{
    qRegisterMetaType<tarnwick::LiveEvent>();
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, &LookupStage::checkDeadlines);

    // Everything is connected before the threads start, so the workers find it complete.
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("thLookup"));
    m_worker = new lookupstage::LookupWorker(m_shared);
    m_worker->moveToThread(m_thread.get());
    connect(this, &LookupStage::wakeWorker, m_worker, &lookupstage::LookupWorker::work,
            Qt::QueuedConnection);
    connect(m_worker, &lookupstage::LookupWorker::resultsReady, this, &LookupStage::drain,
            Qt::QueuedConnection);
    // Its connection and statement end on their own thread, as it finishes.
    connect(m_thread.get(), &QThread::finished, m_worker, &lookupstage::LookupWorker::release,
            Qt::DirectConnection);

    if (options.cache) {
        m_cacheThread = std::make_unique<QThread>();
        m_cacheThread->setObjectName(QStringLiteral("thLookupCache"));
        m_cacheWorker = new lookupstage::CacheWorker(m_shared);
        m_cacheWorker->moveToThread(m_cacheThread.get());
        connect(this, &LookupStage::wakeCache, m_cacheWorker, &lookupstage::CacheWorker::configure,
                Qt::QueuedConnection);
        connect(
            m_cacheWorker, &lookupstage::CacheWorker::cacheChanged, this,
            [this] { Q_EMIT cacheChanged(cacheLoaded()); }, Qt::QueuedConnection);
        connect(m_cacheThread.get(), &QThread::finished, m_cacheWorker,
                &lookupstage::CacheWorker::release, Qt::DirectConnection);
        startWorkerThread(*m_cacheThread);
    }
    startWorkerThread(*m_thread);
}

LookupStage::~LookupStage()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->pending.clear();
    }
    // A statement the database does not give up (a server that stopped answering): the end of
    // the program does not wait for it. Otherwise each worker released its connection on its
    // thread before it ended.
    const auto join = [this](std::unique_ptr<QThread> &thread, QObject *worker) {
        if (thread && joinWorkerThread(thread, joinBoundMs, m_shared->mutex))
            delete worker;
    };
    join(m_thread, m_worker);
    join(m_cacheThread, m_cacheWorker);
}

void LookupStage::setConnectionString(const QString &connectionString, int loginTimeoutSeconds)
{
    bool wakeCacheWorker = false;
    bool wakeLookupWorker = false;
    {
        std::lock_guard lock(m_shared->mutex);
        if (connectionString == m_shared->connectionString &&
            loginTimeoutSeconds == m_shared->loginTimeout)
            return;
        m_shared->connectionString = connectionString;
        m_shared->loginTimeout = loginTimeoutSeconds;
        m_shared->limit = limit();
        ++m_shared->connectionSerial;
        // The tables of another database must not answer a single lookup more.
        m_shared->cache.reset();
        wakeCacheWorker = m_cacheWorker && !m_shared->cacheWoken;
        if (wakeCacheWorker)
            m_shared->cacheWoken = true;
        // The worker opens its connection now, so the first registration does not wait for it.
        wakeLookupWorker = !m_shared->workerWoken;
        m_shared->workerWoken = true;
    }
    if (wakeCacheWorker)
        Q_EMIT wakeCache(QPrivateSignal());
    if (wakeLookupWorker)
        Q_EMIT wakeWorker(QPrivateSignal());
    Q_EMIT cacheChanged(false);
}

void LookupStage::follow(TADOConnectionMSSQL *connection)
{
    m_follower.follow(connection);
}

bool LookupStage::cacheLoaded() const
{
    std::lock_guard lock(m_shared->mutex);
    return bool(m_shared->cache);
}

milliseconds LookupStage::limit() const
{
    return std::max(milliseconds(1), m_limit ? m_limit() : milliseconds(5000));
}

void LookupStage::submit(const TRegistration &registration)
{
    const quint64 seq = ++m_serial;
    const auto now = SteadyClock::now();
    // Decoded here: it is pure and quick, and the controller time it reads goes through the
    // local time zone, which is best left to one thread.
    LiveEvent event = decodeRegistration(registration);
    Shared::Job job{seq, event.lookup, event.decoded()};
    m_inFlight.push_back({seq, std::move(event), now});
    if (m_inFlight.size() == 1)
        m_headClock = now;
    bool wake = false;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->pending.push_back(std::move(job));
        m_shared->limit = limit();
        wake = !m_shared->workerWoken;
        m_shared->workerWoken = true;
    }
    if (wake)
        Q_EMIT wakeWorker(QPrivateSignal());
    if (!m_deadline.isActive())
        rearm();
}

void LookupStage::collect()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->drainPosted = false;
    while (!m_shared->done.empty()) {
        m_ready.push_back(std::move(m_shared->done.front()));
        m_shared->done.pop_front();
    }
}

void LookupStage::drain()
{
    m_drainQueued = false;
    collect();
    QElapsedTimer budget;
    budget.start();
    while (!m_ready.empty()) {
        if (budget.elapsed() >= drainBudgetMs) {
            if (!m_drainQueued) {
                m_drainQueued = true;
                QMetaObject::invokeMethod(this, &LookupStage::drain, Qt::QueuedConnection);
            }
            break;
        }
        Shared::Done done = std::move(m_ready.front());
        m_ready.pop_front();
        // An answer for a registration whose time ran out came too late: it is listed already.
        if (m_inFlight.empty() || m_inFlight.front().seq != done.seq)
            continue;
        LiveEvent event = std::move(m_inFlight.front().event);
        m_inFlight.pop_front();
        m_headClock = SteadyClock::now();
        event.found = std::move(done.found);
        event.lookupFailed = done.failed;
        event.lookupTimedOut = done.timedOut;
        event.lookupError = std::move(done.error);
        if (event.lookupTimedOut)
            ++m_unanswered;
        setSlow(event.lookupTimedOut);
        Q_EMIT lookedUp(event);
    }
    afterHeadLeft();
}

void LookupStage::checkDeadlines()
{
    collect();
    const auto now = SteadyClock::now();
    while (!m_inFlight.empty()) {
        const InFlight &head = m_inFlight.front();
        // Answers that came after their registration was listed.
        while (!m_ready.empty() && m_ready.front().seq < head.seq)
            m_ready.pop_front();
        // Answered in time: the drain hands it on.
        if (!m_ready.empty() && m_ready.front().seq == head.seq) {
            if (!m_drainQueued) {
                m_drainQueued = true;
                QMetaObject::invokeMethod(this, &LookupStage::drain, Qt::QueuedConnection);
            }
            break;
        }
        if (now < headDeadline())
            break;
        {
            std::lock_guard lock(m_shared->mutex);
            if (m_shared->currentSeq == head.seq)
                m_shared->currentAbandoned = true;
            else if (!m_shared->pending.empty() && m_shared->pending.front().seq == head.seq)
                m_shared->pending.pop_front();
        }
        // Listed with what its frame gives.
        LiveEvent event = std::move(m_inFlight.front().event);
        if (event.decoded()) {
            event.lookupFailed = true;
            event.lookupTimedOut = true;
        }
        m_inFlight.pop_front();
        // The next one has been waiting for the database since it was handed over, behind a
        // lookup that is over its time.
        if (!m_inFlight.empty())
            m_headClock = m_inFlight.front().handedAt;
        ++m_unanswered;
        setSlow(true);
        Q_EMIT lookedUp(event);
    }
    afterHeadLeft();
}

SteadyClock::time_point LookupStage::headDeadline()
{
    const quint64 head = m_inFlight.front().seq;
    std::optional<SteadyClock::time_point> started;
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->currentSeq == head)
            started = m_shared->currentStart;
    }
    return (started ? std::max(*started, m_headClock) : m_headClock) + limit();
}

void LookupStage::rearm()
{
    if (m_inFlight.empty()) {
        m_deadline.stop();
        return;
    }
    const auto left = duration_cast<milliseconds>(headDeadline() - SteadyClock::now());
    // One millisecond late rather than early: the check looks at the clock again.
    m_deadline.start(int(std::clamp<qint64>(left.count() + 1, 0, 24 * 3600 * 1000)));
}

void LookupStage::afterHeadLeft()
{
    rearm();
    // Also when it was not full at the start of this turn: a turn nested in another one (an
    // error box's event loop) may have made the room the outer one found missing.
    if (hasRoom())
        Q_EMIT roomAvailable();
}

void LookupStage::setSlow(bool slow)
{
    if (slow == m_slow && !slow)
        return;
    if (slow && !m_slow)
        trace(QStringLiteral("Lookup: the database did not answer within %1 ms")
                  .arg(limit().count()));
    if (!slow)
        m_unanswered = 0;
    m_slow = slow;
    Q_EMIT slowChanged(m_slow, m_unanswered);
}

} // namespace tarnwick
