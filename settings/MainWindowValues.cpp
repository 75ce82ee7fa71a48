/*
 * Defines the main window's setting tables and the helpers that read them: the class suffix lists,
 * the number ranges, and the parsers for stored lists and silence limits. numberRanges, together
 * with the per-class ranges built inside numberRange, gives each whole-number setting its limits
 * and default. usableNumber applies those limits to a stored value. declare registers the values
 * with FormStorage in a fixed order and then passes it the ranges. Both suffix lists drive the
 * per-class names and ranges, so a suffix added to them gains its values and ranges everywhere at
 * once.
 */
#include "settings/MainWindowValues.h"

#include "settings/FormStorage.h"

#include <algorithm>

namespace tarnwick::storedvalues {

const QStringList &classSuffixes()
{
    // Order matters: declare adds the per-class values in this order, and alarmClassSuffixes
    // appends to this list.
    static const QStringList suffixes = {
        QStringLiteral("Unknown"),   QStringLiteral("Sensor"),      QStringLiteral("Egress"),
        QStringLiteral("DOTL"),      QStringLiteral("ForcedEntry"), QStringLiteral("TimeEvent"),
        QStringLiteral("DirCmd"),    QStringLiteral("VoltageFail"), QStringLiteral("VoltageOK"),
        QStringLiteral("CoverOpen"), QStringLiteral("Alarm"),
    };
    return suffixes;
}

const QStringList &alarmClassSuffixes()
{
    // Built once from classSuffixes, so Supervision is always the last entry and every event class
    // comes before it.
    static const QStringList suffixes =
        classSuffixes() + QStringList{QStringLiteral("Supervision")};
    return suffixes;
}

const QList<NumberRange> &numberRanges()
{
    // Each entry is name, lowest, highest and default, kept in the order declare adds them.
    static const QList<NumberRange> ranges = {
        {MaxListItems, 1, 65535, defaultMaxListItems},
        {LocalIPPort, lowestLocalIPPort, highestLocalIPPort, defaultLocalIPPort},
        {IntakeMaxConnections, 1, 65536, defaultIntakeMaxConnections},
        {IntakeMaxPerAddress, 1, 65536, defaultIntakeMaxPerAddress},
        {IntakeReadLimit, 1, 3600, defaultIntakeReadLimit},
        {AlarmRetentionDays, 1, 3650, defaultAlarmRetentionDays},
        {LookupTimeLimit, 1, 600, defaultLookupTimeLimit},
    };
    return ranges;
}

const NumberRange *numberRange(const QString &name)
{
    // The fixed settings are searched first and case-insensitively, so "maxlistitems" finds
    // MaxListItems.
    for (const NumberRange &r : numberRanges()) {
        if (r.name.compare(name, Qt::CaseInsensitive) == 0)
            return &r;
    }
    // Built on the first lookup that misses the fixed list, with two ranges per alarm class.
    // Priority runs from 1 to 3 because 1 is the highest priority and so the lowest number. Sound
    // repeat runs from 0 to 1. Both defaults match what declare stores.
    static const QList<NumberRange> perClass = [] {
        QList<NumberRange> ranges;
        for (const QString &s : alarmClassSuffixes()) {
            ranges.append({priorityValue(s), highestPriority, lowestPriority, defaultPriority(s)});
            ranges.append({soundRepeatValue(s), soundOnce, soundUntilAcknowledged, soundOnce});
        }
        return ranges;
    }();
    for (const NumberRange &r : perClass) {
        if (r.name.compare(name, Qt::CaseInsensitive) == 0)
            return &r;
    }
    // Any other name, such as a text or switch value, has no range.
    return nullptr;
}

int usableNumber(const QString &name, const QVariant &stored)
{
    const NumberRange *range = numberRange(name);
    // Only an Int or LongLong variant counts as a number. A stored string such as "300" is not one
    // and yields the default.
    bool ok = stored.typeId() == QMetaType::Int || stored.typeId() == QMetaType::LongLong;
    const qint64 n = ok ? stored.toLongLong() : 0;
    // Without a range the number passes through unchanged, and a non-number becomes 0.
    if (!range)
        return int(n);
    if (!ok)
        return range->defaultValue;
    // The value is clamped as 64-bit before it is narrowed to int, so a huge LongLong lands on the
    // limit instead of wrapping. For example, MaxListItems stored as 70000 becomes 65535.
    return int(std::clamp<qint64>(n, range->lowest, range->highest));
}

int defaultPriority(const QString &suffix)
{
    // A service or workstation that falls silent blinds the console to everything behind it.
    if (suffix == QLatin1String("Alarm") || suffix == QLatin1String("ForcedEntry") ||
        suffix == QLatin1String("Supervision"))
        return 1;
    if (suffix == QLatin1String("Unknown") || suffix == QLatin1String("DOTL") ||
        suffix == QLatin1String("CoverOpen") || suffix == QLatin1String("VoltageFail"))
        return 2;
    // Every other class, for example Sensor or TimeEvent, gets priority 3.
    return 3;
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
    // Each item is trimmed and blank items are skipped, so "a; ;b;" gives a and b.
    for (const QString &item : stored.split(u';')) {
        if (!item.trimmed().isEmpty())
            items << item.trimmed();
    }
    return items;
}

void declare(FormStorage &storage)
{
    // Values are added in the order the header lists them. The two per-class loops both run over
    // classSuffixes, which puts all sound files before all alert switches.
    storage.addStoredValue(MaxListItems, defaultMaxListItems);
    storage.addStoredValue(LocalIPPort, defaultLocalIPPort);
    storage.addStoredValue(ConnectionString, QString());
    for (const QString &suffix : classSuffixes())
        storage.addStoredValue(soundFileValue(suffix), QString());
    for (const QString &suffix : classSuffixes())
        storage.addStoredValue(alertSwitchValue(suffix), false);
    storage.addStoredValue(DirImages, QString());
    storage.addStoredValue(IntakeMaxConnections, defaultIntakeMaxConnections);
    storage.addStoredValue(IntakeMaxPerAddress, defaultIntakeMaxPerAddress);
    storage.addStoredValue(IntakeReadLimit, defaultIntakeReadLimit);
    storage.addStoredValue(AllowedSenders, QString());
    storage.addStoredValue(ListenAddress, QString());
    // These priority and sound-repeat defaults equal the per-class range defaults built in
    // numberRange.
    for (const QString &suffix : alarmClassSuffixes()) {
        storage.addStoredValue(priorityValue(suffix), defaultPriority(suffix));
        storage.addStoredValue(soundRepeatValue(suffix), soundOnce);
        storage.addStoredValue(noteRequiredValue(suffix), false);
        storage.addStoredValue(instructionValue(suffix), QString());
    }
    storage.addStoredValue(AlarmRetentionDays, defaultAlarmRetentionDays);
    storage.addStoredValue(OperatorOnDuty, QString());
    storage.addStoredValue(SilenceLimits, QString());
    storage.addStoredValue(LookupTimeLimit, defaultLookupTimeLimit);
    storage.addStoredValue(FollowedDoors, QString());

    // A stored number out of its range is brought to the nearest limit as it is read, except
    // the port: a port nobody chose must not be listened on, so the listener refuses it and
    // says why.
    for (const NumberRange &r : numberRanges()) {
        if (r.name != LocalIPPort)
            storage.setValueRange(r.name, r.lowest, r.highest);
    }
    for (const QString &suffix : alarmClassSuffixes()) {
        for (const QString &name : {priorityValue(suffix), soundRepeatValue(suffix)}) {
            // This is never null, because numberRange builds a range for exactly these two names
            // for every suffix of alarmClassSuffixes.
            const NumberRange *r = numberRange(name);
            storage.setValueRange(name, r->lowest, r->highest);
        }
    }
}

} // namespace tarnwick::storedvalues
