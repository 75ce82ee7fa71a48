/*
 * Reads five result sets in turn (cards, terminals, door assignments, activities, event names)
 * into compact tables, then answers lookup() from them alone. Card keys of at most eight ASCII
 * characters are packed into integers and kept sorted for binary search; any other key goes into a
 * hash. Holder texts live in one UTF-8 buffer indexed by three offsets per holder. Assignments are
 * sorted per terminal and code by their start instant, which lookup() searches for the one in
 * force. Each table keeps only the first row met per key, matching the statement's first-row
 * choice.
 */
#include "db/LookupCache.h"

#include "platform/core/Error.h"
#include "resources/ResourcesInit.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <ctime>

namespace tarnwick {
namespace {

// The widths the monitor reads the lookup's columns with.
constexpr std::array<int, LookupRow::Count> widths = {50, 50, 50, 10, 50, 30, 50, 100, 100};

// SQLite's NOCASE: ASCII letters only.
QString foldAscii(QString s)
{
    // For example, "AbÉ" becomes "abÉ": É lies above 'Z' and stays.
    for (QChar &c : s) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return s;
}

// SQLite's trim(): blanks only.
QString trimBlanks(const QString &s)
{
    // For example, "  12 " gives "12"; tabs and other spaces stay.
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ')
        ++b;
    while (e > b && s[e - 1] == u' ')
        --e;
    return s.mid(b, e - b);
}

// substr() counts characters, not UTF-16 units.
QList<uint> characters(const QString &s)
{
    return s.toUcs4();
}

// QList::mid clamps a range past the end.
QString fromCharacters(const QList<uint> &c, qsizetype from, qsizetype n)
{
    const QList<uint> part = c.mid(from, n);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(part.constData()), part.size());
}

// substr(s, 1, n)
QString firstCharacters(const QString &s, qsizetype n)
{
    const QList<uint> c = characters(s);
    return c.size() <= n ? s : fromCharacters(c, 0, n);
}

// substr(s, -n)
QString lastCharacters(const QString &s, qsizetype n)
{
    const QList<uint> c = characters(s);
    return c.size() <= n ? s : fromCharacters(c, c.size() - n, n);
}

// Reads exactly n ASCII digits starting at index at and range-checks the result. A run past the
// end or any non-digit fails; value may be partly written then.
bool digits(const QString &s, qsizetype at, int n, int min, int max, int &value)
{
    if (at + n > s.size())
        return false;
    value = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = s[at + i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return value >= min && value <= max;
}

// For example, kind 1, terminal 7, event "AB" give "1|7|ab".
QString eventKey(int kind, int terminal, const QString &event)
{
    return QString::number(kind) + u'|' + QString::number(terminal) + u'|' + foldAscii(event);
}

// Terminal in the high 32 bits, code in the low 32; for example, terminal 3 and code 15 give
// 12884901903. Negative values keep their 32-bit pattern.
quint64 assignmentKey(int terminal, int code)
{
    return (quint64(quint32(terminal)) << 32) | quint32(code);
}

QString text(const QSqlQuery &q, int column)
{
    return q.value(column).toString();
}

// The error prefers the database's own text and falls back to the driver's.
void runQuery(QSqlQuery &q, const QString &dialect, const QString &name)
{
    q.setForwardOnly(true);
    if (!q.exec(sqlText(dialect, name))) {
        const QSqlError e = q.lastError();
        const QString db = e.databaseText().trimmed();
        throw Error(db.isEmpty() ? e.text().trimmed() : db);
    }
}

} // namespace

std::optional<qint64> LookupCache::julianMs(const QString &s)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0, ms = 0;
    // The year is read first; the length check then guards s[4], while digits guards its own
    // reads.
    if (!digits(s, 0, 4, 0, 9999, y) || s.size() < 10 || s[4] != u'-' ||
        !digits(s, 5, 2, 1, 12, mo) || s[7] != u'-' || !digits(s, 8, 2, 1, 31, d))
        return std::nullopt;
    if (s.size() > 10) {
        // Hour 24 is accepted, as in SQLite.
        if ((s[10] != u' ' && s[10] != u'T') || !digits(s, 11, 2, 0, 24, h) || s.size() < 16 ||
            s[13] != u':' || !digits(s, 14, 2, 0, 59, mi))
            return std::nullopt;
        qsizetype at = 16;
        if (at < s.size()) {
            if (s[at] != u':' || !digits(s, at + 1, 2, 0, 59, se))
                return std::nullopt;
            at += 3;
            if (at < s.size()) {
                if (s[at] != u'.' || at + 1 == s.size())
                    return std::nullopt;
                double fraction = 0, scale = 1;
                for (qsizetype i = at + 1; i < s.size(); ++i) {
                    const char16_t c = s[i].unicode();
                    if (c < u'0' || c > u'9')
                        return std::nullopt;
                    fraction = fraction * 10 + (c - u'0');
                    scale *= 10;
                }
                // Any number of fraction digits, rounded to the millisecond: ".1234" gives 123.9,
                // so 123. ".9996" gives 1000, which the final sum carries into the next second.
                ms = int(fraction / scale * 1000 + 0.5);
            }
        }
    }
    // SQLite's computeJD.
    int Y = y, M = mo;
    if (M <= 2) {
        --Y;
        M += 12;
    }
    const int A = Y / 100;
    const int B = 2 - A + (A / 4);
    const int X1 = 36525 * (Y + 4716) / 100;
    const int X2 = 306001 * (M + 1) / 10000;
    // For example, 2000-01-01: Y=1999, M=13, A=19, B=-13, X1=2452653, X2=428, so the day is
    // 2451544.5 and the result 211813444800000.
    const qint64 day = qint64((X1 + X2 + d + B - 1524.5) * 86400000);
    return day + h * 3600000LL + mi * 60000LL + se * 1000LL + ms;
}

QDate LookupCache::today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    // A failed conversion gives an invalid QDate.
    if (!localtime_r(&now, &local))
        return QDate();
    return QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// For example, "  0012345678AB " is trimmed to 12 characters, keeps its last ten "12345678AB",
// then the first eight "12345678". A number of eight characters or fewer is kept whole.
QString LookupCache::matchKey(const QString &cardNumber)
{
    return foldAscii(firstCharacters(lastCharacters(trimBlanks(cardNumber), 10), 8));
}

QString LookupCache::probeKey(const QString &mediaId)
{
    // Unlike matchKey, the probe is cut to 50 characters before trimming and is not shortened
    // further, so a registration must carry exactly the card's key.
    return foldAscii(trimBlanks(firstCharacters(mediaId, 50)));
}

// Seven bits per character in at most 56 bits, then four bits of length, so distinct keys stay
// distinct. For example, "ab": (97<<7)|98 = 12514, times 16 = 200224, plus 2 = 200226. Longer keys
// or a character from 128 up give nothing.
std::optional<quint64> LookupCache::packKey(const QString &key)
{
    if (key.size() > 8)
        return std::nullopt;
    quint64 packed = 0;
    for (QChar c : key) {
        if (c.unicode() >= 128)
            return std::nullopt;
        packed = (packed << 7) | c.unicode();
    }
    return (packed << 4) | quint64(key.size());
}

LookupCache LookupCache::load(QSqlDatabase &db, const QString &dialect,
                              const std::atomic<bool> *cancel)
{
    // Asked every few thousand rows: a load of a large installation takes seconds.
    qint64 rows = 0;
    // rows counts across all five queries, so the flag is read at rows 0, 4096, 8192 and so on.
    // The exception discards the partly built cache.
    const auto next = [&](QSqlQuery &q) {
        if (cancel && (rows++ & 4095) == 0 && cancel->load(std::memory_order_relaxed))
            throw LoadCancelled();
        return q.next();
    };
    LookupCache cache;
    cache.m_loadedOn = today();
    {
        QSqlQuery q(db);
        runQuery(q, dialect, QStringLiteral("cache_cards"));
        QHash<QString, quint32> holderOf;
        std::vector<Card> cards;
        while (next(q)) {
            // The first row of a holder stores columns 1 to 3; later rows of that holder reuse its
            // index, and their name columns are ignored.
            const QString id = text(q, 1);
            auto found = holderOf.constFind(id);
            quint32 holder;
            if (found != holderOf.cend()) {
                holder = *found;
            } else {
                // Three offsets per holder, so the count of offsets over three is the next index.
                holder = quint32(cache.m_holderStarts.size() / 3);
                holderOf.insert(id, holder);
                for (int part : {1, 2, 3}) {
                    cache.m_holderStarts.push_back(quint32(cache.m_holderTexts.size()));
                    cache.m_holderTexts += text(q, part).toStdString();
                }
            }
            const QString key = matchKey(text(q, 0));
            if (const std::optional<quint64> packed = packKey(key))
                cards.push_back({*packed, holder});
            else if (!cache.m_wideCards.contains(key))
                cache.m_wideCards.insert(key, holder);
        }
        // The first card met of each key is the one the statement takes.
        std::stable_sort(cards.begin(), cards.end(),
                         [](const Card &a, const Card &b) { return a.key < b.key; });
        // After the stable sort, equal keys keep their read order, and unique keeps the first of
        // each run.
        cards.erase(std::unique(cards.begin(), cards.end(),
                                [](const Card &a, const Card &b) { return a.key == b.key; }),
                    cards.end());
        cards.shrink_to_fit();
        cache.m_cards = std::move(cards);
        cache.m_holderTexts.shrink_to_fit();
        cache.m_holderStarts.shrink_to_fit();
    }
    {
        QSqlQuery q(db);
        runQuery(q, dialect, QStringLiteral("cache_terminals"));
        while (next(q))
            cache.m_terminals.insert(q.value(0).toInt(), text(q, 1));
    }
    {
        QSqlQuery q(db);
        runQuery(q, dialect, QStringLiteral("cache_doors"));
        while (next(q)) {
            // Column 3 holds VaziOd; columns 1 and 2 give the terminal and the code.
            const std::optional<qint64> from = julianMs(text(q, 3));
            if (!from)
                continue; // compares with nothing, as julianday's null does
            cache.m_assignments[assignmentKey(q.value(1).toInt(), q.value(2).toInt())].push_back(
                {*from, q.value(0).toLongLong(), text(q, 4), text(q, 5)});
        }
        // Stable sorting keeps equal starts in read order, which lookup relies on when it walks
        // back to the first of them.
        for (std::vector<Assignment> &list : cache.m_assignments)
            std::stable_sort(
                list.begin(), list.end(),
                [](const Assignment &a, const Assignment &b) { return a.from < b.from; });
    }
    {
        QSqlQuery q(db);
        runQuery(q, dialect, QStringLiteral("cache_activities"));
        while (next(q)) {
            const qint64 uid = q.value(0).toLongLong();
            // Only the first row per uid is kept.
            if (!cache.m_activities.contains(uid))
                cache.m_activities.insert(uid, {text(q, 1), text(q, 2)});
        }
    }
    {
        QSqlQuery q(db);
        runQuery(q, dialect, QStringLiteral("cache_events"));
        while (next(q)) {
            const QString key = eventKey(q.value(0).toInt(), q.value(1).toInt(), text(q, 2));
            if (!cache.m_eventNames.contains(key))
                cache.m_eventNames.insert(key, text(q, 3));
        }
    }
    return cache;
}

QString LookupCache::holderText(quint32 holder, int part) const
{
    // The part runs up to the next offset; the last holder's last part runs to the end of the
    // buffer.
    const size_t index = size_t(holder) * 3 + size_t(part);
    const size_t begin = m_holderStarts[index];
    const size_t end =
        index + 1 < m_holderStarts.size() ? m_holderStarts[index + 1] : m_holderTexts.size();
    return QString::fromUtf8(m_holderTexts.data() + begin, qsizetype(end - begin));
}

LookupRow LookupCache::lookup(const LookupQuery &p) const
{
    LookupRow row;
    const auto terminal = m_terminals.constFind(p.termId);
    if (terminal == m_terminals.cend())
        return row; // the statement's base is the terminal: no row at all
    row.found = true;
    auto set = [&row](LookupRow::Column c, const QString &value) {
        // The cut counts UTF-16 units.
        row.values[size_t(c)] = value.left(widths[size_t(c)]);
    };
    set(LookupRow::OpisTerminala, *terminal);

    // The door assignment in force: the greatest VaziOd not later than the registration.
    if (const std::optional<qint64> at = julianMs(p.dateTime)) {
        const auto list = m_assignments.constFind(assignmentKey(p.termId, p.idHact));
        if (list != m_assignments.cend()) {
            // upper_bound finds the first start later than the registration, and the one before it
            // is the latest not later. For example, starts [10,20,20,30] at 25: after points to
            // 30, and the walk back reaches the first 20.
            auto after = std::upper_bound(list->begin(), list->end(), *at,
                                          [](qint64 t, const Assignment &a) { return t < a.from; });
            if (after != list->begin()) {
                const qint64 latest = std::prev(after)->from;
                // Of equal VaziOd (only SQL Server allows them) the first met.
                auto first = std::prev(after);
                while (first != list->begin() && std::prev(first)->from == latest)
                    --first;
                set(LookupRow::IDVrata, first->doorId);
                set(LookupRow::NazivVrata, first->doorName);
                const auto activity = m_activities.constFind(first->uid);
                if (activity != m_activities.cend()) {
                    set(LookupRow::IDLogickeAktivnosti, activity->id);
                    set(LookupRow::OpisLogAkt, activity->name);
                }
            }
        }
    }

    const QString mediaId = firstCharacters(p.mediaId, 50);
    // Code 15 of type 0 looks up kind 1 by the last two characters of the cut media identifier.
    // Type 1 looks up kind 2 when the hex text, compared as UTF-8 bytes, is at least "80": "80"
    // and "A1" pass, "7F" does not. A missing name gives an empty text.
    if (p.regType == 0 && p.idHact == 15) {
        set(LookupRow::EventName,
            m_eventNames.value(eventKey(1, p.termId, lastCharacters(mediaId, 2))));
    } else if (p.regType == 1 && firstCharacters(p.idHactHex, 50).toUtf8() >= QByteArray("80")) {
        set(LookupRow::EventName,
            m_eventNames.value(eventKey(2, p.termId, firstCharacters(p.idHactHex, 50))));
    }

    const QString probe = probeKey(p.mediaId);
    std::optional<quint32> holder;
    // Packing applies the same rule as load, so a packable probe can only match m_cards and any
    // other probe only m_wideCards.
    if (const std::optional<quint64> packed = packKey(probe)) {
        const auto it = std::lower_bound(m_cards.begin(), m_cards.end(), *packed,
                                         [](const Card &c, quint64 k) { return c.key < k; });
        if (it != m_cards.end() && it->key == *packed)
            holder = it->holder;
    } else if (const auto it = m_wideCards.constFind(probe); it != m_wideCards.cend()) {
        holder = *it;
    }
    if (holder) {
        set(LookupRow::IDZaposlenog, holderText(*holder, 0));
        set(LookupRow::Prezime, holderText(*holder, 1));
        set(LookupRow::Ime, holderText(*holder, 2));
    }
    return row;
}

// An estimate: vectors count their capacity, while hash entries count a fixed per-entry overhead
// plus two bytes per UTF-16 unit.
qint64 LookupCache::bytes() const
{
    qint64 n = qint64(m_cards.capacity() * sizeof(Card)) + qint64(m_holderTexts.capacity()) +
               qint64(m_holderStarts.capacity() * sizeof(quint32));
    n += m_wideCards.size() * 64;
    for (auto it = m_terminals.cbegin(); it != m_terminals.cend(); ++it)
        n += 48 + it->size() * 2;
    for (const std::vector<Assignment> &list : m_assignments) {
        n += 48;
        for (const Assignment &a : list)
            n += qint64(sizeof(Assignment)) + 32 + (a.doorId.size() + a.doorName.size()) * 2;
    }
    for (auto it = m_activities.cbegin(); it != m_activities.cend(); ++it)
        n += 80 + (it->id.size() + it->name.size()) * 2;
    for (auto it = m_eventNames.cbegin(); it != m_eventNames.cend(); ++it)
        n += 80 + (it.key().size() + it->size()) * 2;
    return n;
}

} // namespace tarnwick
