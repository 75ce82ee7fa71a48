#pragma once

#include "db/LookupCache.h"

#include <QElapsedTimer>
#include <QObject>
#include <atomic>
#include <memory>
#include <mutex>

class QTimer;

namespace tarnwick {

class TADOConnectionMSSQL;

// Keeps a LookupCache in step with the database of one connection: loaded when the connection
// opens, loaded again when the tables changed (asked every pollMs), at least every reloadMs, and
// when the day changes (cards come into force and expire by the day). Runs on the thread of its
// connection; cache() may be called from any thread and gives the latest complete cache (null
// before the first load, or while the connection is closed).
class LookupCacheKeeper : public QObject
{
    Q_OBJECT
public:
    static constexpr int pollMs = 30 * 1000;
    static constexpr int reloadMs = 5 * 60 * 1000;

    explicit LookupCacheKeeper(TADOConnectionMSSQL *connection, QObject *parent = nullptr);
    ~LookupCacheKeeper() override;

    std::shared_ptr<const LookupCache> cache() const;
    // A load in progress gives up soon after *cancel becomes true (it must outlive the keeper).
    void setCancel(const std::atomic<bool> *cancel) { m_cancel = cancel; }

    // Loads the cache now. A failure keeps the cache there was, and is traced.
    bool reload();
    // Loads it again when the database says its tables changed, or the cache is old or of
    // another day; returns whether it did.
    bool refreshIfChanged();

Q_SIGNALS:
    void loaded();

private:
    QString signature();

    TADOConnectionMSSQL *m_connection;
    QTimer *m_timer;
    QElapsedTimer m_age;
    QString m_signature;
    const std::atomic<bool> *m_cancel = nullptr;
    mutable std::mutex m_mutex;
    std::shared_ptr<const LookupCache> m_cache;
};

} // namespace tarnwick
