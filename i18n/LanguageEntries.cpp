/*
 * Wires the two language menu entries: choosing one stores its code and asks for a restart, and
 * the entry of the stored code is disabled.
 */
#include "i18n/LanguageEntries.h"

#include "platform/catalogue/Translation.h"
#include "platform/dialogs/MessageBoxes.h"

#include <QAction>
#include <QMenu>

namespace tarnwick::i18n {

void setUpLanguageEntries(QAction *english, QAction *serbian, const QList<QMenu *> &menus,
                          QString *languageCode)
{
    // Reads the code through the pointer at every call, so it always reflects the latest choice.
    const auto update = [english, serbian, languageCode] {
        english->setEnabled(*languageCode != QLatin1String("en"));
        serbian->setEnabled(*languageCode != QLatin1String("sr"));
    };
    // langEnglishExecute, langSerbianExecute
    const auto choose = [update, languageCode](const QString &code) {
        *languageCode = code;
        update();
        ShowMessageBox(Tr::tr("Obaveštenje"), Tr::tr("Morate restartovati aplikaciju"),
                       IconInformation);
    };
    // With english as the context object, these connections end when that action is destroyed.
    QObject::connect(english, &QAction::triggered, english,
                     [choose] { choose(QStringLiteral("en")); });
    QObject::connect(serbian, &QAction::triggered, serbian,
                     [choose] { choose(QStringLiteral("sr")); });
    for (QMenu *menu : menus)
        QObject::connect(menu, &QMenu::aboutToShow, english, update);
    update();
}

} // namespace tarnwick::i18n
