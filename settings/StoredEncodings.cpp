/*
 * Converts settings between program values and the store's RegValue form. Switches are TRUE/FALSE
 * words, colours are names or numbers, and picker dates are 10-byte extended floats counting days
 * from the epoch. Each writer emits one form, while each reader accepts several and returns an
 * empty optional for anything it cannot read. The named colour table serves both writing and
 * reading; the system table only serves reading. The day-count helpers split a count into date and
 * time the same way dateTimeToDays builds it, truncating toward zero.
 */
#include "settings/StoredEncodings.h"

#include <QHash>
#include <cmath>

namespace tarnwick::encodings {

namespace {

// One table entry: a colour name and its 0x00BBGGRR number.
struct NamedColour
{
    const char *name;
    quint32 bgr;
};

// Written and read by name.
constexpr NamedColour namedColours[] = {
    {"clBlack", 0x000000}, {"clMaroon", 0x000080},     {"clGreen", 0x008000},
    {"clOlive", 0x008080}, {"clNavy", 0x800000},       {"clPurple", 0x800080},
    {"clTeal", 0x808000},  {"clGray", 0x808080},       {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},   {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},  {"clFuchsia", 0xFF00FF},    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF}, {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
};

// Only read: this platform has no system colours, so each name stands for the value a classic
// desktop theme gives it.
constexpr NamedColour systemColours[] = {
    {"clActiveBorder", 0xB4B4B4},
    {"clActiveCaption", 0xD1B499},
    {"clAppWorkSpace", 0xABABAB},
    {"clBackground", 0x000000},
    {"clBtnFace", 0xF0F0F0},
    {"clBtnHighlight", 0xFFFFFF},
    {"clBtnShadow", 0xA0A0A0},
    {"clBtnText", 0x000000},
    {"clCaptionText", 0x000000},
    {"clDefault", 0x20000000},
    {"clGradientActiveCaption", 0xEAD1B9},
    {"clGradientInactiveCaption", 0xF2E4D7},
    {"clGrayText", 0x6D6D6D},
    {"clHighlight", 0xFF9933},
    {"clHighlightText", 0xFFFFFF},
    {"clHotLight", 0xCC6600},
    {"clInactiveBorder", 0xFCF7F4},
    {"clInactiveCaption", 0xDBCDBF},
    {"clInactiveCaptionText", 0x000000},
    {"clInfoBk", 0xE1FFFF},
    {"clInfoText", 0x000000},
    {"clMenu", 0xF0F0F0},
    {"clMenuBar", 0xF0F0F0},
    {"clMenuHighlight", 0xFF9933},
    {"clMenuText", 0x000000},
    {"clNone", 0x1FFFFFFF},
    {"clScrollBar", 0xC8C8C8},
    {"cl3DDkShadow", 0x696969},
    {"cl3DLight", 0xE3E3E3},
    {"clWindow", 0xFFFFFF},
    {"clWindowFrame", 0x646464},
    {"clWindowText", 0x000000},
};

// The first word of each list is the one writeSwitch writes; all of them are accepted when
// reading.
const QString trueWords[] = {QStringLiteral("TRUE"), QStringLiteral("YES"), QStringLiteral("Y")};
const QString falseWords[] = {QStringLiteral("FALSE"), QStringLiteral("NO"), QStringLiteral("N")};

} // namespace

RegValue writeSwitch(bool on)
{
    return RegValue::string(on ? trueWords[0] : falseWords[0]);
}

std::optional<bool> readSwitch(const RegValue &value)
{
    // A DWORD reads as true whenever it is non-zero.
    if (value.isDWord())
        return value.dword != 0;
    if (!value.isString())
        return std::nullopt;
    const QString t = value.text.trimmed();
    for (const QString &w : trueWords) {
        if (t.compare(w, Qt::CaseInsensitive) == 0)
            return true;
    }
    for (const QString &w : falseWords) {
        if (t.compare(w, Qt::CaseInsensitive) == 0)
            return false;
    }
    // As a last resort the trimmed text is read as a whole number. So " 2 " and "-1" read true,
    // "0" reads false, and a word such as "maybe" gives nothing.
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    if (ok)
        return n != 0;
    return std::nullopt;
}

std::optional<quint32> colourFromName(const QString &name)
{
    // Named colours are checked before system ones. Matching ignores case but not surrounding
    // spaces, which is why readColour trims first.
    for (const NamedColour &c : namedColours) {
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return c.bgr;
    }
    for (const NamedColour &c : systemColours) {
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return c.bgr;
    }
    return std::nullopt;
}

QString nameOfColour(quint32 bgr)
{
    // Only the named table is searched, so a system colour's number is written as a number. If two
    // entries share a value, the first one wins.
    for (const NamedColour &c : namedColours) {
        if (c.bgr == bgr)
            return QLatin1String(c.name);
    }
    return {};
}

RegValue writeColour(quint32 bgr)
{
    const QString name = nameOfColour(bgr);
    // For example, 0x0000FF is written as clRed, while 0x123456 has no name and is written as a
    // DWORD.
    return name.isEmpty() ? RegValue::number(bgr) : RegValue::string(name);
}

std::optional<quint32> readColour(const RegValue &value)
{
    // A string that is not a known name gives nothing; it is not parsed as a number.
    if (value.isString())
        return colourFromName(value.text.trimmed());
    if (value.isDWord())
        return value.dword;
    return std::nullopt;
}

QByteArray encodeExtended(double value)
{
    // x87 extended layout: 64-bit significand with an explicit integer bit, 15-bit exponent
    // biased by 16383, sign in the top bit. Built by hand so it never depends on long double.
    QByteArray out(10, '\0');
    // Zero and non-finite values stay as ten zero bytes, which decodeExtended reads back as 0.0.
    if (value == 0.0 || !std::isfinite(value))
        return out;
    const bool negative = value < 0;
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent); // 0.5 <= fraction < 1
    // Scaling the fraction by 2^64 makes the significand an integer whose top bit is the explicit
    // integer bit. The value equals mantissa / 2^63 × 2^(exponent − 1), which is why the exponent
    // is reduced by 1 below. For 1.0, frexp gives 0.5 and 1, the mantissa is 0x8000000000000000,
    // the biased exponent is 16383, and bytes 8–9 are FF 3F.
    const quint64 mantissa = quint64(std::ldexp(fraction, 64));      // top bit set
    const quint16 biased = quint16(exponent - 1 + 16383);
    // Bytes 0 to 7 hold the significand, least significant byte first. Bytes 8 and 9 hold the sign
    // and exponent, low byte first.
    for (int i = 0; i < 8; ++i)
        out[i] = char((mantissa >> (8 * i)) & 0xFF);
    const quint16 se = quint16(biased | (negative ? 0x8000 : 0));
    out[8] = char(se & 0xFF);
    out[9] = char(se >> 8);
    return out;
}

std::optional<double> decodeExtended(const QByteArray &bytes)
{
    if (bytes.size() != 10)
        return std::nullopt;
    quint64 mantissa = 0;
    // The loop walks from the top byte down to rebuild the little-endian significand.
    for (int i = 7; i >= 0; --i)
        mantissa = (mantissa << 8) | uchar(bytes[i]);
    const quint16 se = quint16(uchar(bytes[8]) | (uchar(bytes[9]) << 8));
    const int biased = se & 0x7FFF;
    if (biased == 0x7FFF)
        return std::nullopt; // infinity or NaN: not a date
    // A zero significand gives 0.0, whatever the sign and exponent bits say.
    if (mantissa == 0)
        return 0.0;
    // This reverses the encoder: a significand of 2^63 with biased exponent 16383 gives 2^63 ×
    // 2^−63 = 1.0. Converting the 64-bit significand to double rounds it to double precision.
    const double magnitude = std::ldexp(double(mantissa), biased - 16383 - 63);
    return (se & 0x8000) ? -magnitude : magnitude;
}

namespace {
const QDate epoch(1899, 12, 30);
constexpr double msPerDay = 86400000.0;
} // namespace

double dateTimeToDays(const QDate &date, const QTime &time)
{
    const double days = double(epoch.daysTo(date));
    // An invalid time counts as midnight.
    const double frac = time.isValid() ? time.msecsSinceStartOfDay() / msPerDay : 0.0;
    // Before the epoch the fraction still counts forward from midnight, away from zero.
    return days >= 0 ? days + frac : days - frac;
}

QDate dateOfDays(double days)
{
    // Truncates toward zero, matching how dateTimeToDays applies the fraction: −1.25 gives −1,
    // which is 29 December 1899.
    return epoch.addDays(qint64(std::trunc(days)));
}

QTime timeOfDays(double days)
{
    // The fraction is taken without its sign, so −1.25 gives 0.25, which is 06:00, the same time
    // as 1.25.
    const double frac = std::fabs(days - std::trunc(days));
    qint64 ms = qint64(std::llround(frac * msPerDay));
    // Rounding can reach a full day, for example with a fraction of 0.9999999999. The result is
    // then held at 23:59:59.999 so that fromMSecsSinceStartOfDay still gets a valid time.
    if (ms >= qint64(msPerDay))
        ms = qint64(msPerDay) - 1;
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

} // namespace tarnwick::encodings
