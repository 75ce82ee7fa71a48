#pragma once

class QThread;

namespace tarnwick {

// Starts thread and returns once its event dispatcher exists (or after a few seconds at most).
// Qt publishes a new thread's dispatcher through its own atomics, which ThreadSanitizer cannot
// see; waiting here on a standard mutex orders every later post to the thread's objects after
// the dispatcher was made, so the checked runs report only real races.
void startWorkerThread(QThread &thread);

} // namespace tarnwick
