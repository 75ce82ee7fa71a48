#pragma once

#include "intake/IntakeHub.h"

#include <functional>
#include <memory>

class QLabel;

namespace tarnwick {

class FormStorage;
class RegistryStore;
class TfTarnwick;

// The intake's stored settings, read straight from the store (before any window exists) or from
// the main window's values (after the settings dialog changed them). Values out of range read as
// their defaults.
IntakeSettings storedIntakeSettings(const RegistryStore &store);
IntakeSettings intakeSettingsOf(const FormStorage &values);

// The intake opened on the stored settings, listening from this moment: start-up calls it as
// soon as the settings are read, before any box can hold the program up.
std::unique_ptr<IntakeHub> openIntakeEarly(const RegistryStore &store);

// The window's part in the hub: the stored LocalIPPort for subscriptions, a subscription's
// error in a box, the listener's status in the status bar (the label returned), a new port from
// the settings dialog at once, and, once the first showing is done (and the window is still
// up), the stored settings applied, the listener opened and each registration handed to
// process. Registrations that arrived before wait in the ring in their order.
QLabel *attachIntake(TfTarnwick &window, IntakeHub &hub,
                     std::function<void(const TRegistration &)> process);

} // namespace tarnwick
