#pragma once

#include <QString>

class QAction;

namespace tarnwick {

// A hint "short|long": the tooltip takes the short part, the status bar the long part (the whole
// hint when it has no bar).
void applyHint(QAction *action, const QString &hint);
QString longHint(const QString &hint);

} // namespace tarnwick
