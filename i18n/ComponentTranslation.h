#pragma once

class QObject;

namespace tarnwick::i18n {

// Translates a window, dialog or data module once, where it is created: every text property of
// the component and of everything it owns (widgets, actions, menus, tab bars, item models, grid
// columns, the items of text lists, dialog filters) is replaced by its translation when the
// catalogue has one. The ignored properties (ignoreProperty()) are left alone, and so is a
// component that was translated before.
void translateComponent(QObject *root);

} // namespace tarnwick::i18n
