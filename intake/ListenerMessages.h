#pragma once

#include <QString>

namespace tarnwick {

// What the operator reads when the listener does not listen: what happened and what to do, in
// the interface's language (the system's own text goes to the trace).

// Empty when port may be listened on; otherwise why it is not (0, or outside 1024-65535).
QString refusedListenerPort(int port);
// The listener could not open port (errorCode is the system's error number) and tries again in
// retrySeconds; address is the stored listening address, empty for every interface.
QString listenerFailureText(int port, int errorCode, int retrySeconds,
                            const QString &address = QString());

} // namespace tarnwick
