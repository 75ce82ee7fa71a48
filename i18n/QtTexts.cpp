/*
 * Installs a QTranslator that answers some of Qt's own dialog and button texts. It matches each
 * request on an exact context and English source pair from the table below. On a match it returns
 * the table's Serbian text passed through Tr::tr, so the catalogue in use decides the final
 * wording. For any other text it returns an empty string, and Qt then shows its own text.
 */
#include "i18n/QtTexts.h"

#include "platform/catalogue/Translation.h"

#include <QCoreApplication>
#include <QHash>
#include <QTranslator>

namespace tarnwick::i18n {

namespace {

// Marks a Serbian text for the catalogue's coverage check; translated when used.
constexpr const char *serbianText(const char *text)
{
    // Returns its argument unchanged; it only marks the text.
    return text;
}

struct QtText
{
    const char *context;
    const char *source; // Qt's English text
    const char *serbian;
};

// Searched linearly, comparing both strings of each entry.
const QtText qtTexts[] = {
    {"QPlatformTheme", "OK", serbianText("U redu")},
    {"QPlatformTheme", "Cancel", serbianText("Odustani")},
    {"QPlatformTheme", "Save", serbianText("Sačuvaj")},
    {"QPlatformTheme", "Open", serbianText("Otvori")},
    {"QPlatformTheme", "Close", serbianText("Zatvori")},
    {"QPlatformTheme", "Apply", serbianText("Primeni")},
    {"QPlatformTheme", "&Yes", serbianText("&Da")},
    {"QPlatformTheme", "&No", serbianText("&Ne")},
    {"QFileSystemModel", "Name", serbianText("Naziv")},
    {"QFileSystemModel", "Size", serbianText("Veličina")},
    {"QFileSystemModel", "Type", serbianText("Tip")},
    {"QFileSystemModel", "Date Modified", serbianText("Izmenjeno")},
    {"QFileSystemModel", "Computer", serbianText("Računar")},
    {"QAbstractFileIconProvider", "Folder", serbianText("Fascikla")},
    {"QFileDialog", "Back", serbianText("Nazad")},
    {"QFileDialog", "Forward", serbianText("Napred")},
    {"QFileDialog", "Parent Directory", serbianText("Nadređena fascikla")},
    {"QFileDialog", "Create New Folder", serbianText("Napravi novu fasciklu")},
    {"QFileDialog", "List View", serbianText("Prikaz liste")},
    {"QFileDialog", "Detail View", serbianText("Prikaz detalja")},
    {"QFileDialog", "New Folder", serbianText("Nova fascikla")},
    {"QFileDialog", "&New Folder", serbianText("&Nova fascikla")},
    {"QFileDialog", "&Rename", serbianText("&Preimenuj")},
    {"QFileDialog", "&Delete", serbianText("&Obriši")},
    {"QFileDialog", "Show &hidden files", serbianText("Prikaži &skrivene datoteke")},
    {"QColorDialog", "Select Color", serbianText("Izbor boje")},
    {"QColorDialog", "&Basic colors", serbianText("&Osnovne boje")},
    {"QColorDialog", "&Custom colors", serbianText("&Korisničke boje")},
    {"QColorDialog", "&Add to Custom Colors", serbianText("&Dodaj korisničkim bojama")},
    {"QColorDialog", "&Pick Screen Color", serbianText("&Uzmi boju sa ekrana")},
    {"QColorDialog", "Hu&e:", serbianText("&Nijansa:")},
    {"QColorDialog", "&Sat:", serbianText("&Zasićenje:")},
    {"QColorDialog", "&Val:", serbianText("&Vrednost:")},
    {"QColorDialog", "&Red:", serbianText("C&rvena:")},
    {"QColorDialog", "&Green:", serbianText("Ze&lena:")},
    {"QColorDialog", "Bl&ue:", serbianText("&Plava:")},
    {"QColorDialog", "A&lpha channel:", serbianText("&Alfa kanal:")},
    {"QColorDialog", "&HTML:", serbianText("&HTML:")},
};

class QtTextsTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;

    // Overridden because the object has no translation file loaded, and the default would report
    // it as empty.
    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // Without a context or a source text there is nothing to match.
        if (!context || !sourceText)
            return QString();
        for (const QtText &t : qtTexts) {
            if (qstrcmp(t.context, context) == 0 && qstrcmp(t.source, sourceText) == 0)
                return Tr::tr(t.serbian);
        }
        return QString(); // Qt's own text
    }
};

} // namespace

void installQtTexts(QCoreApplication *app)
{
    // Parented to app, so the application deletes it; Qt consults the most recently installed
    // translator first.
    QCoreApplication::installTranslator(new QtTextsTranslator(app));
}

} // namespace tarnwick::i18n
