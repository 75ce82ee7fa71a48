/*
 * Builds and shows the operator's notices about settings. keepDamagedSettingsAside moves or copies
 * a file that did not read whole, traces the cause and words the notice through
 * damagedSettingsNotice. storedValuesNotice turns the values the last restore rejected into one
 * text. sayStoredValueNotices listens for each FormStorage restore and hands that text to
 * showSettingsNotice on a zero timer, and showSettingsNotice ignores empty text.
 */
#include "app/SettingsNotice.h"

#include "platform/catalogue/Translation.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/dialogs/MessageBoxes.h"

#include <QStringList>
#include <QTimer>

namespace tarnwick {

namespace {

// The notice about a settings file that could not be read whole, or an empty text when it was.
QString damagedSettingsNotice(const RegistryStore &store, RegistryStore::LoadResult loaded,
                              const QString &aside, const QString &asideError)
{
    // When the move failed, aside is empty, so the notice names the file, its load error and the
    // move's error instead of a saved copy.
    if (loaded == RegistryStore::LoadResult::Corrupt) {
        return aside.isEmpty()
                   ? Tr::tr("Datoteka sa podešavanjima %1 nije ispravna (%2) i ne može da se "
                            "premesti: %3")
                         .arg(store.filePath(), store.loadError(), asideError)
                   : Tr::tr("Datoteka sa podešavanjima nije ispravna (%1). Sačuvana je kao %2, a "
                            "program počinje sa podrazumevanim podešavanjima.")
                         .arg(store.loadError(), aside);
    }
    // Only Damaged goes on from here; any other result gives empty text, which showSettingsNotice
    // skips.
    if (loaded != RegistryStore::LoadResult::Damaged)
        return {};
    QStringList parts;
    parts << (store.truncated() ? Tr::tr("Datoteka sa podešavanjima je oštećena: prekinuta je "
                                         "usred zapisa.")
                                : Tr::tr("Datoteka sa podešavanjima je oštećena."));
    QStringList reset = store.damage();
    if (!reset.isEmpty()) {
        // The list is capped at 20 names: with 23 reset values, the first 20 are joined and "i još
        // 3" follows.
        constexpr qsizetype shown = 20;
        QString list = QStringList(reset.mid(0, shown)).join(QStringLiteral(", "));
        if (reset.size() > shown)
            list += u' ' + Tr::tr("i još %1").arg(reset.size() - shown);
        parts << Tr::tr("Ova podešavanja su vraćena na podrazumevane vrednosti: %1.").arg(list);
    }
    parts << Tr::tr("Ostala podešavanja su zadržana.");
    // An empty aside means keepCopyAside threw, and asideError then holds its message.
    parts << (aside.isEmpty()
                  ? Tr::tr("Kopija oštećene datoteke ne može da se sačuva: %1").arg(asideError)
                  : Tr::tr("Kopija oštećene datoteke je sačuvana kao %1.").arg(aside));
    return parts.join(u' ');
}

} // namespace

QString keepDamagedSettingsAside(RegistryStore &store, RegistryStore::LoadResult loaded)
{
    // Every other result returns here, before anything touches the file.
    if (loaded != RegistryStore::LoadResult::Corrupt &&
        loaded != RegistryStore::LoadResult::Damaged)
        return {};
    QString aside;
    QString asideError;
    // A failure to move or copy is not fatal: its message is caught and worded into the notice
    // instead of escaping.
    try {
        aside = loaded == RegistryStore::LoadResult::Corrupt ? store.setAsideCorruptFile()
                                                             : store.keepCopyAside();
    } catch (const Error &e) {
        asideError = e.message();
    }
    trace(QStringLiteral("Settings file %1 could not be read whole: %2")
              .arg(store.filePath(), loaded == RegistryStore::LoadResult::Corrupt
                                         ? store.loadError()
                                         : store.damage().join(QStringLiteral(", "))));
    return damagedSettingsNotice(store, loaded, aside, asideError);
}

QString storedValuesNotice(const QList<FormStorage::RestoreNotice> &notices)
{
    QStringList lines;
    for (const FormStorage::RestoreNotice &n : notices) {
        // A boolean is shown as the translated on or off word rather than as true or false.
        const QString used = n.used.typeId() == QMetaType::Bool
                                 ? (n.used.toBool() ? Tr::tr("uključeno") : Tr::tr("isključeno"))
                                 : n.used.toString();
        // Every kind other than WrongType is worded as out of range, with lowest and highest as
        // the bounds.
        if (n.what == FormStorage::RestoreNotice::What::WrongType)
            lines << Tr::tr("„%1“ je sačuvano kao „%2“, što nije ispravna vrednost: program "
                            "koristi podrazumevanu vrednost „%3“.")
                         .arg(n.name, n.stored, used);
        else
            lines << Tr::tr("„%1“ je sačuvano kao %2, van opsega %3–%4: program koristi %5.")
                         .arg(n.name, n.stored)
                         .arg(n.lowest)
                         .arg(n.highest)
                         .arg(used);
    }
    if (lines.isEmpty())
        return {};
    // This closing advice is added only when at least one value was named.
    lines << Tr::tr("Proverite ih u Fajl → Podešavanja... i izaberite „Prihvati“ da se sačuvaju.");
    return lines.join(u'\n');
}

void sayStoredValueNotices(FormStorage &storage, QObject *context)
{
    // The connection ends when context is destroyed, so a restore after the window is gone shows
    // nothing.
    QObject::connect(&storage, &FormStorage::restored, context, [&storage, context] {
        // The zero timer with context runs after the current event has finished, and it is dropped
        // if context goes first.
        if (const QString notice = storedValuesNotice(storage.restoreNotices()); !notice.isEmpty())
            QTimer::singleShot(0, context, [notice] { showSettingsNotice(notice); });
    });
}

void showSettingsNotice(const QString &notice)
{
    if (notice.isEmpty())
        return;
    trace(QStringLiteral("Obaveštenje o podešavanjima: %1").arg(notice));
    ShowMessageBox(Tr::tr("Obaveštenje"), notice, IconInformation);
}

} // namespace tarnwick
