#include "supervision/SupervisionSettings.h"

#include "settings/FormStorage.h"

namespace tarnwick::supervisionsettings {

// The one place that reads SilenceLimits until the settings' own declaration and its editor
// in the settings dialog reach this branch; then these follow theirs.
void declare(FormStorage &storage)
{
    if (!storage.valueNames().contains(SilenceLimits))
        storage.addStoredValue(SilenceLimits, QString());
}

QHash<QString, int> silenceLimits(const QString &stored)
{
    QHash<QString, int> limits;
    for (const QString &item : stored.split(u';')) {
        const QString pair = item.trimmed();
        const qsizetype eq = pair.lastIndexOf(u'=');
        if (eq <= 0)
            continue;
        bool ok = false;
        const int minutes = pair.mid(eq + 1).trimmed().toInt(&ok);
        if (ok && minutes >= 0)
            limits.insert(pair.left(eq).trimmed(), minutes);
    }
    return limits;
}

QHash<QString, int> silenceLimits(const FormStorage &storage)
{
    return silenceLimits(storage.readValue(SilenceLimits).toString());
}

} // namespace tarnwick::supervisionsettings
