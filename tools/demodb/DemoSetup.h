#pragma once

#include <QString>

namespace tarnwick::demo {

// True when the database file exists and its newest stored registration is from today, so the
// report's default range (the current month) and today's report are not empty without a rebuild.
bool isFreshToday(const QString &databaseFile);

// The three alert sounds of the demo, written into dir when missing: a falling two-tone for
// forced entry, fast high beeps for an alarm, a low double buzz for an unknown card, so that
// they can be told apart without looking. 16-bit mono PCM at 22,050 Hz. Throws Error.
void writeDemoSounds(const QString &dir);

// Writes the values the demo relies on into the settings file (the database, the photo folder,
// the port, alerts with sounds for forced entry, alarm and unknown person). Every other value in
// the file (window placement, colours, grid layouts, the operator's own changes) is kept.
// Throws Error when the file cannot be written.
struct DemoProfile
{
    QString settingsFile;
    QString databaseFile;
    QString photoDir;
    QString soundDir;
    int port = 1972;
};
void writeDemoProfile(const DemoProfile &profile);

} // namespace tarnwick::demo
