/*
 * Turns a supervised thing's status into the name an operator reads and into the supervision alarm
 * raised when its state changes. Both the service watch and the workstation watch use these
 * functions.
 */
#include "supervision/SupervisionAlarms.h"

#include "platform/catalogue/Translation.h"

namespace tarnwick {

QString supervisedName(const ServiceStatus &status)
{
    // An empty name, or one equal to the address, adds nothing, so the address stands alone;
    // otherwise the name follows it in parentheses.
    if (status.name.isEmpty() || status.name == status.address)
        return status.address;
    return QStringLiteral("%1 (%2)").arg(status.address, status.name);
}

Alarm supervisionAlarm(SupervisedKind kind, const ServiceStatus &status, const QString &workstation,
                       const QDateTime &at)
{
    Alarm alarm;
    alarm.eventClass = QStringLiteral("Supervision");
    alarm.priority = 1;
    // The state is the alarm's code: the journal keeps one open alarm per source and state.
    alarm.eventCode = int(status.state);
    // Only a change into Active is marked as closing the pair; a change into any other state opens
    // an alarm.
    alarm.closesPair = status.state == ServiceState::Active;
    const QString state = serviceStateCaption(status.state);
    alarm.title = kind == SupervisedKind::Service ? Tr::tr("Nadzor servisa: %1").arg(state)
                                                  : Tr::tr("Nadzor radnih stanica: %1").arg(state);
    alarm.text = kind == SupervisedKind::Service
                     ? Tr::tr("Servis %1: %2").arg(supervisedName(status), state)
                     : Tr::tr("Radna stanica %1: %2").arg(supervisedName(status), state);
    alarm.eventDateTime = at;
    // All three times are the moment of the change, because each alarm is built new.
    alarm.raisedAt = at;
    alarm.lastAt = at;
    alarm.termName = supervisedName(status);
    alarm.source = status.address;
    alarm.workstation = workstation;
    return alarm;
}

} // namespace tarnwick
