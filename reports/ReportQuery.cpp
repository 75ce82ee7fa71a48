/*
 * Turns picker values and toolbar presets into the report's range bounds and range text, lists the
 * report query's fields, and works out each row's activity text. Event rows get the built-in
 * controller event name, decoded from their two-digit hexadecimal code.
 */
#include "reports/ReportQuery.h"

#include "monitor/EventClass.h"
#include "monitor/NonIDEventNames.h"

namespace tarnwick::report {

QString RangeText(const QDate &date, const QTime &time)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' +
           time.toString(QStringLiteral("HH:mm"));
}

QDateTime startOfMonth(const QDate &day)
{
    return QDateTime(QDate(day.year(), day.month(), 1), QTime(0, 0));
}

QDateTime endOfMonth(const QDate &day)
{
    const QDate first(day.year(), day.month(), 1);
    // The first day of the next month, less one day: for any day in February 2024, 1 Mar goes back
    // to 29 Feb at 23:59:59.999.
    return QDateTime(first.addMonths(1).addDays(-1), QTime(23, 59, 59, 999));
}

RangeBounds presetRange(RangePreset preset, const QDateTime &now)
{
    const QDate today = now.date();
    const QTime lastMinute(23, 59);
    switch (preset) {
    case RangePreset::Today:
        return {QDateTime(today, QTime(0, 0)), QDateTime(today, lastMinute)};
    case RangePreset::Yesterday:
        return {QDateTime(today.addDays(-1), QTime(0, 0)),
                QDateTime(today.addDays(-1), lastMinute)};
    case RangePreset::NightShift: {
        // At 23:10 on day D the shift began this evening: 22:00 D to 06:00 D+1. At 03:00 or 07:00
        // it began the evening before: 22:00 D−1 to 06:00 D.
        const QDate start = now.time() >= QTime(22, 0) ? today : today.addDays(-1);
        return {QDateTime(start, QTime(22, 0)), QDateTime(start.addDays(1), QTime(6, 0))};
    }
    case RangePreset::Last24h: {
        const QTime t = now.time();
        QDateTime to(today, QTime(t.hour(), t.minute()));
        // Seconds or milliseconds past the minute push the stop up to the next whole minute. At
        // 14:37:20 the range runs from 14:38 yesterday to 14:38 today; at exactly 14:37:00.000 it
        // stays at 14:37.
        if (QTime(t.hour(), t.minute()) != t)
            to = to.addSecs(60);
        return {to.addSecs(-24 * 3600), to};
    }
    }
    // Reached only by a value outside the enum; both bounds are then invalid.
    return {};
}

QList<FieldDef> reportFields()
{
    using T = FieldType;
    return {
        {QStringLiteral("MediaID"), T::Text, 16, true},
        {QStringLiteral("TerminalskoVremeRegistracije"), T::DateTime},
        {QStringLiteral("EventID"), T::Integer},
        {QStringLiteral("EventName"), T::Text, 20, true},
        {QStringLiteral("TermID"), T::Integer},
        {QStringLiteral("TermName"), T::Text, 30},
        {QStringLiteral("DoorID"), T::Text, 50},
        {QStringLiteral("DoorName"), T::Text, 100},
        {QStringLiteral("LogActID"), T::Text, 10, true},
        {QStringLiteral("LogActName"), T::Text, 50},
        {QStringLiteral("EmpID"), T::Text, 50},
        {QStringLiteral("LastName"), T::Text, 50},
        {QStringLiteral("FirstName"), T::Text, 50},
        {QStringLiteral("RegType"), T::Integer},
        {QStringLiteral("NonID"), T::Integer, 0, true},
        {QStringLiteral("NonIDCode"), T::Text, 2, true},
        {QStringLiteral("EventDescription"), T::Text, 100, true},
        {QStringLiteral("Photo"), T::Blob},
        {QStringLiteral("NazivSektora"), T::Text, 100, true},
        {QStringLiteral("NazivZone"), T::Text, 100, true},
        {QStringLiteral("LogActNameMix"), T::Text, 100, false, true},
    };
}

QString LogActNameMix(const QVariant &nonId, const QVariant &regType, const QVariant &nonIdCode,
                      const QVariant &logActName)
{
    bool numeric = false;
    // Only a NonID that converts to exactly 1 marks an event row; everything else shows the
    // logical activity.
    if (nonId.isNull() || nonId.toInt(&numeric) != 1 || !numeric)
        return logActName.isNull() ? QString() : logActName.toString();
    const QString code = nonIdCode.isNull() ? QString() : nonIdCode.toString();
    if (code.size() != 2)
        return {};
    int value = 0;
    if (!readHexEventCode(code, value))
        return {};
    // RegType 1 picks the Reg2 message format; any other value, or null, picks Reg1.
    const bool reg2 = !regType.isNull() && regType.toInt() == 1;
    return nonIdEventName(reg2 ? MessageFormat::Reg2 : MessageFormat::Reg1, value);
}

} // namespace tarnwick::report
