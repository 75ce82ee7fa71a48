/*
 * Holds fourteen colours indexed like styleDefs. The first eleven are the event-class colours in
 * EventClass order, followed by stEven, stOdd and stSelected. Defaults and stored settings use the
 * 0x00BBGGRR form, converted with toStoredColour and fromStoredColour. indexOf looks names up
 * without regard to case. setColour emits colourChanged only on a real change, and
 * declareStoredColours binds each stored style to a FormStorage property, so restored settings
 * arrive through setStoredColour.
 */
#include "monitor/Styles.h"

#include "platform/core/Error.h"
#include "settings/FormStorage.h"

#include <QGuiApplication>
#include <QPalette>

namespace tarnwick {

namespace {

// These indexes must match the positions of the helper styles in styleDefs, and m_colours uses the
// same positions.
constexpr int evenIndex = 11;
constexpr int oddIndex = 12;
constexpr int selectedIndex = 13;

struct StyleDef
{
    const char *name;
    quint32 bgr; // default colour; unused for stSelected, which follows the system
};

// The class styles in EventClass order, then the three helper styles.
constexpr StyleDef styleDefs[14] = {
    {"stUnknownPerson", 8421504},
    {"stSensor", 8454143},
    {"stEgress", 10469119},
    {"stVoltageFail", 15172079},
    {"stVoltageOK", 15172079},
    {"stBoxCover", 47031},
    {"stForcedEntry", 255},
    {"stDoorTooLong", 11263149},
    {"stTimeEvent", 16777147},
    {"stDirectCmd", 16760704},
    {"stAlarm", 255},
    {"stEven", 0xFFFFFF},
    {"stOdd", 15790320},
    {"stSelected", 0},
};

QColor systemTooltipBackground()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::ToolTipBase);
}

} // namespace

Styles::Styles(QObject *parent) : QObject(parent)
{
    // The loop stops before selectedIndex, so stSelected takes the system tooltip colour rather
    // than its zero entry.
    for (int i = 0; i < selectedIndex; ++i)
        m_colours[size_t(i)] = fromStoredColour(styleDefs[i].bgr);
    m_colours[selectedIndex] = systemTooltipBackground();
}

const QStringList &Styles::styleNames()
{
    // Built once on first use, in styleDefs order, which indexOf and m_colours rely on.
    static const QStringList names = [] {
        QStringList out;
        for (const StyleDef &d : styleDefs)
            out << QString::fromLatin1(d.name);
        return out;
    }();
    return names;
}

const QStringList &Styles::storedStyleNames()
{
    // The order in which the main window stores its properties: alphabetical. The alarm colour
    // is kept like the others: an operator's choice must survive a restart.
    static const QStringList names = {
        QStringLiteral("stAlarm"),         QStringLiteral("stBoxCover"),
        QStringLiteral("stDirectCmd"),     QStringLiteral("stDoorTooLong"),
        QStringLiteral("stEgress"),        QStringLiteral("stEven"),
        QStringLiteral("stForcedEntry"),   QStringLiteral("stOdd"),
        QStringLiteral("stSensor"),        QStringLiteral("stTimeEvent"),
        QStringLiteral("stUnknownPerson"), QStringLiteral("stVoltageFail"),
        QStringLiteral("stVoltageOK"),
    };
    return names;
}

QString Styles::storedValueName(const QString &styleName)
{
    return styleName + QStringLiteral("_Color");
}

QColor Styles::defaultColour(const QString &styleName)
{
    const int i = indexOf(styleName);
    if (i < 0)
        return QColor();
    // For stSelected the palette is read now, so the result can differ from the colour taken at
    // construction if the palette has changed since.
    return i == selectedIndex ? systemTooltipBackground() : fromStoredColour(styleDefs[i].bgr);
}

quint32 Styles::toStoredColour(const QColor &colour)
{
    const QRgb rgb = colour.rgb();
    // Red lands in the low byte, so QColor(0x12, 0x34, 0x56) gives 0x563412.
    return quint32(qRed(rgb)) | quint32(qGreen(rgb)) << 8 | quint32(qBlue(rgb)) << 16;
}

QColor Styles::fromStoredColour(quint32 bgr)
{
    // The inverse of toStoredColour; the top byte is ignored.
    return QColor(int(bgr & 0xFF), int(bgr >> 8 & 0xFF), int(bgr >> 16 & 0xFF));
}

int Styles::indexOf(const QString &styleName)
{
    const QStringList &names = styleNames();
    for (int i = 0; i < names.size(); ++i) {
        // Case is ignored, so "stboxcover" finds stBoxCover.
        if (names[i].compare(styleName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QColor Styles::colour(const QString &styleName) const
{
    const int i = indexOf(styleName);
    if (i < 0)
        throw Error(QStringLiteral("There is no style named %1").arg(styleName));
    return m_colours[size_t(i)];
}

void Styles::setColour(const QString &styleName, const QColor &colour)
{
    const int i = indexOf(styleName);
    if (i < 0)
        throw Error(QStringLiteral("There is no style named %1").arg(styleName));
    // Alpha is dropped before comparing, so a translucent copy of the current colour counts as no
    // change and emits nothing.
    const QColor opaque = QColor(colour.rgb()); // stored colours carry no alpha
    if (m_colours[size_t(i)] == opaque)
        return;
    m_colours[size_t(i)] = opaque;
    // The signal carries the canonical name from styleNames, not the caller's spelling.
    Q_EMIT colourChanged(styleNames().at(i), opaque);
}

std::optional<QColor> Styles::classColour(EventClass cls) const
{
    if (cls == EventClass::None)
        return std::nullopt;
    // The class's numeric value is used directly as the array index.
    return m_colours[size_t(cls)];
}

void Styles::declareStoredColours(FormStorage &storage)
{
    for (const QString &style : storedStyleNames()) {
        // Each property reads and writes the BGR integer form. Every name in storedStyleNames is
        // in styleDefs, so these calls never hit the unknown-name throw.
        storage.addStoredProperty(
            storedValueName(style), FormStorage::Kind::Colour,
            [this, style] { return QVariant(uint(storedColour(style))); },
            [this, style](const QVariant &v) { setStoredColour(style, v.toUInt()); });
    }
}

} // namespace tarnwick
