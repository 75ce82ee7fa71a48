/*
 * Maps registrations to an EventClass and each class to its names. A table indexed by the enum
 * gives the member name and row style, the stored-value names are derived from the member name,
 * and range checks on the event code pick the class. readHexEventCode reads a code text for the
 * grids without throwing, through the same hex-digit reading the decoding uses.
 */
#include "monitor/EventClass.h"

#include "monitor/HexDigit.h"
#include "settings/MainWindowValues.h"

#include <QByteArray>
#include <QVariant>

namespace tarnwick {

namespace {

// One row per EventClass member, kept in the enum's order; a null style makes rowStyleName empty.
struct ClassNames
{
    const char *member;
    const char *style;
};

// Indexed by EventClass.
constexpr ClassNames classNames[eventClassCount] = {
    {"Unknown", "stUnknownPerson"},   {"Sensor", "stSensor"},       {"Egress", "stEgress"},
    {"VoltageFail", "stVoltageFail"}, {"VoltageOK", "stVoltageOK"}, {"CoverOpen", "stBoxCover"},
    {"ForcedEntry", "stForcedEntry"}, {"DOTL", "stDoorTooLong"},    {"TimeEvent", "stTimeEvent"},
    {"DirCmd", "stDirectCmd"},        {"Alarm", "stAlarm"},         {"None", nullptr},
};

} // namespace

namespace {

// Reads n characters into out, e.g. "1f" as 1*16+15 = 31. out is written only after every
// character has read, so a failure leaves it as it was. A byte above 0x7F becomes a code unit that
// no digit matches.
template <typename Char> bool parseHexDigits(const Char *p, qsizetype n, int &out)
{
    // Seven digits keep the value inside an int; the codes have two.
    if (n < 1 || n > 7)
        return false;
    int value = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const int digit = hexDigitValue(char16_t(p[i]));
        if (digit < 0)
            return false;
        value = value * 16 + digit;
    }
    out = value;
    return true;
}

} // namespace

// Texts are read in place; only a value of another type is converted to text first.
bool readHexEventCode(const QVariant &v, int &out) noexcept
{
    if (v.isNull())
        return false;
    // A QString or QByteArray is read through a reference into the variant, with no copy.
    if (v.metaType() == QMetaType::fromType<QString>()) {
        const QString &s = *static_cast<const QString *>(v.constData());
        return parseHexDigits(QStringView(s).utf16(), s.size(), out);
    }
    if (v.metaType() == QMetaType::fromType<QByteArray>()) {
        const QByteArray &b = *static_cast<const QByteArray *>(v.constData());
        return parseHexDigits(b.constData(), b.size(), out);
    }
    // Any other type goes through its text: an int 42 becomes "42", read as hexadecimal 0x42,
    // giving 66.
    const QString s = v.toString();
    return parseHexDigits(QStringView(s).utf16(), s.size(), out);
}

MessageFormat messageFormatOf(quint8 slotValue)
{
    switch (slotValue) {
    case 1:
        return MessageFormat::Reg1;
    case 2:
        return MessageFormat::Reg2;
    default:
        return MessageFormat::Other;
    }
}

QString eventClassName(EventClass cls)
{
    return QString::fromLatin1(classNames[int(cls)].member);
}

QString alertSwitchName(EventClass cls)
{
    // None has no stored values; any other class looks its switch up by its member name.
    return cls == EventClass::None ? QString()
                                   : storedvalues::alertSwitchValue(eventClassName(cls));
}

QString soundFileName(EventClass cls)
{
    return cls == EventClass::None ? QString() : storedvalues::soundFileValue(eventClassName(cls));
}

QString rowStyleName(EventClass cls)
{
    const char *style = classNames[int(cls)].style;
    return style ? QString::fromLatin1(style) : QString();
}

EventClass controllerEventClass(int code)
{
    if (code >= 128 && code <= 135)
        return EventClass::Sensor;
    if (code >= 136 && code <= 143)
        return EventClass::Egress;
    if (code == 144 || code == 146)
        return EventClass::VoltageFail;
    if (code == 145 || code == 147)
        return EventClass::VoltageOK;
    if (code == 148 || code == 149)
        return EventClass::CoverOpen;
    if (code >= 150 && code <= 153)
        return EventClass::ForcedEntry;
    if (code >= 154 && code <= 157)
        return EventClass::DOTL;
    if (code >= 158 && code <= 165)
        return EventClass::TimeEvent;
    return EventClass::None;
}

// REG1 codes outside 170..177 and REG2 codes outside 166..175 fall through to the controller
// ranges. So REG1 170 gives DirCmd, REG2 170 DirCmd, REG2 175 Alarm, and REG1 166 None, as 166
// lies past the controller range.
EventClass soundAlertClass(MessageFormat format, int code)
{
    switch (format) {
    case MessageFormat::Reg1:
        // 166..169 are the controller's random events: listed, but never sounded.
        if (code >= 170 && code <= 177)
            return EventClass::DirCmd;
        break;
    case MessageFormat::Reg2:
        if (code >= 166 && code <= 173)
            return EventClass::DirCmd;
        if (code == 174 || code == 175)
            return EventClass::Alarm;
        break;
    case MessageFormat::Other:
        return EventClass::None;
    }
    return controllerEventClass(code);
}

EventClass identificationClass(MessageFormat format, const QString &empId)
{
    if (format == MessageFormat::Other)
        return EventClass::None;
    // A found person (non-empty empId) gives None, so a known person raises nothing by class.
    return empId.isEmpty() ? EventClass::Unknown : EventClass::None;
}

} // namespace tarnwick
