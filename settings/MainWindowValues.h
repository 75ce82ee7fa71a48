#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tarnwick {

class FormStorage;

// The main window's named settings, declared in this order with these defaults. Every one is
// declared here and nowhere else; settings/README.md has the table of them all, and a new one is
// added there first.
namespace storedvalues {
inline const QString MaxListItems = QStringLiteral("MaxListItems");
inline const QString LocalIPPort = QStringLiteral("LocalIPPort");
inline const QString ConnectionString = QStringLiteral("ConnectionString");
inline const QString DirImages = QStringLiteral("DirImages");
// The intake's own settings (beyond the original 26): what one sender may cost, who may send,
// and where the listener listens.
inline const QString IntakeMaxConnections = QStringLiteral("IntakeMaxConnections");
inline const QString IntakeMaxPerAddress = QStringLiteral("IntakeMaxPerAddress");
inline const QString IntakeReadLimit = QStringLiteral("IntakeReadLimit"); // seconds
inline const QString AllowedSenders = QStringLiteral("AllowedSenders");
inline const QString ListenAddress = QStringLiteral("ListenAddress");
// The alarm console's settings for the whole console.
inline const QString AlarmRetentionDays = QStringLiteral("AlarmRetentionDays");
inline const QString OperatorOnDuty = QStringLiteral("OperatorOnDuty");
// Supervision of the services, the lookup and the photo check.
inline const QString SilenceLimits = QStringLiteral("SilenceLimits");
inline const QString LookupTimeLimit = QStringLiteral("LookupTimeLimit"); // seconds
inline const QString FollowedDoors = QStringLiteral("FollowedDoors");

constexpr int defaultMaxListItems = 300;
constexpr int defaultLocalIPPort = 1972;
constexpr int lowestLocalIPPort = 1024;
constexpr int highestLocalIPPort = 65535;
constexpr int defaultIntakeMaxConnections = 1024;
constexpr int defaultIntakeMaxPerAddress = 32;
constexpr int defaultIntakeReadLimit = 30;
constexpr int defaultAlarmRetentionDays = 90;
constexpr int defaultLookupTimeLimit = 5;

// A whole-number setting, the range its editor accepts and its default.
struct NumberRange
{
    QString name;
    int lowest;
    int highest;
    int defaultValue;
};
// Every whole-number setting that is not per class, in the order of declare().
const QList<NumberRange> &numberRanges();
// The range of a named number (per-class ones included); nullptr for a name that is none.
const NumberRange *numberRange(const QString &name);
// A stored whole number as the program uses it: a value that is not a number gives the default,
// one outside the range the nearest limit (as the window's storage reads it). For a name without
// a range, the value as it is.
int usableNumber(const QString &name, const QVariant &stored);

// The suffixes of the per-class values, one per event class, in the order they are stored; the
// names are the event classes' own (monitor/EventClass: eventClassName), which build the value
// names with the functions below.
const QStringList &classSuffixes(); // Unknown, Sensor, Egress, DOTL, ForcedEntry, ...
// The classes that raise alarms: the event classes and the services' supervision.
const QStringList &alarmClassSuffixes(); // classSuffixes(), then Supervision
inline QString soundFileValue(const QString &suffix)
{
    return QStringLiteral("edtSoundFile") + suffix;
}
inline QString alertSwitchValue(const QString &suffix)
{
    return QStringLiteral("chkAlert") + suffix;
}
// 1 (highest) to 3.
inline QString priorityValue(const QString &suffix)
{
    return QStringLiteral("cmbPriority") + suffix;
}
// 0 plays the sound once, 1 repeats it every 10 s until the alarm is acknowledged.
inline QString soundRepeatValue(const QString &suffix)
{
    return QStringLiteral("cmbSoundRepeat") + suffix;
}
inline QString noteRequiredValue(const QString &suffix)
{
    return QStringLiteral("chkNoteRequired") + suffix;
}
inline QString instructionValue(const QString &suffix)
{
    return QStringLiteral("edtInstruction") + suffix;
}
constexpr int highestPriority = 1;
constexpr int lowestPriority = 3;
constexpr int soundOnce = 0;
constexpr int soundUntilAcknowledged = 1;
// Alarm and forced entry 1; unknown person, door open too long, cover open, voltage fail and
// the services' supervision 2; the rest 3.
int defaultPriority(const QString &suffix);

// SilenceLimits as stored ("192.168.1.7=5;10.0.0.2=0"): minutes by sender address. A pair that
// does not read (no "=", minutes not a whole number from 0) is left out; 0 is off.
QHash<QString, int> silenceLimits(const QString &stored);
// A list as FollowedDoors stores it: items joined by ";", blanks ignored.
QStringList storedList(const QString &stored);

// Declares every value above on the main window's storage, with the ranges of its numbers.
void declare(FormStorage &storage);
} // namespace storedvalues

} // namespace tarnwick
