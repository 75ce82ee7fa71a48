/*
 * Keeps a shared, read-only LookupCache in step with one connection's database and swaps in a new
 * one when needed. Opening the connection loads the cache and starts the poll timer, and closing
 * it stops the timer and drops the cache. On each timer tick, refreshIfChanged compares the
 * database's signature and the cache's age and day, and calls reload only when one of them says
 * the cache is out of date. reload builds the new cache outside the lock and only swaps the
 * pointer under m_mutex, so cache() on any thread sees either the old complete cache or the new
 * one.
 */
#include "db/LookupCacheKeeper.h"

#include "db/ADOConnectionMSSQL.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "resources/ResourcesInit.h"

#include <QSqlQuery>
#include <QTimer>

namespace tarnwick {

LookupCacheKeeper::LookupCacheKeeper(TADOConnectionMSSQL *connection, QObject *parent)
    : QObject(parent), m_connection(connection), m_timer(new QTimer(this))
{
    m_timer->setInterval(pollMs);
    connect(m_timer, &QTimer::timeout, this, &LookupCacheKeeper::refreshIfChanged);
    connect(m_connection, &TADOConnectionMSSQL::opened, this, [this] {
        reload();
        m_timer->start();
    });
    connect(m_connection, &TADOConnectionMSSQL::closed, this, [this] {
        m_timer->stop();
        // Locked because cache() may be reading the pointer on another thread.
        std::lock_guard lock(m_mutex);
        m_cache.reset(); // cards of a database no longer used
    });
    // The opened signal only covers later opens, so a connection that is already open is loaded
    // here.
    if (m_connection->isOpen()) {
        reload();
        m_timer->start();
    }
}

LookupCacheKeeper::~LookupCacheKeeper() = default;

std::shared_ptr<const LookupCache> LookupCacheKeeper::cache() const
{
    std::lock_guard lock(m_mutex);
    // The copy is taken under the lock, and the caller keeps its cache alive even after reload
    // replaces it.
    return m_cache;
}

QString LookupCacheKeeper::signature()
{
    QSqlQuery q(m_connection->database());
    q.setForwardOnly(true);
    // Gives an empty signature when the query fails or returns no row.
    if (!q.exec(sqlText(m_connection->dialect(), QStringLiteral("cache_signature"))) || !q.next())
        return {};
    return q.value(0).toString();
}

bool LookupCacheKeeper::reload()
{
    if (!m_connection->isOpen())
        return false;
    try {
        // Taken first: a change while the tables are read shows at the next poll.
        const QString before = signature();
        QSqlDatabase db = m_connection->database();
        // The load runs without the lock, so readers keep getting the old cache until the swap
        // below.
        auto fresh = std::make_shared<const LookupCache>(
            LookupCache::load(db, m_connection->dialect(), m_cancel));
        {
            std::lock_guard lock(m_mutex);
            m_cache = std::move(fresh);
        }
        // Set only after a successful load, so a change that a failed load missed still differs at
        // the next poll.
        m_signature = before;
        m_age.start();
        Q_EMIT loaded();
        return true;
    } catch (const std::exception &e) {
        trace(QStringLiteral("Lookup cache not loaded: %1").arg(messageOf(e)));
        return false;
    } catch (const LoadCancelled &) {
        return false;
    }
}

bool LookupCacheKeeper::refreshIfChanged()
{
    if (!m_connection->isOpen())
        return false;
    const std::shared_ptr<const LookupCache> current = cache();
    // For example, a cache loaded at 23:59 is stale at the 00:00:30 poll because loadedOn differs
    // from today, even with the same signature and less than reloadMs passed.
    const bool stale = !current || !m_age.isValid() || m_age.elapsed() >= reloadMs ||
                       current->loadedOn() != LookupCache::today();
    // The signature query runs only when the cache is not already stale.
    if (!stale && signature() == m_signature)
        return false;
    return reload();
}

} // namespace tarnwick
