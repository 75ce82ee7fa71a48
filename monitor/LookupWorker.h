#pragma once

// The two threads behind LookupStage, and what they share with the window's thread. Only
// LookupStage.cpp and tests of the stage include this.

#include "intake/TRegistration.h"
#include "monitor/LiveEvent.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

class QTimer;

namespace tarnwick {

class EventLookup;
class LookupCache;
class LookupCacheKeeper;
class TADOConnectionMSSQL;

namespace lookupstage {

using SteadyClock = std::chrono::steady_clock;

// Everything the window's thread and the two workers hand each other, under one std::mutex:
// ThreadSanitizer sees it, while Qt's own locking around queued calls is invisible to it. The
// queued signals between the threads carry nothing; they only say "look here".
struct Shared
{
    struct Job
    {
        quint64 seq = 0;
        LookupParameters parameters;
        bool lookUp = true; // false: a registration that did not decode passes straight back
    };
    struct Done
    {
        quint64 seq = 0;
        LookedUpFields found;
        bool failed = false;
        bool timedOut = false;
        QString error;
    };

    std::mutex mutex;

    // To the lookup worker, in arrival order.
    std::deque<Job> pending;
    bool workerWoken = false; // a wake-up is on its way, or the worker is at work

    // The lookup the worker is in (seq 0: none). Abandoned: its time ran out and the
    // registration is listed already; whatever it brings is dropped.
    quint64 currentSeq = 0;
    SteadyClock::time_point currentStart;
    bool currentAbandoned = false;

    // Back to the window's thread, in the same order.
    std::deque<Done> done;
    bool drainPosted = false;

    // The database: both workers open their own connection on this string.
    QString connectionString;
    int loginTimeout = 15;
    quint64 connectionSerial = 1; // changes with the string
    std::chrono::milliseconds limit{5000};
    // The tables in memory, loaded on the cache worker's connection of connectionSerial; null
    // while there is none (then every lookup asks the database).
    std::shared_ptr<const LookupCache> cache;
    bool cacheWoken = false;

    std::atomic<bool> stopping{false};
};

// On the thread thLookup: takes the decoded registrations from pending in order and looks each
// up, in the cache when there is one, else with qryReg on a connection of its own, and puts the
// answer in done. Made on the window's thread (its connection too, which names itself with the
// local time) and moved; release() ends its statement and connection on its own thread as that
// finishes, and the window's thread deletes what is left once it has joined the thread.
class LookupWorker : public QObject
{
    Q_OBJECT
public:
    explicit LookupWorker(std::shared_ptr<Shared> shared);
    ~LookupWorker() override;

    void work();
    void release();

Q_SIGNALS:
    void resultsReady();

private:
    struct Database
    {
        quint64 serial = 0;
        QString connectionString;
        int loginTimeout = 15;
        std::chrono::milliseconds limit{5000};
        std::shared_ptr<const LookupCache> cache;
    };
    void lookUp(const Shared::Job &job, Shared::Done &done, const Database &db);
    void connect(const Database &db);

    std::shared_ptr<Shared> m_shared;
    // Qt's SQL connection of this object is added on the worker's thread, at the first open.
    TADOConnectionMSSQL *m_connection = nullptr;
    std::unique_ptr<EventLookup> m_lookup;
    quint64 m_serial = 0;
    std::chrono::milliseconds m_limit{0};
};

// On the thread thLookupCache: keeps the lookup's tables in memory (LookupCacheKeeper) on a
// connection of its own, so that loading them, and polling for changes, never holds a lookup
// up. Publishes each complete load to Shared::cache.
class CacheWorker : public QObject
{
    Q_OBJECT
public:
    // How long its statements wait for another program's lock; the end of the program does not
    // wait longer than this for a poll that is waiting.
    static constexpr int busyTimeoutMs = 1000;
    static constexpr int retryMs = 30 * 1000;

    explicit CacheWorker(std::shared_ptr<Shared> shared);
    ~CacheWorker() override;

    void configure();
    void release();

Q_SIGNALS:
    void cacheChanged();

private:
    void publish();

    std::shared_ptr<Shared> m_shared;
    TADOConnectionMSSQL *m_connection = nullptr;
    LookupCacheKeeper *m_keeper = nullptr;
    QTimer *m_retry = nullptr;
    quint64 m_serial = 0;
};

} // namespace lookupstage
} // namespace tarnwick
