#include "alarms/AlarmRules.h"

#include <QVariant>

namespace tarnwick::alarmrules {

int pairCode(const QString &eventClass, int eventCode)
{
    const bool paired =
        eventClass == QLatin1String("Sensor") || eventClass == QLatin1String("Egress") ||
        eventClass == QLatin1String("VoltageFail") || eventClass == QLatin1String("VoltageOK") ||
        eventClass == QLatin1String("CoverOpen") || eventClass == QLatin1String("Alarm");
    if (!paired)
        return -1;
    if ((eventCode >= 128 && eventCode <= 149) || eventCode == 174 || eventCode == 175)
        return eventCode & ~1;
    return -1;
}

bool closesPair(const Alarm &alarm)
{
    if (alarm.closesPair)
        return true;
    return pairCode(alarm.eventClass, alarm.eventCode) >= 0 && (alarm.eventCode & 1) != 0;
}

bool repeatsByCard(const QString &eventClass)
{
    return eventClass == QLatin1String("Unknown");
}

bool keyedBySource(const QString &eventClass)
{
    return eventClass == QLatin1String("Supervision");
}

QVariant journalTime(const QDateTime &when)
{
    if (!when.isValid())
        return QVariant(QMetaType::fromType<QString>());
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime fromJournalTime(const QVariant &value)
{
    if (value.isNull())
        return {};
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return value.toDateTime();
    const QString text = value.toString();
    QDateTime t = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return t;
}

} // namespace tarnwick::alarmrules
