#include "db/ConnectionProbe.h"

#include "db/ADOConnectionMSSQL.h"
#include "platform/core/Error.h"

#include <QMetaObject>
#include <atomic>
#include <mutex>
#include <thread>

namespace tarnwick {

namespace {
std::atomic<int> workersInFlight{0};
} // namespace

struct ConnectionProbe::State
{
    std::mutex mutex;
    ConnectionProbe *receiver = nullptr; // null once abandoned
};

ConnectionProbe::ConnectionProbe(QObject *parent) : QObject(parent) {}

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
            // Posted under the lock: the receiver cannot be destroyed between the check and the
            // post, and a posted call to an object destroyed later is dropped by Qt.
            std::lock_guard lock(state->mutex);
            if (ConnectionProbe *receiver = state->receiver) {
                QMetaObject::invokeMethod(
                    receiver,
                    [receiver, state, ok, message] {
                        if (receiver->m_state != state)
                            return; // abandoned after the post
                        receiver->m_state.reset();
                        Q_EMIT receiver->finished(ok, message);
                    },
                    Qt::QueuedConnection);
            }
        }
        --workersInFlight;
    }).detach();
}

} // namespace tarnwick
