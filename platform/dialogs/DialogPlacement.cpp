/*
 * Centres a dialog on its parent's geometry; a parentless dialog is left untouched.
 */
#include "platform/dialogs/DialogPlacement.h"

#include <QWidget>

namespace tarnwick {

void centreOverParent(QWidget *dialog)
{
    // Subtracting the dialog's own centre from the parent's centre gives the top-left corner that
    // puts the two centres together.
    if (QWidget *parent = dialog->parentWidget())
        dialog->move(parent->geometry().center() - dialog->rect().center());
}

} // namespace tarnwick
