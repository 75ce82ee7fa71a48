#pragma once

#include "intake/IntakeHub.h"

#include <functional>
#include <memory>

class QLabel;

namespace tarnwick {

class FormStorage;
class ProblemsSetup;
class RegistryStore;
class TfTarnwick;
struct TRegistration;

// The intake's stored settings, read straight from the store (before any window exists) or from
// the main window's values (after the settings dialog changed them). Values out of range read as
// their defaults.
IntakeSettings storedIntakeSettings(const RegistryStore &store);
IntakeSettings intakeSettingsOf(const FormStorage &values);

// The intake opened on the stored settings, listening from this moment: start-up calls it as
// soon as the settings are read, before any box can hold the program up.
std::unique_ptr<IntakeHub> openIntakeEarly(const RegistryStore &store);

// The intake in the main window: the subscriptions announce the window's stored port, the status
// shows in the status bar (the label returned), a port or other intake value accepted in the
// settings dialog takes effect at once, what a sender or a service causes is listed under
// "Problemi", and registrations are handed to process once the window's first showing is done
// (those that came earlier wait in order), each through the problems' guard, so that none of
// them can open a box.
QLabel *wireIntake(TfTarnwick &window, IntakeHub &hub, ProblemsSetup &problems,
                   std::function<void(const TRegistration &)> process);

} // namespace tarnwick
