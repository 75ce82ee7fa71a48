#pragma once

class QCoreApplication;

namespace tarnwick::i18n {

// Qt's own words in the dialogs the program opens (the file dialog's columns, tool buttons and
// context menu, the standard buttons of message boxes) in the interface language. Qt ships no
// Serbian, so these words come from the program's Serbian texts and its catalogue. Installed
// once the application object exists; it lives as long as the application.
void installQtTexts(QCoreApplication *app);

} // namespace tarnwick::i18n
