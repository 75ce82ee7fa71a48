#pragma once

#include <QList>
#include <QString>

class QAction;
class QMenu;

namespace tarnwick::i18n {

// The language entries of the main window's menus ("English", "Srpski"). Choosing one stores its
// code in languageCode for the next start (the catalogue is read once, at start) and says that a
// restart is needed. The entry of the stored language is disabled, refreshed whenever one of
// menus is about to show; the code is compared exactly, so a code of neither language leaves
// both entries enabled.
void setUpLanguageEntries(QAction *english, QAction *serbian, const QList<QMenu *> &menus,
                          QString *languageCode);

} // namespace tarnwick::i18n
