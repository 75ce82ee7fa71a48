#pragma once

namespace tarnwick {

// The value of one hexadecimal digit (0-9, a-f, A-F), -1 for any other character. The one reading
// of a digit for the decoding of registrations and for the event codes the grids colour.
constexpr int hexDigitValue(char16_t c) noexcept
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace tarnwick
