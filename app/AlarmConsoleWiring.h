#pragma once

namespace tarnwick {

class AlarmConsole;
class AlarmSoundGate;
class TfAlert;
class TfTarnwick;

// The alarm console in the main window: its panel, menu entries and status bar notes, the
// journal on the window's database connection, the live registrations' sound through gate, and
// the export of its list by the report's exporter (which lives above the console's library).
// Called while the window is created, after its data modules and before its settings are
// restored. The console is the window's child.
// The console takes the window's alarms ahead of the alert window, so an alarm is journaled
// before it is shown.
AlarmConsole *wireAlarmConsole(TfTarnwick &window, AlarmSoundGate *gate);

// The alert window's line (open alarms) and its "Potvrdi", from the window's console.
void attachAlertWindow(TfTarnwick &window, TfAlert &alert);

} // namespace tarnwick
