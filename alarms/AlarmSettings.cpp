#include "alarms/AlarmSettings.h"

#include "settings/FormStorage.h"

namespace tarnwick::alarmsettings {

const QStringList &alarmClasses()
{
    static const QStringList classes = {
        QStringLiteral("Unknown"),   QStringLiteral("Sensor"),      QStringLiteral("Egress"),
        QStringLiteral("DOTL"),      QStringLiteral("ForcedEntry"), QStringLiteral("TimeEvent"),
        QStringLiteral("DirCmd"),    QStringLiteral("VoltageFail"), QStringLiteral("VoltageOK"),
        QStringLiteral("CoverOpen"), QStringLiteral("Alarm"),       QStringLiteral("Supervision"),
    };
    return classes;
}

int defaultPriority(const QString &cls)
{
    // A service or workstation that falls silent blinds the console to everything behind it.
    if (cls == QLatin1String("Alarm") || cls == QLatin1String("ForcedEntry") ||
        cls == QLatin1String("Supervision"))
        return 1;
    if (cls == QLatin1String("Unknown") || cls == QLatin1String("DOTL") ||
        cls == QLatin1String("CoverOpen") || cls == QLatin1String("VoltageFail"))
        return 2;
    return 3;
}

void declare(FormStorage &storage)
{
    for (const QString &cls : alarmClasses()) {
        storage.addStoredValue(priorityValue(cls), defaultPriority(cls));
        storage.addStoredValue(soundRepeatValue(cls), int(SoundRepeat::Once));
        storage.addStoredValue(noteRequiredValue(cls), false);
        storage.addStoredValue(instructionValue(cls), QString());
    }
    storage.addStoredValue(RetentionDays, defaultRetentionDays);
    storage.addStoredValue(OperatorOnDuty, QString());
}

int priority(const FormStorage &storage, const QString &cls)
{
    const QVariant v = storage.readValue(priorityValue(cls));
    bool ok = false;
    const int p = v.toInt(&ok);
    return ok && p >= 1 && p <= 3 ? p : defaultPriority(cls);
}

SoundRepeat soundRepeat(const FormStorage &storage, const QString &cls)
{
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
    const int days = storage.readValue(RetentionDays).toInt(&ok);
    return ok && days >= 1 ? days : defaultRetentionDays;
}

} // namespace tarnwick::alarmsettings
