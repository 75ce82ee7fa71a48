#pragma once

#include "intake/IntakeHub.h"

#include <memory>

namespace tarnwick {

class FormStorage;
class RegistryStore;

// The intake's stored settings, read straight from the store (before any window exists) or from
// the main window's values (after the settings dialog changed them). Values out of range read as
// their defaults.
IntakeSettings storedIntakeSettings(const RegistryStore &store);
IntakeSettings intakeSettingsOf(const FormStorage &values);

// The intake opened on the stored settings, listening from this moment: start-up calls it as
// soon as the settings are read, before any box can hold the program up.
std::unique_ptr<IntakeHub> openIntakeEarly(const RegistryStore &store);

} // namespace tarnwick
