#pragma once

class QWidget;

namespace tarnwick {

// Moves a dialog to the middle of its parent window, as the program's dialogs open at their
// first showing before a stored placement (if any) is restored over it. Without a parent it
// stays where the window system put it.
void centreOverParent(QWidget *dialog);

} // namespace tarnwick
