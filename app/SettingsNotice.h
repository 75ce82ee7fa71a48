#pragma once

#include "platform/store/RegistryStore.h"
#include "settings/FormStorage.h"

#include <QString>

namespace tarnwick {

// A settings file that did not read whole is kept aside (moved when nothing in it could be used,
// copied when only some values were reset) and the operator is told what happened. Returns the
// notice to show, or an empty text when the file read whole.
QString keepDamagedSettingsAside(RegistryStore &store, RegistryStore::LoadResult loaded);

// Shows that notice, if any, under the program's caption for notices.
void showSettingsNotice(const QString &notice);

// One notice naming every stored value the last restore could not take as it was (a text where
// a number belongs, a number out of its range), with what the program uses instead; empty when
// there was none.
QString storedValuesNotice(const QList<FormStorage::RestoreNotice> &notices);

// After each restore of storage, that notice (when there is one) is shown once the event loop
// runs again, so that the window is on screen first.
void sayStoredValueNotices(FormStorage &storage, QObject *context);

} // namespace tarnwick
