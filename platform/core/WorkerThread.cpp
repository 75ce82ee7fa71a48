#include "platform/core/WorkerThread.h"

#include "platform/core/Trace.h"

#include <QDeadlineTimer>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tarnwick {

void startWorkerThread(QThread &thread)
{
    struct State
    {
        std::mutex mutex;
        std::condition_variable condition;
        bool started = false;
    };
    // Shared: a thread slower than the bound still finds the state after this has returned.
    const auto state = std::make_shared<State>();
    // Direct: runs on the new thread, after Qt made its dispatcher and before its loop runs.
    const auto connection = QObject::connect(
        &thread, &QThread::started, &thread,
        [state] {
            std::lock_guard lock(state->mutex);
            state->started = true;
            state->condition.notify_all();
        },
        Qt::DirectConnection);
    thread.start();
    {
        std::unique_lock lock(state->mutex);
        state->condition.wait_for(lock, std::chrono::seconds(5), [&] { return state->started; });
    }
    QObject::disconnect(connection);
}

bool joinWorkerThread(std::unique_ptr<QThread> &thread, int boundMs, std::mutex &shared)
{
    thread->quit();
    {
        std::lock_guard lock(shared);
    }
    if (!thread->wait(QDeadlineTimer(boundMs))) {
        trace(QStringLiteral("%1 did not end within %2 ms; left behind.")
                  .arg(thread->objectName())
                  .arg(boundMs));
        (void)thread.release();
        return false;
    }
    std::lock_guard lock(shared);
    return true;
}

} // namespace tarnwick
