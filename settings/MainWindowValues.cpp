#include "settings/MainWindowValues.h"

#include "settings/FormStorage.h"

namespace tarnwick::storedvalues {

const QStringList &classSuffixes()
{
    static const QStringList suffixes = {
        QStringLiteral("Unknown"),   QStringLiteral("Sensor"),      QStringLiteral("Egress"),
        QStringLiteral("DOTL"),      QStringLiteral("ForcedEntry"), QStringLiteral("TimeEvent"),
        QStringLiteral("DirCmd"),    QStringLiteral("VoltageFail"), QStringLiteral("VoltageOK"),
        QStringLiteral("CoverOpen"), QStringLiteral("Alarm"),
    };
    return suffixes;
}

const QList<NumberRange> &numberRanges()
{
    static const QList<NumberRange> ranges = {
        {MaxListItems, 1, 65535, defaultMaxListItems},
        {LocalIPPort, lowestLocalIPPort, highestLocalIPPort, defaultLocalIPPort},
        {JournalRetentionDays, 1, 3650, defaultJournalRetentionDays},
        {MaxConnections, 1, 65535, defaultMaxConnections},
        {MaxConnectionsPerAddress, 1, 65535, defaultMaxConnectionsPerAddress},
        {LookupTimeLimit, 1, 600, defaultLookupTimeLimit},
    };
    return ranges;
}

const NumberRange *numberRange(const QString &name)
{
    for (const NumberRange &r : numberRanges()) {
        if (r.name.compare(name, Qt::CaseInsensitive) == 0)
            return &r;
    }
    static QList<NumberRange> perClass;
    if (perClass.isEmpty()) {
        for (const QString &s : classSuffixes()) {
            perClass.append(
                {priorityValue(s), highestPriority, lowestPriority, defaultPriority(s)});
            perClass.append({soundRepeatValue(s), SoundOnce, SoundUntilAcknowledged, SoundOnce});
        }
    }
    for (const NumberRange &r : std::as_const(perClass)) {
        if (r.name.compare(name, Qt::CaseInsensitive) == 0)
            return &r;
    }
    return nullptr;
}

QHash<QString, int> silenceLimits(const QString &stored)
{
    QHash<QString, int> limits;
    for (const QString &pair : storedList(stored)) {
        const qsizetype eq = pair.lastIndexOf(u'=');
        bool ok = false;
        const int minutes = eq > 0 ? pair.mid(eq + 1).trimmed().toInt(&ok) : 0;
        if (ok && minutes >= 0)
            limits.insert(pair.left(eq).trimmed(), minutes);
    }
    return limits;
}

QStringList storedList(const QString &stored)
{
    QStringList items;
    for (const QString &item : stored.split(u';')) {
        if (!item.trimmed().isEmpty())
            items << item.trimmed();
    }
    return items;
}

int defaultPriority(const QString &suffix)
{
    if (suffix == QLatin1String("Alarm") || suffix == QLatin1String("ForcedEntry"))
        return 1;
    if (suffix == QLatin1String("Unknown") || suffix == QLatin1String("DOTL") ||
        suffix == QLatin1String("CoverOpen") || suffix == QLatin1String("VoltageFail"))
        return 2;
    return 3;
}

void declare(FormStorage &storage)
{
    storage.addStoredValue(MaxListItems, defaultMaxListItems);
    storage.addStoredValue(LocalIPPort, defaultLocalIPPort);
    storage.addStoredValue(ConnectionString, QString());
    for (const QString &suffix : classSuffixes())
        storage.addStoredValue(soundFileValue(suffix), QString());
    for (const QString &suffix : classSuffixes())
        storage.addStoredValue(alertSwitchValue(suffix), false);
    storage.addStoredValue(DirImages, QString());
    // What the alarm console, supervision and the intake read; every one has its editor in the
    // settings dialog.
    for (const QString &suffix : classSuffixes()) {
        storage.addStoredValue(priorityValue(suffix), defaultPriority(suffix));
        storage.addStoredValue(soundRepeatValue(suffix), int(SoundOnce));
        storage.addStoredValue(noteRequiredValue(suffix), false);
        storage.addStoredValue(instructionValue(suffix), QString());
    }
    storage.addStoredValue(JournalRetentionDays, defaultJournalRetentionDays);
    storage.addStoredValue(SilenceLimits, QString());
    storage.addStoredValue(AllowedSenders, QString());
    storage.addStoredValue(ListenAddress, QString());
    storage.addStoredValue(MaxConnections, defaultMaxConnections);
    storage.addStoredValue(MaxConnectionsPerAddress, defaultMaxConnectionsPerAddress);
    storage.addStoredValue(LookupTimeLimit, defaultLookupTimeLimit);
    storage.addStoredValue(FollowedDoors, QString());

    // A stored number out of its range is brought to the nearest limit as it is read, except
    // the port: a port nobody chose must not be listened on, so the listener refuses it and
    // says why.
    for (const NumberRange &r : numberRanges()) {
        if (r.name != LocalIPPort)
            storage.setValueRange(r.name, r.lowest, r.highest);
    }
    for (const QString &suffix : classSuffixes()) {
        for (const QString &name : {priorityValue(suffix), soundRepeatValue(suffix)}) {
            const NumberRange *r = numberRange(name);
            storage.setValueRange(name, r->lowest, r->highest);
        }
    }
}

} // namespace tarnwick::storedvalues
