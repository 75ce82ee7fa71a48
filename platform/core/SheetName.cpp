/*
 * Tries the base name, then numbered suffixes, until taken() answers false: for a taken
 * 30-character base, " (2)" leaves room for 27 characters, making 31.
 */
#include "platform/core/SheetName.h"

namespace tarnwick {

QString nextSheetName(const QString &base, const std::function<bool(const QString &)> &taken)
{
    QString name = base;
    for (int n = 2; taken(name); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        QString cut = base.left(31 - suffix.size());
        if (!cut.isEmpty() && cut.back().isHighSurrogate())
            cut.chop(1);
        name = cut + suffix;
    }
    return name;
}

} // namespace tarnwick
