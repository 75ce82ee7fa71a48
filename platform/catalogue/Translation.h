#pragma once

#include <QLocale>
#include <QString>

namespace tarnwick {

namespace i18n {

// The translation service. The interface is written in Serbian; other languages come from a
// GNU gettext catalogue (text domain "default") whose message identifiers are the Serbian texts
// in UTF-8, found beside the program as locale/<language>/LC_MESSAGES/default.mo.
//
// start() fixes the language for the whole run: the language folder is the code cut at its
// first "."; when that catalogue is missing, the folder made of the code's first two
// characters. Folder names are compared by the file system ("EN" does not find "en"). No
// catalogue, or a catalogue that does not declare UTF-8, leaves every text Serbian.
void start(const QString &languageCode);
void stop();

// Where the "locale" folder is looked for: the program's folder unless a test points the
// service elsewhere (an empty folder restores the program's).
void setCatalogueRoot(const QString &folder);
QString catalogueRoot();

// The catalogue file in use; empty when nothing is translated.
QString catalogueFile();
bool isTranslating();

// The warning that start() has for the operator (a catalogue it refused), given out once: the
// service starts before any window can show it.
QString takeStartWarning();

// The locale of the interface language, for what Qt draws in words of its own (the date
// pickers' calendars): the catalogue's language, or Serbian (Latin script) without one. Dates and
// numbers in lists keep the operator's regional format, which is QLocale's default.
QLocale interfaceLocale();

// The translation of a Serbian text; the text itself when the catalogue has no entry (or an
// empty one) for it.
QString translate(const QString &serbian);

// Text properties that component translation never touches: propertyName of objects of
// className and of classes derived from it. Object names and the property-name entries of
// collection items are never translated without being registered.
void ignoreProperty(const QString &className, const QString &propertyName);
bool isIgnoredProperty(const QStringList &classChain, const QString &propertyName);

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
