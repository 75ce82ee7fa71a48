#include "platform/grid/GridFormats.h"

#include <QRegularExpression>

namespace tarnwick {

namespace {

// Drops the unquoted time-zone field "t" of a time format together with the blanks and
// brackets around it.
QString withoutTimeZone(const QString &format)
{
    QString out;
    bool quoted = false;
    for (const QChar ch : format) {
        if (ch == u'\'')
            quoted = !quoted;
        if (!quoted && ch == u't')
            continue;
        out += ch;
    }
    out.replace(QStringLiteral("()"), QString());
    return out.trimmed();
}

} // namespace

QString gridDateTimeFormat(const QLocale &locale)
{
    QString date = locale.dateFormat(QLocale::ShortFormat);
    if (!date.contains(QStringLiteral("yyyy"))) {
        static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
        date.replace(twoDigitYear, QStringLiteral("yyyy"));
    }
    QString time = withoutTimeZone(locale.timeFormat(QLocale::LongFormat));
    if (!time.contains(u's')) // no seconds in the long format: the short one with seconds
        time = locale.timeFormat(QLocale::ShortFormat) + QStringLiteral(":ss");
    return date + u' ' + time;
}

QLocale gridCollationLocale()
{
    return QLocale(QLocale::Serbian, QLocale::LatinScript, QLocale::Serbia);
}

} // namespace tarnwick
