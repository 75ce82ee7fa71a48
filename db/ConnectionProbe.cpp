#include "db/ConnectionProbe.h"

#include "db/ADOConnectionMSSQL.h"
#include "platform/core/Error.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace tarnwick {

namespace {
std::atomic<int> workersInFlight{0};
} // namespace

struct ConnectionProbe::State
{
    std::mutex mutex;                    // guards everything here
    ConnectionProbe *receiver = nullptr; // null once abandoned
    bool done = false;
    bool ok = false;
    QString message;
};

ConnectionProbe::ConnectionProbe(QObject *parent) : QObject(parent)
{
    // The outcome is handed over in the state, under its mutex, and only announced by a queued
    // signal: no functor crosses the threads, so nothing of it is freed on the worker while
    // this thread reads it.
    connect(this, &ConnectionProbe::workerDone, this, &ConnectionProbe::takeOutcome,
            Qt::QueuedConnection);
}

ConnectionProbe::~ConnectionProbe()
{
    abandon();
}

int ConnectionProbe::inFlight()
{
    return workersInFlight.load();
}

void ConnectionProbe::abandon()
{
    if (!m_state)
        return;
    std::lock_guard lock(m_state->mutex);
    m_state->receiver = nullptr;
    m_state.reset();
}

void ConnectionProbe::takeOutcome()
{
    // An announcement of a probe abandoned since finds the next probe's state not done.
    if (!m_state)
        return;
    bool ok = false;
    QString message;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->done)
            return;
        ok = m_state->ok;
        message = m_state->message;
    }
    m_state.reset();
    Q_EMIT finished(ok, message);
}

void ConnectionProbe::start(const QString &connectionString, int loginTimeoutSeconds)
{
    abandon();
    auto state = std::make_shared<State>();
    state->receiver = this;
    m_state = state;
    ++workersInFlight;
    std::thread([state, connectionString, loginTimeoutSeconds] {
        bool ok = false;
        QString message;
        try {
            TADOConnectionMSSQL probe;
            probe.setLoginTimeout(loginTimeoutSeconds);
            probe.setConnectionString(connectionString);
            probe.open();
            probe.close();
            ok = true;
        } catch (const std::exception &e) {
            message = messageOf(e);
        }
        {
            // Announced under the lock: the receiver cannot be destroyed between the check and
            // the post, and a queued signal to an object destroyed later is dropped by Qt.
            std::lock_guard lock(state->mutex);
            state->done = true;
            state->ok = ok;
            state->message = message;
            if (ConnectionProbe *receiver = state->receiver)
                Q_EMIT receiver->workerDone(QPrivateSignal());
        }
        --workersInFlight;
    }).detach();
}

} // namespace tarnwick
