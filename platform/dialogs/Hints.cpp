/*
 * Splits a hint at its first bar: the text before it is the tooltip, the text after it is the
 * status tip.
 */
#include "platform/dialogs/Hints.h"

#include <QAction>

namespace tarnwick {

QString longHint(const QString &hint)
{
    const qsizetype bar = hint.indexOf(u'|');
    // Only the first bar splits the hint, so "Open|Read|Write" gives the long part "Read|Write".
    return bar < 0 ? hint : hint.mid(bar + 1);
}

void applyHint(QAction *action, const QString &hint)
{
    const qsizetype bar = hint.indexOf(u'|');
    action->setToolTip(bar < 0 ? hint : hint.left(bar));
    action->setStatusTip(longHint(hint));
}

} // namespace tarnwick
