#pragma once

#include "intake/ServiceSupervisor.h"
#include "monitor/Alarm.h"

#include <QDateTime>
#include <QString>

namespace tarnwick {

// What a supervised thing is, for the alarm's text.
enum class SupervisedKind
{
    Service,     // a communication service, by its sender address
    Workstation, // another workstation of this program, by its name
};

// The supervision alarm for a change of state: class "Supervision", priority 1, no terminal,
// the service (or workstation) as its source, the new state as its event code. A change into
// "tih", "odjavljen" or "nedostupan" raises one; the return to "aktivan" closes every open one
// of that source (closesPair), as the closing code of a pair does.
Alarm supervisionAlarm(SupervisedKind kind, const ServiceStatus &status, const QString &workstation,
                       const QDateTime &at);

// The supervised thing as the operator reads it: "10.0.0.5 (porvik1)", or its address alone.
QString supervisedName(const ServiceStatus &status);

} // namespace tarnwick
