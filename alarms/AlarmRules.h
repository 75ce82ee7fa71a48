#pragma once

#include "monitor/Alarm.h"

#include <QHash>
#include <QString>

namespace tarnwick::alarmrules {

// The opening code of the pair an event code belongs to (sensor, egress, supply voltage, box
// cover, REG2 alarm input), -1 for a code of no pair. Voltage back (145, 147) pairs with voltage
// lost (144, 146).
int pairCode(const QString &eventClass, int eventCode);

// A closing code (a sensor or egress closed, voltage back, the cover closed, "Alarm zatvoren"):
// it raises nothing and marks the open alarm of its terminal and pair normal.
bool closesPair(const Alarm &alarm);

// Repeats of an unknown person count per card; every other class per terminal.
bool repeatsByCard(const QString &eventClass);

// The services' supervision has no terminal: its alarms belong to their source (a service's
// address, a workstation's name). One of the same source and state (its event code) that is
// still open takes a repeat; the return to active (closesPair) marks every open one of that
// source normal. Such alarms have no registration to be seen twice.
bool keyedBySource(const QString &eventClass);

// The text of a date-time as the journal stores it ("yyyy-MM-dd HH:mm:ss", to the second); a
// null value for an invalid one.
QVariant journalTime(const QDateTime &when);
QDateTime fromJournalTime(const QVariant &value);

// Reads many journal date-times, as a load of the whole queue does. The general date-time parser
// and the C library's time-zone look-up (a stat of /etc/localtime each time) cost microseconds
// per value; this one reads the fixed text by hand and asks the zone once per hour of the local
// clock, which is exact because offsets change only at whole hours. The values carry their
// offset from UTC: the same wall time and the same instant as a local one. One reader per
// thread.
class JournalTimeReader
{
public:
    QDateTime read(const QVariant &value);

private:
    QHash<qint64, int> m_offsets; // local hour (Julian day * 24 + hour) -> offset in seconds
};

} // namespace tarnwick::alarmrules
