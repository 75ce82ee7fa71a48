#include "monitor/LookupWorker.h"

#include "db/ADOConnectionMSSQL.h"
#include "db/LookupCache.h"
#include "db/LookupCacheKeeper.h"
#include "monitor/EventLookup.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/dataset/QueryDataset.h"

#include <QTimer>

namespace tarnwick::lookupstage {

namespace {

// Registrations looked up before the worker goes back to its event loop (a new connection
// string, the end of the program).
constexpr int batch = 64;

LookupQuery queryOf(const LookupParameters &p)
{
    // Another format has no pIDHACTHex; the statement ignores it for that format.
    return {p.mediaId, p.dateTime, p.eventId, p.termId, p.eventHex.value_or(QString()), p.regType};
}

LookedUpFields fieldsOf(const LookupRow &row)
{
    LookedUpFields f;
    f.empId = row[LookupRow::IDZaposlenog];
    f.lastName = row[LookupRow::Prezime];
    f.firstName = row[LookupRow::Ime];
    f.logActId = row[LookupRow::IDLogickeAktivnosti];
    f.logActName = row[LookupRow::OpisLogAkt];
    f.termName = row[LookupRow::OpisTerminala];
    f.doorId = row[LookupRow::IDVrata];
    f.doorName = row[LookupRow::NazivVrata];
    f.eventName = row[LookupRow::EventName];
    return f;
}

} // namespace

LookupWorker::LookupWorker(std::shared_ptr<Shared> shared)
    : m_shared(std::move(shared)), m_connection(new TADOConnectionMSSQL(this)),
      m_lookup(std::make_unique<EventLookup>([this] { return m_connection; }, this))
{
    m_connection->setObjectName(QStringLiteral("connLookup"));
}

LookupWorker::~LookupWorker()
{
    // Normally release() ran on the worker's thread already.
    release();
}

void LookupWorker::release()
{
    // The statement before its connection.
    if (m_lookup)
        delete m_lookup->qryReg();
    m_lookup.reset();
    delete m_connection;
    m_connection = nullptr;
    // Whoever deletes this object next takes the mutex first and so sees all of the above.
    std::lock_guard lock(m_shared->mutex);
}

void LookupWorker::work()
{
    Shared &s = *m_shared;
    {
        Database db;
        {
            std::lock_guard lock(s.mutex);
            db.serial = s.connectionSerial;
            db.connectionString = s.connectionString;
            db.loginTimeout = s.loginTimeout;
            db.limit = s.limit;
        }
        // A new database is opened (or the old one closed) before the next registration's time
        // starts, not during it.
        if (db.serial != m_serial && m_connection) {
            try {
                connect(db);
            } catch (const std::exception &e) {
                if (!db.connectionString.isEmpty())
                    trace(QStringLiteral("thLookup: the database did not open: %1")
                              .arg(messageOf(e)));
            }
        }
    }
    for (int n = 0; n < batch; ++n) {
        Shared::Job job;
        Database db;
        {
            std::lock_guard lock(s.mutex);
            if (s.stopping.load() || s.pending.empty() || !m_connection) {
                s.workerWoken = false;
                return;
            }
            job = std::move(s.pending.front());
            s.pending.pop_front();
            s.currentSeq = job.seq;
            s.currentStart = SteadyClock::now();
            s.currentAbandoned = false;
            db.serial = s.connectionSerial;
            db.connectionString = s.connectionString;
            db.loginTimeout = s.loginTimeout;
            db.limit = s.limit;
            db.cache = s.cache;
        }
        Shared::Done done;
        done.seq = job.seq;
        if (job.lookUp)
            lookUp(job, done, db);
        bool announce = false;
        {
            std::lock_guard lock(s.mutex);
            if (!s.currentAbandoned) {
                s.done.push_back(std::move(done));
                announce = !s.drainPosted;
                s.drainPosted = true;
            }
            s.currentSeq = 0;
        }
        if (announce)
            Q_EMIT resultsReady();
    }
    // More waiting: back through the event loop, so that a new connection string or the end of
    // the program is seen between batches.
    QMetaObject::invokeMethod(this, &LookupWorker::work, Qt::QueuedConnection);
}

void LookupWorker::lookUp(const Shared::Job &job, Shared::Done &done, const Database &db)
{
    if (db.cache) {
        done.found = fieldsOf(db.cache->lookup(queryOf(job.parameters)));
        return;
    }
    const auto started = SteadyClock::now();
    try {
        connect(db);
        done.found = m_lookup->lookUp(job.parameters);
    } catch (const std::exception &e) {
        done.failed = true;
        done.error = messageOf(e);
        // A file locked by another program fails with "database is locked" once the
        // connection has waited the time limit for it: that is a lookup out of time too.
        done.timedOut = SteadyClock::now() - started >= db.limit;
    }
}

void LookupWorker::connect(const Database &db)
{
    if (db.serial != m_serial || db.limit != m_limit) {
        m_serial = db.serial;
        m_limit = db.limit;
        m_connection->setConnectionString(db.connectionString); // closes an open one
        m_connection->setLoginTimeout(db.loginTimeout);
        // A lock is waited for as long as the lookup may take, no longer.
        m_connection->setBusyTimeoutMs(int(db.limit.count()));
    }
    if (m_connection->isOpen())
        return;
    if (db.connectionString.isEmpty())
        throw Error(closedConnectionMessage());
    // Tried again at every lookup while it fails: a lock at the moment of opening passes.
    m_connection->open();
}

CacheWorker::CacheWorker(std::shared_ptr<Shared> shared)
    : m_shared(std::move(shared)), m_connection(new TADOConnectionMSSQL(this)),
      m_keeper(new LookupCacheKeeper(m_connection, this)), m_retry(new QTimer(this))
{
    m_connection->setObjectName(QStringLiteral("connLookupCache"));
    m_connection->setBusyTimeoutMs(busyTimeoutMs);
    m_keeper->setCancel(&m_shared->stopping);
    QObject::connect(m_keeper, &LookupCacheKeeper::loaded, this, &CacheWorker::publish);
    QObject::connect(m_connection, &TADOConnectionMSSQL::closed, this, &CacheWorker::publish);
    m_retry->setSingleShot(true);
    m_retry->setInterval(retryMs);
    QObject::connect(m_retry, &QTimer::timeout, this, &CacheWorker::configure);
}

CacheWorker::~CacheWorker()
{
    release();
}

void CacheWorker::release()
{
    // The keeper's timer and the connection end on the thread they ran on.
    delete m_retry;
    m_retry = nullptr;
    delete m_keeper;
    m_keeper = nullptr;
    if (m_connection)
        QObject::disconnect(m_connection, nullptr, this, nullptr);
    delete m_connection;
    m_connection = nullptr;
    std::lock_guard lock(m_shared->mutex);
}

void CacheWorker::configure()
{
    QString connectionString;
    int loginTimeout = 15;
    quint64 serial = 0;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->cacheWoken = false;
        if (m_shared->stopping.load() || !m_connection)
            return;
        connectionString = m_shared->connectionString;
        loginTimeout = m_shared->loginTimeout;
        serial = m_shared->connectionSerial;
    }
    if (serial != m_serial) {
        m_serial = serial;
        m_retry->stop();
        m_connection->setConnectionString(connectionString);
        m_connection->setLoginTimeout(loginTimeout);
        publish();
    }
    if (connectionString.isEmpty() || m_connection->isOpen())
        return;
    try {
        m_connection->open(); // the keeper loads the tables as it opens
    } catch (const std::exception &e) {
        trace(QStringLiteral("Lookup cache: the database did not open: %1").arg(messageOf(e)));
        m_retry->start();
    }
}

void CacheWorker::publish()
{
    std::shared_ptr<const LookupCache> cache =
        m_connection && m_connection->isOpen() ? m_keeper->cache() : nullptr;
    {
        std::lock_guard lock(m_shared->mutex);
        // A load of a string that has been replaced meanwhile is of no use.
        if (m_serial != m_shared->connectionSerial)
            cache.reset();
        m_shared->cache = std::move(cache);
    }
    Q_EMIT cacheChanged();
}

} // namespace tarnwick::lookupstage
