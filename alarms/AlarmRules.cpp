/*
 * Decides which event codes form open and close pairs and which alarms repeat per card or per
 * source, and turns date-times into and out of the journal's text to the second. JournalTimeReader
 * reads that text by hand and keeps one zone offset per local hour, handing text of any other form
 * to fromJournalTime.
 */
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
    // Opening and closing codes differ only in the low bit, so clearing it gives the opening code:
    // 145 gives 144, 175 gives 174, and 128 stays 128.
    if ((eventCode >= 128 && eventCode <= 149) || eventCode == 174 || eventCode == 175)
        return eventCode & ~1;
    return -1;
}

bool closesPair(const Alarm &alarm)
{
    if (alarm.closesPair)
        return true;
    // An odd code of a pair closes it, and the alarm's own closesPair flag counts even when the
    // code does not.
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
    // A null of string type, not an empty string.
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
    // Only the first 19 characters are read, so anything after the seconds is ignored; text of
    // another form gives an invalid QDateTime.
    return QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

// Digits at [from, from + count) of the text, -1 when one of them is not a digit.
int digits(const QString &text, int from, int count)
{
    int n = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}

} // namespace

QDateTime JournalTimeReader::read(const QVariant &value)
{
    if (value.isNull())
        return {};
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return value.toDateTime();
    const QString text = value.toString();
    // The separators are checked before digits() runs, so its reads stay within the first 19
    // characters.
    const bool shaped = text.size() >= 19 && text.at(4) == u'-' && text.at(7) == u'-' &&
                        text.at(10) == u' ' && text.at(13) == u':' && text.at(16) == u':';
    const QDate date =
        shaped ? QDate(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2)) : QDate();
    const QTime time =
        shaped ? QTime(digits(text, 11, 2), digits(text, 14, 2), digits(text, 17, 2)) : QTime();
    // A non-digit makes digits() return -1, which makes the date or time invalid.
    if (!date.isValid() || !time.isValid())
        return fromJournalTime(value); // whatever the general parser makes of it
    // The cache key counts local hours: Julian day 2460000 at 13:xx gives 59040013, and every time
    // in that hour reuses the offset found at its start.
    const qint64 hour = date.toJulianDay() * 24 + time.hour();
    auto it = m_offsets.constFind(hour);
    if (it == m_offsets.constEnd())
        it = m_offsets.insert(hour, QDateTime(date, QTime(time.hour(), 0)).offsetFromUtc());
    return QDateTime(date, time, Qt::OffsetFromUTC, *it);
}

} // namespace tarnwick::alarmrules
