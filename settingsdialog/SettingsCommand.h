#pragma once

#include "settingsdialog/uDlgSettingsTW.h"

#include <functional>

class QAction;
class QWidget;

namespace tarnwick {

// "Podešavanja..." (actSettingsExecute): the action opens the settings dialog, modal over owner,
// on context, and releases it once it closed; accepted runs after the operator accepted it, so
// that the window applies what only it can (the intake's limits and senders).
void setUpSettingsCommand(QAction *action, QWidget *owner, SettingsDialogContext context,
                          std::function<void()> accepted);

} // namespace tarnwick
