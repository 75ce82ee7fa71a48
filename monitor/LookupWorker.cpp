#include "monitor/LookupWorker.h"

#include "db/ADOConnectionMSSQL.h"
#include "db/LookupCache.h"
#include "db/LookupCacheKeeper.h"
#include "monitor/EventDecoding.h"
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

LookupWorker::LookupWorker(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

LookupWorker::~LookupWorker()
{
    m_lookup.reset(); // its statement before its connection
    delete m_connection;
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
        if (db.serial != m_serial) {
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
            if (s.stopping.load() || s.pending.empty()) {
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
        LiveEvent event = decodeRegistration(job.registration);
        if (event.decoded())
            lookUp(event, db);
        bool announce = false;
        {
            std::lock_guard lock(s.mutex);
            if (!s.currentAbandoned) {
                s.done.push_back({job.seq, std::move(event)});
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

void LookupWorker::lookUp(LiveEvent &event, const Database &db)
{
    if (db.cache) {
        event.found = fieldsOf(db.cache->lookup(queryOf(event.lookup)));
        return;
    }
    const auto started = SteadyClock::now();
    try {
        connect(db);
        event.found = m_lookup->lookUp(event.lookup);
    } catch (const std::exception &e) {
        event.lookupFailed = true;
        event.lookupError = messageOf(e);
        // A file locked by another program fails with "database is locked" once the
        // connection has waited the time limit for it: that is a lookup out of time too.
        event.lookupTimedOut = SteadyClock::now() - started >= db.limit;
    }
}

void LookupWorker::connect(const Database &db)
{
    if (!m_connection) {
        m_connection = new TADOConnectionMSSQL(this);
        m_connection->setObjectName(QStringLiteral("connLookup"));
        m_lookup = std::make_unique<EventLookup>([this] { return m_connection; }, this);
    }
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

CacheWorker::CacheWorker(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

CacheWorker::~CacheWorker()
{
    delete m_keeper;
    delete m_connection;
}

void CacheWorker::configure()
{
    if (!m_connection) {
        // Made here, on this worker's thread, as the keeper's timer must be.
        m_connection = new TADOConnectionMSSQL(this);
        m_connection->setObjectName(QStringLiteral("connLookupCache"));
        m_connection->setBusyTimeoutMs(busyTimeoutMs);
        m_keeper = new LookupCacheKeeper(m_connection);
        m_keeper->setCancel(&m_shared->stopping);
        QObject::connect(m_keeper, &LookupCacheKeeper::loaded, this, &CacheWorker::publish);
        QObject::connect(m_connection, &TADOConnectionMSSQL::closed, this, &CacheWorker::publish);
        m_retry = new QTimer(this);
        m_retry->setSingleShot(true);
        m_retry->setInterval(retryMs);
        QObject::connect(m_retry, &QTimer::timeout, this, &CacheWorker::configure);
    }
    QString connectionString;
    int loginTimeout = 15;
    quint64 serial = 0;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->cacheWoken = false;
        if (m_shared->stopping.load())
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
