#pragma once

#include "db/ConnectionFollower.h"

#include "intake/TRegistration.h"
#include "monitor/LiveEvent.h"
#include "monitor/LookupWorker.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>

class QThread;

namespace tarnwick {

class TADOConnectionMSSQL;

// The lookup off the window's thread. Each registration handed over is decoded (here) and looked
// up on the worker thread thLookup, in the tables held in memory (LookupCache, kept on a second
// worker, thLookupCache) or, while they are not loaded, with qryReg on the worker's own
// connection of the same connection string; the window's thread never waits for the database.
// The results come back through lookedUp() in the order the registrations were handed over.
//
// At most bound() registrations are in the stage at a time (handed over and not yet back); the
// caller asks hasRoom() before each and the intake's ring holds the rest.
//
// The time limit: a registration whose lookup has not answered within the limit comes back
// without it (lookupTimedOut, the looked-up fields empty) and the stage says it is slow until a
// lookup answers in time again. A lookup counts from the moment the worker starts it; one that
// waits behind a lookup already over its time counts from its hand-over, so that a database
// that stops answering delays each registration by about the limit, never more than twice it,
// and the rest go on as they come.
class LookupStage : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultBound = 1024;
    // How long the end of the program waits for each worker.
    static constexpr int joinBoundMs = 3000;

    using TimeLimit = std::function<std::chrono::milliseconds()>;

    struct Options
    {
        int bound = defaultBound;
        // Without the cache every lookup asks the database (tests of that path).
        bool cache = true;
    };

    // limit is asked on this object's thread whenever a deadline is computed.
    explicit LookupStage(TimeLimit limit, QObject *parent = nullptr);
    LookupStage(TimeLimit limit, Options options, QObject *parent = nullptr);
    ~LookupStage() override; // joins both workers, each within joinBoundMs

    // The database the workers open their connections on (the same string as the window's);
    // empty: none, and every lookup fails as on a closed connection.
    void setConnectionString(const QString &connectionString, int loginTimeoutSeconds = 15);
    // Takes the string of connection whenever it opens, and none when it closes.
    void follow(TADOConnectionMSSQL *connection);

    // Hands one registration over; it comes back through lookedUp(). Always taken: the bound
    // holds for a caller that asks hasRoom() first.
    void submit(const TRegistration &registration);
    bool hasRoom() const { return int(m_inFlight.size()) < m_bound; }
    int inFlight() const { return int(m_inFlight.size()); }
    int bound() const { return m_bound; }

    // Whether the lookups are answered from memory now.
    bool cacheLoaded() const;
    // A lookup ran out of time and none has answered in time since; how many registrations were
    // listed without their lookup meanwhile.
    bool isSlow() const { return m_slow; }
    int unanswered() const { return m_unanswered; }

Q_SIGNALS:
    // A registration decoded and looked up (or not, see LiveEvent), in the order handed over.
    void lookedUp(const tarnwick::LiveEvent &event);
    // Registrations have left and there is room (the hub takes up those it held back).
    void roomAvailable();
    void slowChanged(bool slow, int unanswered);
    void cacheChanged(bool loaded);

    // To the workers: there is something for them in the shared state.
    void wakeWorker(QPrivateSignal);
    void wakeCache(QPrivateSignal);

private:
    struct InFlight
    {
        quint64 seq = 0;
        LiveEvent event; // decoded here; the worker only looks up
        std::chrono::steady_clock::time_point handedAt;
    };

    void collect();
    void drain();
    void checkDeadlines();
    void rearm();
    std::chrono::steady_clock::time_point headDeadline();
    std::chrono::milliseconds limit() const;
    void setSlow(bool slow);
    void afterHeadLeft();

    TimeLimit m_limit;
    int m_bound;
    std::shared_ptr<lookupstage::Shared> m_shared;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QThread> m_cacheThread;
    lookupstage::LookupWorker *m_worker = nullptr;
    lookupstage::CacheWorker *m_cacheWorker = nullptr;

    std::deque<InFlight> m_inFlight;               // handed over, not yet listed
    std::deque<lookupstage::Shared::Done> m_ready; // answers collected, not yet handed on
    quint64 m_serial = 0;
    // When the head of m_inFlight began to wait for the database (see the class comment).
    std::chrono::steady_clock::time_point m_headClock;
    QTimer m_deadline;
    bool m_drainQueued = false;
    bool m_slow = false;
    int m_unanswered = 0;
    ConnectionFollower m_follower;
};

} // namespace tarnwick
