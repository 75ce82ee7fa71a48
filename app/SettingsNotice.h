#pragma once

#include "platform/store/RegistryStore.h"

#include <QString>

namespace tarnwick {

// A settings file that did not read whole is kept aside (moved when nothing in it could be used,
// copied when only some values were reset) and the operator is told what happened. Returns the
// notice to show, or an empty text when the file read whole.
QString keepDamagedSettingsAside(RegistryStore &store, RegistryStore::LoadResult loaded);

// Shows that notice, if any, under the program's caption for notices.
void showSettingsNotice(const QString &notice);

} // namespace tarnwick
