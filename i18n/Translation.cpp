#include "i18n/Translation.h"

namespace tarnwick::i18n {

void start(const QString &) {}

void stop() {}

QString tr(const char *serbian)
{
    return QString::fromUtf8(serbian);
}

} // namespace tarnwick::i18n
