#pragma once

#include <QString>

class QDockWidget;
class QMainWindow;

namespace tarnwick {

class FormStorage;

// Declares a dock's placement on the window's stored values, as <prefix>_Visible, _Area (a
// stored area that is not one of the window's four sides is ignored) and _Floating, so that a
// panel comes back where the operator left it.
void declareDockPlacement(FormStorage &storage, QMainWindow *window, QDockWidget *dock,
                          const QString &prefix);

} // namespace tarnwick
