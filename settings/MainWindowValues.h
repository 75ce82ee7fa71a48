#pragma once

#include <QString>
#include <QStringList>

namespace tarnwick {

class FormStorage;

// The main window's named settings, declared in this order with these defaults.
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
// Seconds one registration's lookup may take before it is listed without it (1 to 600).
inline const QString LookupTimeLimit = QStringLiteral("LookupTimeLimit");

constexpr int defaultMaxListItems = 300;
constexpr int defaultLocalIPPort = 1972;
constexpr int defaultIntakeMaxConnections = 1024;
constexpr int defaultIntakeMaxPerAddress = 32;
constexpr int defaultIntakeReadLimit = 30;
constexpr int defaultLookupTimeLimit = 5;

// The suffixes of the sound-file and alert-switch values, one per event class, in the order they
// are stored; the names are the event classes' own (monitor/EventClass: eventClassName), which
// build the value names with the two functions below.
const QStringList &classSuffixes(); // Unknown, Sensor, Egress, DOTL, ForcedEntry, ...
inline QString soundFileValue(const QString &suffix)
{
    return QStringLiteral("edtSoundFile") + suffix;
}
inline QString alertSwitchValue(const QString &suffix)
{
    return QStringLiteral("chkAlert") + suffix;
}

// Declares the 26 values, the intake's five and the lookup's time limit on the main window's
// storage.
void declare(FormStorage &storage);
} // namespace storedvalues

} // namespace tarnwick
