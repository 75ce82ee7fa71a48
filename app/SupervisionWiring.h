#pragma once

namespace tarnwick {

class AlarmConsole;
class Supervision;
class TfTarnwick;

// The supervision of the services and workstations in the main window: the window's intake,
// its database connection and stored values, the "Prikaz" menu, and the console's queue for
// its alarms (none without a console). Called while the window is created, after the alarm
// console and before the settings are restored. The supervision is the window's child.
Supervision *wireSupervision(TfTarnwick &window, AlarmConsole *console);

} // namespace tarnwick
