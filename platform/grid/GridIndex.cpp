/*
 * Builds a grid's filtered row order and its group tree from a source model. Each model value is
 * reduced to a Cell whose kind fixes the order across kinds: nulls, numbers, date-times, texts,
 * then bytes. ColumnValues turns one column into its sorted distinct values and each row's rank
 * among them, and GridIndex::values caches this per source column until it is invalidated or the
 * row count changes. rebuild filters rows by those ranks, orders them with one counting sort per
 * key, and cuts the ordered rows into nested groups. Expanded groups are remembered by the values
 * on their path, so they reopen after a rebuild.
 */
#include "platform/grid/GridIndex.h"

#include "platform/grid/GridFormats.h"

#include <QAbstractItemModel>
#include <QCollator>
#include <QCollatorSortKey>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tarnwick {

namespace {

enum class Kind
{
    Null,
    Integer,
    Float,
    DateTime,
    Text,
    Bytes
};

// A model value reduced to what ordering and equality need. Integral doubles count as integers
// so that 3 and 3.0 fall into one group.
struct Cell
{
    // Integers use i, and so do date-times as milliseconds; floats use d, texts s and byte arrays
    // b.
    Kind kind = Kind::Null;
    qint64 i = 0;
    double d = 0;
    QString s;
    QByteArray b;
};

Cell cellOf(const QVariant &v)
{
    Cell c;
    if (!v.isValid() || v.isNull())
        return c;
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        c.kind = Kind::Integer;
        c.i = v.toLongLong();
        return c;
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        // Values beyond qint64's range become floats, and their low digits may not be kept
        // exactly.
        if (u <= qulonglong(std::numeric_limits<qint64>::max())) {
            c.kind = Kind::Integer;
            c.i = qint64(u);
        } else {
            c.kind = Kind::Float;
            c.d = double(u);
        }
        return c;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // The bound stays under 2^53, so every such double is an exact integer. 3.0 becomes
        // Integer 3 like the int 3, while 3.5, NaN and infinities stay floats.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) {
            c.kind = Kind::Integer;
            c.i = qint64(d);
        } else {
            c.kind = Kind::Float;
            c.d = d;
        }
        return c;
    }
    case QMetaType::QDateTime: {
        // Ordered by the clock reading the grid shows. The database's date-times carry no zone;
        // converting each to UTC would cost a time-zone lookup per row and gain nothing.
        const QDateTime dt = v.toDateTime();
        if (dt.isValid()) {
            c.kind = Kind::DateTime;
            // The Julian day times the milliseconds in a day, plus the time of day, gives one
            // count that orders by date and then by time. An invalid date-time stays Null.
            c.i = dt.date().toJulianDay() * 86400000 + dt.time().msecsSinceStartOfDay();
        }
        return c;
    }
    case QMetaType::QDate: {
        const QDate date = v.toDate();
        if (date.isValid()) {
            c.kind = Kind::DateTime;
            // A date counts as its own midnight, so it equals a date-time at 00:00 on that day.
            c.i = date.toJulianDay() * 86400000;
        }
        return c;
    }
    case QMetaType::QString:
        c.kind = Kind::Text;
        c.s = v.toString();
        return c;
    case QMetaType::QByteArray:
        c.kind = Kind::Bytes;
        c.b = v.toByteArray();
        return c;
    default:
        // Any other type is compared by its string form.
        c.kind = Kind::Text;
        c.s = v.toString();
        return c;
    }
}

template <typename T> int cmp3(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareNumbers(const Cell &a, const Cell &b)
{
    if (a.kind == Kind::Integer && b.kind == Kind::Integer)
        return cmp3(a.i, b.i);
    // Mixed integer and float pairs are compared as long double.
    const long double x = a.kind == Kind::Integer ? (long double)a.i : (long double)a.d;
    const long double y = b.kind == Kind::Integer ? (long double)b.i : (long double)b.d;
    if (std::isnan(double(x)) || std::isnan(double(y)))
        return cmp3(std::isnan(double(x)), std::isnan(double(y)));
    return cmp3(x, y);
}

int kindOrder(Kind k)
{
    switch (k) {
    case Kind::Null:
        return 0;
    case Kind::Integer:
    case Kind::Float:
        return 1;
    case Kind::DateTime:
        return 2;
    case Kind::Text:
        return 3;
    case Kind::Bytes:
        return 4;
    }
    return 5;
}

int compareCells(const Cell &a, const Cell &b, const QCollator &collator)
{
    const int ka = kindOrder(a.kind), kb = kindOrder(b.kind);
    if (ka != kb)
        return cmp3(ka, kb);
    switch (a.kind) {
    case Kind::Null:
        return 0;
    case Kind::Integer:
    case Kind::Float:
        return compareNumbers(a, b);
    case Kind::DateTime:
        return cmp3(a.i, b.i);
    case Kind::Text: {
        const int c = collator.compare(a.s, b.s);
        if (c != 0)
            return c < 0 ? -1 : 1;
        // Texts the collator finds equal, such as "Abc" and "abc", are told apart by their exact
        // code units, which makes the order total: 'A' before 'a' gives -1.
        const int exact = a.s.compare(b.s);
        return exact < 0 ? -1 : (exact > 0 ? 1 : 0);
    }
    case Kind::Bytes:
        return cmp3(a.b, b.b);
    }
    return 0;
}

std::unique_ptr<QCollator> makeCollator()
{
    auto c = std::make_unique<QCollator>(gridCollationLocale());
    c->setCaseSensitivity(Qt::CaseInsensitive);
    // With numeric mode off, digits compare as characters, so "item10" comes before "item2".
    c->setNumericMode(false);
    return c;
}

} // namespace

// ---- ColumnValues ----

QString ColumnValues::identity(const QVariant &v)
{
    // The kind letter keeps the integer 5 and the text "5" apart, while 3 and 3.0 share "I3".
    // Floats use 17 significant digits, so distinct doubles give distinct strings.
    const Cell c = cellOf(v);
    switch (c.kind) {
    case Kind::Null:
        return QStringLiteral("N");
    case Kind::Integer:
        return QLatin1Char('I') + QString::number(c.i);
    case Kind::Float:
        return QLatin1Char('F') + QString::number(c.d, 'g', 17);
    case Kind::DateTime:
        return QLatin1Char('D') + QString::number(c.i);
    case Kind::Text:
        return QLatin1Char('T') + c.s;
    case Kind::Bytes:
        return QLatin1Char('B') + QString::fromLatin1(c.b.toHex());
    }
    return {};
}

int ColumnValues::compare(const QVariant &a, const QVariant &b, const QCollator &collator)
{
    return compareCells(cellOf(a), cellOf(b), collator);
}

void ColumnValues::clear()
{
    // Clearing m_built makes the next values() call build the column again.
    m_built = false;
    m_distinct.clear();
    m_rowRank.clear();
    m_rankByIdentity.clear();
}

void ColumnValues::build(const QAbstractItemModel &model, int sourceColumn,
                         const QCollator &collator)
{
    clear();
    const int rows = model.rowCount();
    // The ranks are sized and the column marked built before the range check, so an unusable
    // column gives every row rank 0 and has no distinct values.
    m_rowRank.assign(size_t(rows), 0);
    m_built = true;
    if (sourceColumn < 0 || sourceColumn >= model.columnCount())
        return;

    // First pass: one id per distinct value, found through a hash of the value's own type.
    std::vector<Cell> cells;
    std::vector<QVariant> originals;
    QHash<qint64, int> ints, dates;
    QHash<double, int> floats;
    QHash<QString, int> texts;
    QHash<QByteArray, int> bytes;
    int nullId = -1;
    // Gives a row's value its id in first-seen order: the hash for the value's kind keeps an
    // existing id or takes fresh, the next free one. Only when fresh was taken is the cell stored,
    // with the first variant seen kept as the value shown for that id. Rows 7, "x", 7 get ids 0,
    // 1, 0.
    auto idFor = [&](const QVariant &v) {
        Cell c = cellOf(v);
        int *slot = nullptr;
        int fresh = int(cells.size());
        switch (c.kind) {
        case Kind::Null:
            if (nullId < 0)
                nullId = fresh;
            slot = &nullId;
            break;
        case Kind::Integer:
            slot = &ints.insert(c.i, ints.value(c.i, fresh)).value();
            break;
        case Kind::Float:
            slot = &floats.insert(c.d, floats.value(c.d, fresh)).value();
            break;
        case Kind::DateTime:
            slot = &dates.insert(c.i, dates.value(c.i, fresh)).value();
            break;
        case Kind::Text: {
            auto it = texts.find(c.s);
            if (it == texts.end())
                it = texts.insert(c.s, fresh);
            slot = &it.value();
            break;
        }
        case Kind::Bytes: {
            auto it = bytes.find(c.b);
            if (it == bytes.end())
                it = bytes.insert(c.b, fresh);
            slot = &it.value();
            break;
        }
        }
        if (*slot == fresh) {
            cells.push_back(std::move(c));
            originals.push_back(v);
        }
        return *slot;
    };
    for (int r = 0; r < rows; ++r)
        m_rowRank[size_t(r)] = idFor(model.data(model.index(r, sourceColumn), Qt::EditRole));

    // Second pass: order the distinct values. Texts go through collation sort keys, computed once
    // per distinct text, so that a column of unique names sorts without a collator call per pair.
    const int n = int(cells.size());
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::vector<QCollatorSortKey> keys;
    std::vector<int> keyOf(static_cast<size_t>(n), -1);
    for (int id = 0; id < n; ++id) {
        if (cells[size_t(id)].kind == Kind::Text) {
            keyOf[size_t(id)] = int(keys.size());
            keys.push_back(collator.sortKey(cells[size_t(id)].s));
        }
    }
    // Two texts compare by their sort keys and then exactly, which matches compareCells. Every
    // other pair uses compareCells.
    std::sort(order.begin(), order.end(), [&](int x, int y) {
        const Cell &a = cells[size_t(x)], &b = cells[size_t(y)];
        if (a.kind == Kind::Text && b.kind == Kind::Text) {
            const int c = keys[size_t(keyOf[size_t(x)])].compare(keys[size_t(keyOf[size_t(y)])]);
            if (c != 0)
                return c < 0;
            return a.s.compare(b.s) < 0;
        }
        return compareCells(a, b, collator) < 0;
    });
    std::vector<int> rankOfId(static_cast<size_t>(n));
    m_distinct.resize(size_t(n));
    // Ranks follow the sorted order. Ids 0:7, 1:"x", 2:null sort as null, 7, "x", so id 2 gets
    // rank 0, id 0 rank 1 and id 1 rank 2, and rows 7, "x", 7 end with ranks 1, 2, 1.
    for (int rank = 0; rank < n; ++rank) {
        rankOfId[size_t(order[size_t(rank)])] = rank;
        m_distinct[size_t(rank)] = originals[size_t(order[size_t(rank)])];
    }
    for (int &r : m_rowRank)
        r = rankOfId[size_t(r)];
    m_rankByIdentity.reserve(n);
    // The identity map lets rankOf find a value given as a variant, such as a filter's value,
    // without any comparing.
    for (int rank = 0; rank < n; ++rank)
        m_rankByIdentity.insert(identity(m_distinct[size_t(rank)]), rank);
}

int ColumnValues::rankOf(const QVariant &v) const
{
    // Returns -1 when the column has no such value.
    return m_rankByIdentity.value(identity(v), -1);
}

// ---- GridIndex ----

GridIndex::GridIndex() : m_collator(makeCollator()) {}
GridIndex::~GridIndex() = default;

void GridIndex::setModel(const QAbstractItemModel *model)
{
    m_model = model;
    invalidate();
}

void GridIndex::invalidate()
{
    rememberExpanded();
    m_collator = makeCollator(); // the user's locale may have changed since the last build
    for (ColumnValues &v : m_values)
        v.clear();
    // groupValue returns null for every group until rebuild clears m_stale.
    m_stale = true;
}

void GridIndex::invalidateColumn(int sourceColumn)
{
    // Only a grouping column's values name the groups; other columns can go without touching
    // the tree the view shows until the next rebuild.
    const bool grouping = std::find(m_groupColumns.begin(), m_groupColumns.end(), sourceColumn) !=
                          m_groupColumns.end();
    if (grouping)
        rememberExpanded();
    if (sourceColumn >= 0 && size_t(sourceColumn) < m_values.size())
        m_values[size_t(sourceColumn)].clear();
    if (grouping)
        m_stale = true;
}

// Keeps the expanded groups by their values, so a re-sort or new data leave them open. Taken
// before the values go, since the paths are made of them.
void GridIndex::rememberExpanded()
{
    // Runs only once between rebuilds, because a second invalidate finds the values already
    // cleared and must not replace the saved paths. With no tree built, or a stale one, there are
    // no values to read.
    if (m_expandedRemembered || !m_built || m_stale)
        return;
    m_expandedPaths.clear();
    for (int g = 0; g < int(m_groups.size()); ++g) {
        if (m_groups[size_t(g)].expanded)
            m_expandedPaths.insert(pathOf(g));
    }
    m_expandedRemembered = true;
}

const ColumnValues &GridIndex::values(int sourceColumn)
{
    static const ColumnValues empty;
    if (!m_model || sourceColumn < 0 || sourceColumn >= m_model->columnCount())
        return empty;
    if (m_values.size() < size_t(m_model->columnCount()))
        m_values.resize(size_t(m_model->columnCount()));
    ColumnValues &v = m_values[size_t(sourceColumn)];
    // A change in the model's row count also forces the column to be built again.
    if (!v.isBuilt() || v.rowRanks().size() != size_t(m_model->rowCount()))
        v.build(*m_model, sourceColumn, *m_collator);
    return v;
}

QString GridIndex::pathOf(int group) const
{
    QString path;
    for (int g = group; g >= 0; g = m_groups[size_t(g)].parent) {
        const Group &grp = m_groups[size_t(g)];
        // Each level adds its source column, '=', the value's identity and a separator character,
        // from the top level down. Equal values under different parents therefore give different
        // paths.
        path.prepend(QString::number(m_groupColumns[size_t(grp.level)]) + QLatin1Char('=') +
                     ColumnValues::identity(groupValue(g)) + QChar(0x1f));
    }
    return path;
}

const QVariant &GridIndex::groupValue(int group) const
{
    static const QVariant null;
    const Group &g = m_groups[size_t(group)];
    const ColumnValues &v = m_values[size_t(m_groupColumns[size_t(g.level)])];
    // A stale index, or a rank beyond a rebuilt column's distinct values, gives null rather than a
    // wrong value.
    if (m_stale || g.rank >= v.distinctCount())
        return null;
    return v.distinctValue(g.rank);
}

void GridIndex::rebuild(const std::vector<OrderKey> &groupKeys,
                        const std::vector<OrderKey> &sortKeys,
                        const std::vector<ColumnFilter> &filters)
{
    rememberExpanded();
    // Cleared after remembering, so the next invalidate records this tree's expanded groups.
    m_expandedRemembered = false;
    m_stale = false;
    m_rows.clear();
    m_groups.clear();
    m_topGroups.clear();
    m_leafGroups.clear();
    m_groupColumns.clear();
    m_positionOfRow.clear();
    m_built = true;
    if (!m_model)
        return;
    const int rowCount = m_model->rowCount();
    const int columnCount = m_model->columnCount();
    auto usable = [&](int c) { return c >= 0 && c < columnCount; };

    // Filters: a row stays when every filtered column lets its value through.
    std::vector<char> keep(size_t(rowCount), 1);
    for (const ColumnFilter &f : filters) {
        if (!usable(f.sourceColumn))
            continue;
        const ColumnValues &cv = values(f.sourceColumn);
        // An include filter starts with every rank barred and lets the listed ones through; an
        // exclude filter starts with all through and bars the listed ones. A listed value absent
        // from the column is ignored, so excluding null on a column without nulls keeps every row.
        std::vector<char> allowed(size_t(cv.distinctCount()), f.exclude ? 1 : 0);
        for (const QVariant &v : f.values) {
            const int rank = cv.rankOf(v);
            if (rank >= 0)
                allowed[size_t(rank)] = f.exclude ? 0 : 1;
        }
        const std::vector<int> &ranks = cv.rowRanks();
        for (int r = 0; r < rowCount; ++r) {
            if (!allowed[size_t(ranks[size_t(r)])])
                keep[size_t(r)] = 0;
        }
    }
    m_rows.reserve(size_t(rowCount));
    for (int r = 0; r < rowCount; ++r) {
        if (keep[size_t(r)])
            m_rows.push_back(r);
    }

    // Ordering: the grouping columns, then the sort columns. Every key is a rank in a small
    // range, so a stable counting sort per key, least significant key first, gives the stable
    // multi-column order in linear time.
    std::vector<OrderKey> keys;
    for (const OrderKey &k : groupKeys) {
        if (usable(k.sourceColumn)) {
            keys.push_back(k);
            m_groupColumns.push_back(k.sourceColumn);
        }
    }
    for (const OrderKey &k : sortKeys) {
        // A column that is also grouped is ordered only once, by its grouping key.
        if (usable(k.sourceColumn) && std::find(m_groupColumns.begin(), m_groupColumns.end(),
                                                k.sourceColumn) == m_groupColumns.end())
            keys.push_back(k);
    }
    std::vector<int> scratch(m_rows.size());
    std::vector<int> counts;
    // Keys run from the last to the first, and each pass is stable, so the first key decides and
    // the later keys only break ties.
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
        const ColumnValues &cv = values(k->sourceColumn);
        const std::vector<int> &ranks = cv.rowRanks();
        const int d = cv.distinctCount();
        counts.assign(size_t(d) + 1, 0);
        auto slot = [&](int row) {
            const int rank = ranks[size_t(row)];
            // Descending mirrors the rank, so with 3 distinct values rank 0 sorts into slot 2.
            return k->descending ? d - 1 - rank : rank;
        };
        for (int row : m_rows)
            ++counts[size_t(slot(row)) + 1];
        // After counting into slot+1, the prefix sums give each slot's first position. Ranks 2, 0,
        // 2, 1 over 3 distinct values count to 0, 1, 1, 2 and sum to 0, 1, 2, 4, so rank 0 goes to
        // 0, rank 1 to 1, and the rank-2 rows to 2 and 3.
        for (int i = 1; i <= d; ++i)
            counts[size_t(i)] += counts[size_t(i) - 1];
        for (int row : m_rows)
            scratch[size_t(counts[size_t(slot(row))]++)] = row;
        // scratch keeps the filtered length, so swapping reuses both buffers on the next pass.
        m_rows.swap(scratch);
    }

    // Rows removed by the filters stay at -1.
    m_positionOfRow.assign(size_t(rowCount), -1);
    for (int p = 0; p < int(m_rows.size()); ++p)
        m_positionOfRow[size_t(m_rows[size_t(p)])] = p;

    if (!m_groupColumns.empty())
        buildGroups(0, -1, 0, int(m_rows.size()), m_topGroups);
}

int GridIndex::buildGroups(int level, int parent, int first, int end, std::vector<int> &out)
{
    const ColumnValues &cv = m_values[size_t(m_groupColumns[size_t(level)])];
    const std::vector<int> &ranks = cv.rowRanks();
    const bool last = level + 1 == int(m_groupColumns.size());
    int p = first;
    // Rows are ordered by the grouping columns first, so equal ranks form contiguous runs inside
    // the parent's range, and each run becomes one group.
    while (p < end) {
        const int rank = ranks[size_t(m_rows[size_t(p)])];
        int q = p + 1;
        while (q < end && ranks[size_t(m_rows[size_t(q)])] == rank)
            ++q;
        const int g = int(m_groups.size());
        Group grp;
        grp.level = level;
        grp.parent = parent;
        grp.rowInParent = int(out.size());
        grp.first = p;
        grp.count = q - p;
        grp.rank = rank;
        m_groups.push_back(std::move(grp));
        out.push_back(g);
        if (last) {
            // Leaf groups are appended in row order, so m_leafGroups is sorted by first, which
            // leafGroupAt's binary search relies on.
            m_leafGroups.push_back(g);
        } else {
            std::vector<int> children;
            buildGroups(level + 1, g, p, q, children);
            m_groups[size_t(g)].children = std::move(children);
        }
        // pathOf works here because m_stale is false and the grouping column's values are built,
        // so a group whose path was saved opens again.
        if (!m_expandedPaths.isEmpty() && m_expandedPaths.contains(pathOf(g)))
            m_groups[size_t(g)].expanded = true;
        p = q;
    }
    return int(out.size());
}

int GridIndex::positionOfSourceRow(int sourceRow) const
{
    if (sourceRow < 0 || size_t(sourceRow) >= m_positionOfRow.size())
        return -1;
    return m_positionOfRow[size_t(sourceRow)];
}

int GridIndex::leafGroupAt(int pos) const
{
    if (m_leafGroups.empty() || pos < 0)
        return -1;
    // upper_bound finds the first leaf that starts after pos, and the leaf before it holds pos if
    // any does. With leaves starting at 0, 4 and 9 and counts 4, 5 and 3, position 6 falls in the
    // leaf at 4.
    auto it = std::upper_bound(m_leafGroups.begin(), m_leafGroups.end(), pos,
                               [&](int p, int g) { return p < m_groups[size_t(g)].first; });
    if (it == m_leafGroups.begin())
        return -1;
    const int g = *(it - 1);
    const Group &grp = m_groups[size_t(g)];
    return pos < grp.first + grp.count ? g : -1;
}

void GridIndex::setExpanded(int group, bool expanded)
{
    if (group >= 0 && size_t(group) < m_groups.size())
        m_groups[size_t(group)].expanded = expanded;
}

void GridIndex::setAllExpanded(bool expanded)
{
    for (Group &g : m_groups)
        g.expanded = expanded;
}

int GridIndex::findGroup(const QVariantList &path) const
{
    // A path names one value per level from the top, so it cannot be longer than the grouping.
    if (path.isEmpty() || path.size() > int(m_groupColumns.size()))
        return -1;
    const std::vector<int> *level = &m_topGroups;
    int found = -1;
    for (const QVariant &v : path) {
        const QString id = ColumnValues::identity(v);
        found = -1;
        // Matching is by identity, so 3 and 3.0 find the same group, and each level is scanned in
        // full.
        for (int g : *level) {
            if (ColumnValues::identity(groupValue(g)) == id) {
                found = g;
                break;
            }
        }
        if (found < 0)
            return -1;
        level = &m_groups[size_t(found)].children;
    }
    return found;
}

} // namespace tarnwick
