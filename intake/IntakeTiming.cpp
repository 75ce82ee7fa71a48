/*
 * Holds the intake's four waits as millisecond counts in atomics, so a test can change them while
 * the listener's and worker's threads read them; getters load, setters store, and reset stores the
 * constexpr program values again.
 */
#include "intake/IntakeTiming.h"

#include <atomic>

namespace tarnwick {

namespace {
using namespace std::chrono_literals;
// The program's values: the atomics start from them and reset restores them.
constexpr std::chrono::milliseconds programQuitPause = 3000ms;
constexpr std::chrono::milliseconds programConnectRetry = 1000ms;
constexpr std::chrono::milliseconds programReadLimit = 30000ms;
constexpr std::chrono::milliseconds programNameLookupLimit = 1000ms;

// Read by the listener's and the worker's threads while a test may set them.
std::atomic<long long> quitPauseMs{programQuitPause.count()};
std::atomic<long long> connectRetryMs{programConnectRetry.count()};
std::atomic<long long> readLimitMs{programReadLimit.count()};
std::atomic<long long> nameLookupLimitMs{programNameLookupLimit.count()};
} // namespace

std::chrono::milliseconds IntakeTiming::quitPause()
{
    // Each getter rebuilds a duration from the stored count, so a setter's value is seen by the
    // next call on any thread.
    return std::chrono::milliseconds(quitPauseMs.load());
}
std::chrono::milliseconds IntakeTiming::connectRetry()
{
    return std::chrono::milliseconds(connectRetryMs.load());
}
std::chrono::milliseconds IntakeTiming::readLimit()
{
    return std::chrono::milliseconds(readLimitMs.load());
}
std::chrono::milliseconds IntakeTiming::nameLookupLimit()
{
    return std::chrono::milliseconds(nameLookupLimitMs.load());
}
void IntakeTiming::setQuitPause(std::chrono::milliseconds wait)
{
    quitPauseMs = wait.count();
}
void IntakeTiming::setConnectRetry(std::chrono::milliseconds wait)
{
    connectRetryMs = wait.count();
}
void IntakeTiming::setReadLimit(std::chrono::milliseconds wait)
{
    readLimitMs = wait.count();
}
void IntakeTiming::setNameLookupLimit(std::chrono::milliseconds wait)
{
    nameLookupLimitMs = wait.count();
}
// All four are restored, so a wait one test shortened does not carry into the next test once this
// has run.
void IntakeTiming::reset()
{
    quitPauseMs = programQuitPause.count();
    connectRetryMs = programConnectRetry.count();
    readLimitMs = programReadLimit.count();
    nameLookupLimitMs = programNameLookupLimit.count();
}

} // namespace tarnwick
