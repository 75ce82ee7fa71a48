/*
 * Returns each Serbian text unchanged, decoded from UTF-8; start and stop do nothing.
 */
#include "i18n/Translation.h"

namespace tarnwick {

namespace i18n {

void start(const QString &) {}

void stop() {}

} // namespace i18n

QString Tr::tr(const char *serbian)
{
    return QString::fromUtf8(serbian);
}

} // namespace tarnwick
