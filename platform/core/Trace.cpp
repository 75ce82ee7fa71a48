/*
 * Sends diagnostic lines to a Qt logging category and, when one is set, to a single listener
 * function; the atomic flag lets trace() skip the listener mutex entirely while nobody listens.
 */
#include "platform/core/Trace.h"

#include <atomic>
#include <mutex>

// Info lines are off by default: a frame would otherwise write several lines to standard error.
Q_LOGGING_CATEGORY(lcTrace, "tarnwick.trace", QtWarningMsg)

namespace tarnwick {

namespace {
std::mutex listenerMutex;
std::function<void(const QString &)> traceListener;
std::atomic<bool> listening{false};

bool channelOn()
{
    // Read once per process, so setting TARNWICK_TRACE after the first trace has no effect; when
    // it was "1", the info level is switched back on whenever it is found off.
    static const bool forced = qEnvironmentVariable("TARNWICK_TRACE") == QLatin1String("1");
    if (forced && !lcTrace().isInfoEnabled())
        const_cast<QLoggingCategory &>(lcTrace()).setEnabled(QtInfoMsg, true);
    return lcTrace().isInfoEnabled();
}
} // namespace

bool traceWanted()
{
    return listening.load(std::memory_order_relaxed) || channelOn();
}

void trace(const QString &line)
{
    if (channelOn())
        qCInfo(lcTrace).noquote() << line;
    if (!listening.load())
        return;
    std::lock_guard lock(listenerMutex);
    if (traceListener)
        traceListener(line);
}

void setTraceListener(std::function<void(const QString &)> listener)
{
    std::lock_guard lock(listenerMutex);
    listening = bool(listener);
    traceListener = std::move(listener);
}

} // namespace tarnwick
