/*
 * Each named constructor sets the type and only the field that type uses, and leaves the others at
 * their defaults. Equality first requires the same type and then compares just that type's fields,
 * so stray data in unused fields never affects it.
 */
#include "platform/store/RegValue.h"

namespace tarnwick {

RegValue RegValue::string(const QString &text)
{
    RegValue v;
    v.type = Type::String;
    v.text = text;
    return v;
}

RegValue RegValue::number(quint32 value)
{
    RegValue v;
    v.type = Type::DWord;
    v.dword = value;
    return v;
}

RegValue RegValue::binary(const QByteArray &bytes)
{
    RegValue v;
    v.type = Type::Binary;
    v.bytes = bytes;
    return v;
}

RegValue RegValue::raw(int rawType, const QByteArray &bytes)
{
    RegValue v;
    v.type = Type::Raw;
    v.rawType = rawType;
    v.bytes = bytes;
    return v;
}

bool RegValue::operator==(const RegValue &o) const
{
    if (type != o.type)
        return false;
    switch (type) {
    case Type::String:
        return text == o.text;
    case Type::DWord:
        return dword == o.dword;
    case Type::Binary:
        return bytes == o.bytes;
    case Type::Raw:
        // The same bytes under a different hex(N) type number count as different values.
        return rawType == o.rawType && bytes == o.bytes;
    }
    return false;
}

} // namespace tarnwick
