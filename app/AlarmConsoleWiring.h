#pragma once

namespace tarnwick {

class AlarmConsole;
class AlarmSoundGate;
class TfTarnwick;

// The alarm console in the main window: its panel, menu entries and status bar notes, the
// journal on the window's database connection, the live registrations' sound through gate, and
// the export of its list by the report's exporter (which lives above the console's library).
// Called while the window is created, after its data modules and before its settings are
// restored. The console is the window's child.
AlarmConsole *wireAlarmConsole(TfTarnwick &window, AlarmSoundGate *gate);

} // namespace tarnwick
