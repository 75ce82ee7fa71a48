// The settings store's parser on arbitrary file contents. A file the user dropped in, or one
// cut short by a crash, must either load or be refused with Error; and whatever loads must
// write out a file that loads back to the same contents, or the next start would lose settings.
#include "platform/core/Error.h"
#include "platform/store/RegistryStore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    tarnwick::RegistryStore store(QStringLiteral("/nonexistent/fuzz.reg"));
    try {
        store.parse(input);
    } catch (const tarnwick::Error &) {
        return 0;
    }
    const QByteArray written = store.serialize();
    tarnwick::RegistryStore again(QStringLiteral("/nonexistent/fuzz.reg"));
    try {
        again.parse(written);
    } catch (const tarnwick::Error &e) {
        std::fprintf(stderr, "written store does not load back: %s\n%s\n", e.what(),
                     written.constData());
        std::abort();
    }
    if (again.serialize() != written) {
        std::fprintf(stderr, "store changed on the way back:\n%s\n---\n%s\n", written.constData(),
                     again.serialize().constData());
        std::abort();
    }
    return 0;
}
