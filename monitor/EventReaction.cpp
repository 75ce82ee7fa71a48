/*
 * Turns a classified LiveEvent into its reaction. alarmOf builds the Alarm from the decoded,
 * looked-up and classified parts, with its default priority and whether it closes a pair.
 * reactToClass sends that alarm to the sink and plays the class's sound, as the stored settings
 * say.
 */
#include "monitor/EventReaction.h"

#include "monitor/LiveEvent.h"
#include "platform/catalogue/Translation.h"
#include "platform/core/Clock.h"
#include "platform/sound/WavePlayer.h"
#include "settings/FormStorage.h"

#include <QSysInfo>

namespace tarnwick {

int defaultAlarmPriority(EventClass cls)
{
    switch (cls) {
    case EventClass::Alarm:
    case EventClass::ForcedEntry:
        return 1;
    case EventClass::Unknown:
    case EventClass::DOTL:
    case EventClass::CoverOpen:
    case EventClass::VoltageFail:
        return 2;
    default:
        return 3;
    }
}

bool closesPair(MessageFormat format, int code)
{
    if (format == MessageFormat::Other)
        return false;
    // Checked before the ranges, because 175 lies outside 128..165 and controllerEventClass would
    // give None; for REG1 175 that None is the answer, false.
    if (format == MessageFormat::Reg2 && code == 175)
        return true;
    switch (controllerEventClass(code)) {
    case EventClass::Sensor:
    case EventClass::Egress:
        return code % 2 == 1; // each input opens on its even code and closes on the odd one
    case EventClass::VoltageOK:
        return true;
    case EventClass::CoverOpen:
        // Of the two cover codes, only 149 closes.
        return code == 149;
    default:
        return false;
    }
}

namespace {

// The door identifier is a text in the database ("V1"); the alarm's number holds it only when it
// is one.
int doorNumber(const QString &doorId)
{
    // Only a whole decimal text gives a number: "12" gives 12, anything else -1.
    bool ok = false;
    const int number = doorId.toInt(&ok);
    return ok ? number : -1;
}

} // namespace

Alarm alarmOf(const LiveEvent &event, const QDateTime &raisedAt)
{
    const EventClass cls = event.eventClass();
    Alarm alarm;
    alarm.eventClass = eventClassName(cls);
    alarm.priority = defaultAlarmPriority(cls);
    // An unknown person's alarm takes the translated text for both title and text, whatever the
    // classification holds.
    if (cls == EventClass::Unknown) {
        const QString unknown = Tr::tr("Nepoznata osoba");
        alarm.title = unknown;
        alarm.text = unknown;
    } else if (event.classification) {
        alarm.title = event.classification->alarmTitle;
        alarm.text = event.classification->alarmText;
    }
    // A controller event's code comes from the classification (for REG1, read from the card text);
    // an identification uses the decoded event number and never closes a pair.
    if (event.classification && event.classification->nonId) {
        alarm.eventCode = event.classification->nonIdCode;
        alarm.closesPair = closesPair(event.format, alarm.eventCode);
    } else if (event.eventId) {
        alarm.eventCode = *event.eventId;
    }
    alarm.eventDateTime = event.eventDateTime;
    alarm.raisedAt = raisedAt;
    alarm.lastAt = event.eventDateTime;
    // -1 when decoding stopped before the terminal was read.
    alarm.termId = event.termId.value_or(-1);
    alarm.termName = event.found.termName;
    alarm.doorIdText = event.found.doorId;
    alarm.doorId = doorNumber(event.found.doorId);
    alarm.doorName = event.found.doorName;
    alarm.mediaId = event.registration.mediaId;
    alarm.empId = event.found.empId;
    alarm.lastName = event.found.lastName;
    alarm.firstName = event.found.firstName;
    alarm.source = event.registration.remoteComputerIp;
    alarm.workstation = QSysInfo::machineHostName();
    return alarm;
}

void reactToClass(const LiveEvent &event, const FormStorage &storage, WavePlayer &player,
                  AlarmSink &alarms)
{
    const EventClass cls = event.eventClass();
    if (cls == EventClass::None)
        return;

    // The alarm is raised before the sound starts, stamped with the time of this call rather than
    // the controller's.
    if (storage.requireValue(alertSwitchName(cls)).toBool())
        alarms.raiseAlarm(alarmOf(event, Clock::now()));

    // An empty name plays nothing, so a sound still playing from an earlier registration goes on.
    const QString sound = storage.requireValue(soundFileName(cls)).toString();
    if (!sound.isEmpty())
        player.play(sound);
}

} // namespace tarnwick
