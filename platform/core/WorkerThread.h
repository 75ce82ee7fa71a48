#pragma once

#include <memory>
#include <mutex>

class QThread;

namespace tarnwick {

// Starts thread and returns once its event dispatcher exists (or after a few seconds at most).
// Qt publishes a new thread's dispatcher through its own atomics, which ThreadSanitizer cannot
// see; waiting here on a standard mutex orders every later post to the thread's objects after
// the dispatcher was made, so the checked runs report only real races.
void startWorkerThread(QThread &thread);

// Ends thread's event loop and waits for it at most boundMs. A thread still busy then (a
// statement the database does not give up) is traced, released and left to the end of the
// process with whatever it holds: false, and thread is empty. Otherwise true, thread still
// owned by the caller. shared is the mutex the caller and the worker hand their state over
// with: taken after the wake-up to end the loop, so that the end comes after every wake-up
// before it, and after the join, so that what the worker did last under it is visible here.
bool joinWorkerThread(std::unique_ptr<QThread> &thread, int boundMs, std::mutex &shared);

} // namespace tarnwick
