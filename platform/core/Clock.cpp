#include "platform/core/Clock.h"

#include <mutex>

namespace tarnwick {

namespace {
std::mutex clockMutex; // a connection on a worker thread reads the clock too
QDateTime fixedNow;
} // namespace

QDateTime Clock::now()
{
    std::lock_guard lock(clockMutex);
    return fixedNow.isValid() ? fixedNow : QDateTime::currentDateTime();
}

void Clock::setFixed(const QDateTime &when)
{
    std::lock_guard lock(clockMutex);
    fixedNow = when;
}

} // namespace tarnwick
