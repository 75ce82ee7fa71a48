/*
 * Connects the action so that each trigger runs a new modal settings dialog over owner on the
 * captured context, then calls accepted only if the dialog was accepted and accepted is set.
 */
#include "settingsdialog/SettingsCommand.h"

#include <QAction>

namespace tarnwick {

void setUpSettingsCommand(QAction *action, QWidget *owner, SettingsDialogContext context,
                          std::function<void()> accepted)
{
    QObject::connect(action, &QAction::triggered, owner,
                     [owner, context = std::move(context), accepted = std::move(accepted)] {
                         TDlgSettingsTW dialog(context, owner);
                         if (dialog.exec() == QDialog::Accepted && accepted)
                             accepted();
                     });
}

} // namespace tarnwick
