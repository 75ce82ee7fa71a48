#pragma once

#include <QLoggingCategory>
#include <QString>
#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcTrace)

namespace tarnwick {

// One diagnostic line to the trace channel (category "tarnwick.trace"). Never shown to the
// operator. The channel is off unless TARNWICK_TRACE=1 is set or the logging rules enable it
// (QT_LOGGING_RULES="tarnwick.trace.info=true").
void trace(const QString &line);

// True when a line would go anywhere (the channel is on, or a test listens): lines that cost
// something to build are built only then.
bool traceWanted();

// Tests listen to the trace lines; pass an empty function to stop. A listener hears every line,
// whether the channel is on or not.
void setTraceListener(std::function<void(const QString &)> listener);

} // namespace tarnwick
