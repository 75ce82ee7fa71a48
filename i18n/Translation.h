#pragma once

#include <QString>

namespace tarnwick {

namespace i18n {

// The translation service. The interface is written in Serbian; other languages come from a
// message catalogue whose identifiers are the Serbian texts.
void start(const QString &languageCode);
void stop();

} // namespace i18n

// The program's one translation function. Called by its full name everywhere, so that inside a
// QObject it is never mistaken for QObject::tr, which knows nothing of our catalogues.
struct Tr
{
    // A Serbian program text (UTF-8 source literal), translated at the moment of use; the
    // Serbian text itself when the catalogue has no entry for it.
    static QString tr(const char *serbian);
};

} // namespace tarnwick
