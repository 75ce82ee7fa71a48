#pragma once

#include "monitor/Alarm.h"
#include "monitor/EventClass.h"

#include <QDateTime>
#include <QString>

namespace tarnwick {

class FormStorage;
class WavePlayer;
struct LiveEvent;

// The priority of a class's alarms unless the operator chose another: alarms and forced entry 1;
// an unknown person, a door open too long, an opened box and a supply failure 2; the rest 3.
int defaultAlarmPriority(EventClass cls);

// True for the closing code of a pair of controller events (a sensor or egress closed, the
// supply back, the box closed, REG2 175 "Alarm zatvoren"): its alarm marks the open one of its
// terminal normal.
bool closesPair(MessageFormat format, int code);

// The alarm of a classified registration, raised at raisedAt on this workstation. Title and text
// as the alert window shows them: the code's name and the terminal's configured name, and
// "Nepoznata osoba" for both for an unknown person. The looked-up door, person and terminal
// name, the card and the sender's address come along.
Alarm alarmOf(const LiveEvent &event, const QDateTime &raisedAt);

// The reaction to one classified registration: when the class's alert switch is on, its alarm to
// the sink; then the class's sound file (an empty one plays nothing). Both are read from the
// in-memory stored settings at every call, so a change in the settings dialog applies to the next
// registration. The alarm does not depend on the sound, nor the sound on the alarm. A registration
// of no class (None) has no reaction.
void reactToClass(const LiveEvent &event, const FormStorage &storage, WavePlayer &player,
                  AlarmSink &alarms);

} // namespace tarnwick
