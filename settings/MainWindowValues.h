#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tarnwick {

class FormStorage;

// The main window's named settings, declared in this order with these defaults. settings/README.md
// has the table of them all; a new one is added there first.
namespace storedvalues {
inline const QString MaxListItems = QStringLiteral("MaxListItems");
inline const QString LocalIPPort = QStringLiteral("LocalIPPort");
inline const QString ConnectionString = QStringLiteral("ConnectionString");
inline const QString DirImages = QStringLiteral("DirImages");
inline const QString JournalRetentionDays = QStringLiteral("JournalRetentionDays");
inline const QString SilenceLimits = QStringLiteral("SilenceLimits");
inline const QString AllowedSenders = QStringLiteral("AllowedSenders");
inline const QString ListenAddress = QStringLiteral("ListenAddress");
inline const QString MaxConnections = QStringLiteral("MaxConnections");
inline const QString MaxConnectionsPerAddress = QStringLiteral("MaxConnectionsPerAddress");
inline const QString LookupTimeLimit = QStringLiteral("LookupTimeLimit");
inline const QString FollowedDoors = QStringLiteral("FollowedDoors");

constexpr int defaultMaxListItems = 300;
constexpr int defaultLocalIPPort = 1972;
constexpr int lowestLocalIPPort = 1024;
constexpr int highestLocalIPPort = 65535;
constexpr int defaultJournalRetentionDays = 90;
constexpr int defaultMaxConnections = 1024;
constexpr int defaultMaxConnectionsPerAddress = 32;
constexpr int defaultLookupTimeLimit = 5;

// A whole-number setting and the range its editor accepts.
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

// The suffixes of the per-class values, one per event class, in the order they are stored; the
// names are the event classes' own (monitor/EventClass: eventClassName), which build the value
// names with the functions below.
const QStringList &classSuffixes(); // Unknown, Sensor, Egress, DOTL, ForcedEntry, ...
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
// 0 plays the sound once, 1 repeats it until the alarm is acknowledged.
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
enum SoundRepeat : int
{
    SoundOnce = 0,
    SoundUntilAcknowledged = 1
};
constexpr int highestPriority = 1;
constexpr int lowestPriority = 3;
int defaultPriority(const QString &suffix);

// SilenceLimits as stored ("192.168.1.7=5;10.0.0.2=0"): minutes by sender address. A pair that
// does not read (no "=", minutes not a whole number from 0) is left out; 0 is off.
QHash<QString, int> silenceLimits(const QString &stored);
// A list as AllowedSenders and FollowedDoors store it: items joined by ";", blanks ignored.
QStringList storedList(const QString &stored);

// Declares every value on the main window's storage.
void declare(FormStorage &storage);
} // namespace storedvalues

} // namespace tarnwick
