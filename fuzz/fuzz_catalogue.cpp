// Loading a message catalogue of arbitrary bytes. A catalogue is a file anyone can drop beside
// the program; whatever it holds, the program must start, either translating from it or staying
// Serbian with one warning, and every lookup must give some text.
#include "platform/catalogue/Translation.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir *root = nullptr;
QString catalogueFile;

// Texts the program looks up at start and in its first window.
const char *const lookups[] = {"Greška", "Obaveštenje", "Kreiranje izveštaja", "Podešavanja...",
                               ""};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.trace=false"));
    root = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/fuzz-catalogue-XXXXXX"));
    QDir(root->path()).mkpath(QStringLiteral("locale/xx/LC_MESSAGES"));
    catalogueFile = root->filePath(QStringLiteral("locale/xx/LC_MESSAGES/default.mo"));
    tarnwick::i18n::setCatalogueRoot(root->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile f(catalogueFile);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    tarnwick::i18n::start(QStringLiteral("xx.UTF-8"));
    const bool translating = tarnwick::i18n::isTranslating();
    const QString warning = tarnwick::i18n::takeStartWarning();
    if (translating == tarnwick::i18n::catalogueFile().isEmpty()) {
        std::fprintf(stderr, "translating=%d but the catalogue in use is \"%s\"\n", translating,
                     qPrintable(tarnwick::i18n::catalogueFile()));
        std::abort();
    }
    if (translating && !warning.isEmpty()) {
        std::fprintf(stderr, "a catalogue in use came with a warning: %s\n", qPrintable(warning));
        std::abort();
    }
    for (const char *serbian : lookups) {
        const QString text = tarnwick::Tr::tr(serbian);
        if (!translating && text != QString::fromUtf8(serbian)) {
            std::fprintf(stderr, "\"%s\" translated without a catalogue\n", serbian);
            std::abort();
        }
    }
    tarnwick::i18n::stop();
    return 0;
}
