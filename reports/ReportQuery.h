#pragma once

#include "platform/dataset/Dataset.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

namespace tarnwick::report {

// "yyyy-mm-dd hh:nn" of a date picker and a time picker; seconds are never part of it.
QString RangeText(const QDate &date, const QTime &time);

// The first and the last instant of the month of the given day.
QDateTime startOfMonth(const QDate &day);
QDateTime endOfMonth(const QDate &day);

// The range presets of the report toolbar.
enum class RangePreset
{
    Today,      // today 00:00 to 23:59
    Yesterday,  // yesterday 00:00 to 23:59
    NightShift, // the night shift under way or last ended: 22:00 to 06:00 of the next day
    Last24h     // the 24 hours up to now; the stop is the next whole minute, which the report's
                // stop bound (the first instant of its minute) needs to take in the last seconds
};
struct RangeBounds
{
    QDateTime from;
    QDateTime to;
};
RangeBounds presetRange(RangePreset preset, const QDateTime &now);

// The fields of qryRepTW in the order of the query's columns; LogActNameMix is calculated.
QList<FieldDef> reportFields();

// The activity text of one report row: the logical activity for card reads, the built-in name of
// the controller event for events (empty when the code has no name, or is not two hexadecimal
// digits: one malformed row must not fail the whole report).
QString LogActNameMix(const QVariant &nonId, const QVariant &regType, const QVariant &nonIdCode,
                      const QVariant &logActName);

} // namespace tarnwick::report
