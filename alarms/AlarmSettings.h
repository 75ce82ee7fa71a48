#pragma once

#include <QString>
#include <QStringList>

namespace tarnwick {

class FormStorage;

// The alarm console's stored values, kept with the main window's other named values. Per alarm
// class (the suffix is the class's name as the journal spells it: "Alarm", "ForcedEntry",
// "Unknown", ..., "Supervision"):
//   cmbPriority<Class>      1 (highest) .. 3
//   cmbSoundRepeat<Class>   0 once, 1 again every 10 s until acknowledged
//   chkNoteRequired<Class>  an acknowledgement needs a note
//   edtInstruction<Class>   the text the acknowledgement dialog shows
// and for the console as a whole AlarmRetentionDays (handled alarms older than that are purged)
// and OperatorOnDuty (the name set by "Prijava operatera...").
namespace alarmsettings {

inline const QString RetentionDays = QStringLiteral("AlarmRetentionDays");
inline const QString OperatorOnDuty = QStringLiteral("OperatorOnDuty");
constexpr int defaultRetentionDays = 90;

enum class SoundRepeat
{
    Once = 0,
    UntilAcknowledged = 1,
};

// The classes that raise alarms, in the order their values are declared.
const QStringList &alarmClasses();

inline QString priorityValue(const QString &cls)
{
    return QStringLiteral("cmbPriority") + cls;
}
inline QString soundRepeatValue(const QString &cls)
{
    return QStringLiteral("cmbSoundRepeat") + cls;
}
inline QString noteRequiredValue(const QString &cls)
{
    return QStringLiteral("chkNoteRequired") + cls;
}
inline QString instructionValue(const QString &cls)
{
    return QStringLiteral("edtInstruction") + cls;
}

// Alarm, forced entry and the services' supervision 1; unknown person, door open too long,
// cover open and voltage fail 2; the rest 3.
int defaultPriority(const QString &cls);

// Declares every value above with its default on the storage.
void declare(FormStorage &storage);

// Readers that fall back to the default for a class without a value (or a value out of range,
// as an edited settings file may hold).
int priority(const FormStorage &storage, const QString &cls);
SoundRepeat soundRepeat(const FormStorage &storage, const QString &cls);
bool noteRequired(const FormStorage &storage, const QString &cls);
QString instruction(const FormStorage &storage, const QString &cls);
int retentionDays(const FormStorage &storage);

} // namespace alarmsettings

} // namespace tarnwick
