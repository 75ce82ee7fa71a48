#pragma once

#include "settings/MainWindowValues.h"

#include <QString>
#include <QStringList>

namespace tarnwick {

class FormStorage;

// The alarm console's stored values, declared with the main window's other named values in
// settings/MainWindowValues (the names are built there only). Per alarm class (the suffix is the
// class's name as the journal spells it: "Alarm", "ForcedEntry", "Unknown", ..., "Supervision"):
//   cmbPriority<Class>      1 (highest) .. 3
//   cmbSoundRepeat<Class>   0 once, 1 again every 10 s until acknowledged
//   chkNoteRequired<Class>  an acknowledgement needs a note
//   edtInstruction<Class>   the text the acknowledgement dialog shows
// and for the console as a whole AlarmRetentionDays (handled alarms older than that are purged)
// and OperatorOnDuty (the name set by "Prijava operatera...").
namespace alarmsettings {

using storedvalues::defaultPriority;
using storedvalues::instructionValue;
using storedvalues::noteRequiredValue;
using storedvalues::OperatorOnDuty;
using storedvalues::priorityValue;
using storedvalues::soundRepeatValue;

enum class SoundRepeat
{
    Once = storedvalues::soundOnce,
    UntilAcknowledged = storedvalues::soundUntilAcknowledged,
};

// The classes that raise alarms, in the order their values are declared.
inline const QStringList &alarmClasses()
{
    return storedvalues::alarmClassSuffixes();
}

// Readers that fall back to the default for a class without a value (or a value out of range,
// as an edited settings file may hold).
int priority(const FormStorage &storage, const QString &cls);
SoundRepeat soundRepeat(const FormStorage &storage, const QString &cls);
bool noteRequired(const FormStorage &storage, const QString &cls);
QString instruction(const FormStorage &storage, const QString &cls);
int retentionDays(const FormStorage &storage);

} // namespace alarmsettings

} // namespace tarnwick
