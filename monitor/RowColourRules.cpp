/*
 * Turns a list row's stored values into the EventClass that picks its background colour, with one
 * entry for the live list and one for the report. Both read their QVariants through small helpers
 * and pass the controller code to colourOfCode. Whenever a value cannot be read they fall back to
 * None, so a bad cell stays uncoloured. The live QVariant overload converts its values and
 * delegates to the typed overload.
 */
#include "monitor/RowColourRules.h"

#include <QByteArray>
#include <QString>

namespace tarnwick {

namespace {

// Codes 166..173 are direct commands for the colour in both formats; 174 and 175 are alarms where
// the caller says alarms exist.
EventClass colourOfCode(int code, bool alarms)
{
    // For example, code 170 gives DirCmd in any format, while 174 with alarms false falls through
    // to controllerEventClass.
    if (code >= 166 && code <= 173)
        return EventClass::DirCmd;
    if (alarms && (code == 174 || code == 175))
        return EventClass::Alarm;
    return controllerEventClass(code);
}

// Leaves out untouched on failure, so the caller's zero default survives. A null variant counts as
// unreadable even though toInt would give 0.
bool readInt(const QVariant &v, int &out)
{
    if (v.isNull())
        return false;
    bool ok = false;
    const int value = v.toInt(&ok);
    if (ok)
        out = value;
    return ok;
}

bool isEmptyText(const QVariant &v)
{
    if (v.isNull())
        return true;
    // A QString payload is checked in place rather than converted, so the common case allocates
    // nothing.
    if (v.metaType() == QMetaType::fromType<QString>())
        return static_cast<const QString *>(v.constData())->isEmpty();
    return v.toString().isEmpty();
}

} // namespace

EventClass liveRowColourClass(bool nonId, int regType, int nonIdCode, bool empIdEmpty) noexcept
{
    if (nonId)
        return colourOfCode(nonIdCode, regType != 0); // REG1 has no alarms
    return empIdEmpty ? EventClass::Unknown : EventClass::None;
}

EventClass liveRowColourClass(const QVariant &nonId, const QVariant &regType,
                              const QVariant &nonIdCode, const QVariant &empId) noexcept
{
    try {
        int type = 0;
        // A missing or non-integer RegType leaves the row uncoloured.
        if (!readInt(regType, type))
            return EventClass::None;
        // Rows of another format hold no NonID at all; they count as identifications.
        const bool isEvent = !nonId.isNull() && nonId.toBool();
        int code = 0;
        // The code is read only for events, so identification rows ignore a bad NonIDCode.
        if (isEvent && !readInt(nonIdCode, code))
            return EventClass::None;
        return liveRowColourClass(isEvent, type, code, isEmptyText(empId));
    } catch (...) {
        return EventClass::None;
    }
}

EventClass reportRowColourClass(const QVariant &nonId, const QVariant &regType,
                                const QVariant &nonIdCode, const QVariant &empId) noexcept
{
    try {
        int flag = 0;
        // A null NonID keeps flag 0 and the row counts as an identification. Any flag other than
        // 1, such as 2, also takes that branch.
        if (!nonId.isNull() && !readInt(nonId, flag))
            return EventClass::None;
        if (flag != 1)
            return empId.isNull() ? EventClass::Unknown : EventClass::None;

        int code = 0;
        if (!readHexEventCode(nonIdCode, code))
            return EventClass::None;
        int type = 0;
        // A null RegType keeps type 0, so no alarm colour.
        if (!regType.isNull() && !readInt(regType, type))
            return EventClass::None;
        // Only REG2 rows are coloured as alarms here.
        return colourOfCode(code, type == 1);
    } catch (...) {
        return EventClass::None;
    }
}

} // namespace tarnwick
