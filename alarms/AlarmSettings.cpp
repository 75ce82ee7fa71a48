#include "alarms/AlarmSettings.h"

#include "settings/FormStorage.h"

namespace tarnwick::alarmsettings {

int priority(const FormStorage &storage, const QString &cls)
{
    const QVariant v = storage.readValue(priorityValue(cls));
    bool ok = false;
    const int p = v.toInt(&ok);
    // Text that is not a number, or a number outside 1..3 such as 0 or 4, gives the class's
    // default.
    return ok && p >= 1 && p <= 3 ? p : defaultPriority(cls);
}

SoundRepeat soundRepeat(const FormStorage &storage, const QString &cls)
{
    // Any stored value other than the until-acknowledged code, including a missing one, gives
    // Once.
    return storage.readValue(soundRepeatValue(cls)).toInt() == int(SoundRepeat::UntilAcknowledged)
               ? SoundRepeat::UntilAcknowledged
               : SoundRepeat::Once;
}

bool noteRequired(const FormStorage &storage, const QString &cls)
{
    return storage.readValue(noteRequiredValue(cls)).toBool();
}

QString instruction(const FormStorage &storage, const QString &cls)
{
    return storage.readValue(instructionValue(cls)).toString();
}

int retentionDays(const FormStorage &storage)
{
    bool ok = false;
    const int days = storage.readValue(storedvalues::AlarmRetentionDays).toInt(&ok);
    // A missing, non-numeric, zero or negative value gives the default number of days.
    return ok && days >= 1 ? days : storedvalues::defaultAlarmRetentionDays;
}

} // namespace tarnwick::alarmsettings
