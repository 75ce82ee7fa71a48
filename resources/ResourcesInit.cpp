/*
 * Loads the SQL text named name for a database dialect from the embedded resources at
 * :/sql/<dialect>/<name>.sql, decoded as UTF-8; a missing text throws Error.
 */
#include "resources/ResourcesInit.h"

#include "platform/core/Error.h"
#include <QFile>

namespace tarnwick {

QString sqlText(const QString &dialect, const QString &name)
{
    QFile file(QStringLiteral(":/sql/%1/%2.sql").arg(dialect, name));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("No SQL text %1 for %2").arg(name, dialect));
    return QString::fromUtf8(file.readAll());
}

} // namespace tarnwick
