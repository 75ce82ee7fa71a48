/*
 * Converts a date-time pattern, in which n means minutes and am/pm selects a 12-hour clock, into
 * Qt's format syntax, then formats a QDateTime with it. qtFormatOfTextFormat walks the pattern in
 * runs of one letter regardless of case and maps each run to a Qt field. QtFormatWriter collects
 * the output and quotes every literal letter or quote so that Qt does not read it as a field.
 */
#include "monitor/TextDateTimeFormat.h"

#include <QLocale>

namespace tarnwick {

namespace {

// Keeps one quoted span open across consecutive literal characters; the next field or finish
// closes it.
class QtFormatWriter
{
public:
    void field(const QString &qtField)
    {
        closeLiteral();
        m_out += qtField;
    }
    void literal(QChar c)
    {
        // Qt reads letters as fields, so literal letters are quoted; a quote is doubled.
        if (!m_inLiteral && !c.isLetter() && c != u'\'') {
            m_out += c;
            return;
        }
        if (!m_inLiteral) {
            m_out += u'\'';
            m_inLiteral = true;
        }
        // A quote inside the output is doubled, which is Qt's escape for it.
        if (c == u'\'')
            m_out += u'\'';
        m_out += c;
    }
    QString finish()
    {
        closeLiteral();
        return m_out;
    }

private:
    void closeLiteral()
    {
        if (m_inLiteral) {
            m_out += u'\'';
            m_inLiteral = false;
        }
    }
    QString m_out;
    bool m_inLiteral = false;
};

qsizetype runLength(const QString &s, qsizetype from)
{
    // Case is ignored, so "Mm" counts as one run of length 2.
    const QChar c = s.at(from).toLower();
    qsizetype n = 1;
    while (from + n < s.size() && s.at(from + n).toLower() == c)
        ++n;
    return n;
}

} // namespace

// For example, "dd.mm.yyyy. hh:nn:ss" becomes "dd.MM.yyyy. HH:mm:ss": the m run follows no hour
// and so means the month, and n gives the minutes.
QString qtFormatOfTextFormat(const QString &format)
{
    // This checks the whole pattern, so am/pm anywhere turns every h run into a 12-hour field.
    const bool twelveHour = format.contains(QLatin1String("am/pm"), Qt::CaseInsensitive);
    QtFormatWriter out;
    bool afterHour = false;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        const QChar lower = c.toLower();
        // Quoted text is copied up to the matching quote. An unterminated quote runs to the end,
        // and i then passes the size, which ends the loop.
        if (c == u'"' || c == u'\'') {
            qsizetype j = i + 1;
            while (j < format.size() && format.at(j) != c)
                out.literal(format.at(j++));
            i = j + 1;
            continue;
        }
        if (format.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            // The case of the first letter picks the form: "AM/PM" becomes AP and "am/pm" becomes
            // ap.
            out.field(c.isUpper() ? QStringLiteral("AP") : QStringLiteral("ap"));
            i += 5;
            continue;
        }
        const qsizetype n = runLength(format, i);
        switch (lower.unicode()) {
        case 'd':
            out.field(QString(int(qMin<qsizetype>(n, 4)), u'd'));
            afterHour = false;
            break;
        case 'm':
            // An m run right after an hour means minutes: "hh:mm" gives "HH:mm". Literals such as
            // ':' do not reset afterHour, but a run longer than 2 is still read as the month.
            if (afterHour && n <= 2)
                out.field(QString(int(n), u'm'));
            else
                out.field(QString(int(qMin<qsizetype>(n, 4)), u'M'));
            afterHour = false;
            break;
        case 'y':
            // One or two y give yy; three or more give yyyy.
            out.field(n <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy"));
            afterHour = false;
            break;
        case 'h':
            out.field(QString(int(qMin<qsizetype>(n, 2)), twelveHour ? u'h' : u'H'));
            afterHour = true;
            break;
        case 'n':
            out.field(QString(int(qMin<qsizetype>(n, 2)), u'm'));
            afterHour = false;
            break;
        case 's':
            out.field(QString(int(qMin<qsizetype>(n, 2)), u's'));
            afterHour = false;
            break;
        case 'z':
            // One or two z give z; three or more give zzz.
            out.field(n >= 3 ? QStringLiteral("zzz") : QStringLiteral("z"));
            afterHour = false;
            break;
        default:
            // Any other run is copied character by character as literals, quoted as needed by the
            // writer.
            for (qsizetype k = 0; k < n; ++k)
                out.literal(format.at(i + k));
            break;
        }
        i += n;
    }
    return out.finish();
}

QString formatTextDateTime(const QDateTime &when, const QString &format)
{
    // Uses the default QLocale, so names of months and days follow whatever default locale is set.
    return QLocale().toString(when, qtFormatOfTextFormat(format));
}

} // namespace tarnwick
