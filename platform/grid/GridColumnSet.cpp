/*
 * Keeps each declared column's GridColumn state with its model column, and derives the grouping
 * levels and the multi-column sort order from those states. clickSort, sortBy, setGrouping and
 * adoptGrouping all finish with renumberSorts, which packs the sort positions of non-grouped
 * columns densely from 0 and gives grouped columns none. A column entering the grouping is hidden
 * and remembers its visibility, which is restored when it leaves. Methods that take a column index
 * do not check it, so callers keep it within contains().
 */
#include "platform/grid/GridColumnSet.h"

#include <algorithm>

namespace tarnwick {

int GridColumnSet::find(const QString &name) const
{
    // The hash is filled by indexNames, where a repeated name maps to its last column. On a miss,
    // the first column in declaration order whose name matches without regard to case wins.
    const auto it = m_columnByName.constFind(name);
    if (it != m_columnByName.constEnd())
        return it.value();
    for (int i = 0; i < int(m_columns.size()); ++i) {
        if (m_columns[size_t(i)].state.name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString GridColumnSet::shownCaption(int column) const
{
    const GridColumn &s = m_columns[size_t(column)].state;
    if (!s.caption.isEmpty())
        return s.caption;
    return s.fieldName.isEmpty() ? s.name : s.fieldName;
}

QList<GridColumn> GridColumnSet::states() const
{
    QList<GridColumn> out;
    for (const Column &c : m_columns)
        out << c.state;
    return out;
}

QStringList GridColumnSet::groupedNames() const
{
    QStringList names;
    for (int c : m_groups)
        names << m_columns[size_t(c)].state.name;
    return names;
}

std::vector<int> GridColumnSet::sortedColumns() const
{
    std::vector<std::pair<int, int>> sorted;
    for (int i = 0; i < int(m_columns.size()); ++i) {
        const GridColumn &s = m_columns[size_t(i)].state;
        // Grouped columns are left out even though they carry a direction. The pairs sort by sort
        // position, then by column index.
        if (s.sort != SortDirection::None && s.groupIndex < 0)
            sorted.push_back({s.sortIndex, i});
    }
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> out;
    for (const auto &s : sorted)
        out.push_back(s.second);
    return out;
}

QStringList GridColumnSet::sortedNames() const
{
    std::vector<std::pair<int, QString>> sorted;
    for (const Column &c : m_columns) {
        if (c.state.sort != SortDirection::None && c.state.groupIndex < 0)
            sorted.push_back({c.state.sortIndex, c.state.name});
    }
    std::sort(sorted.begin(), sorted.end());
    QStringList names;
    for (const auto &s : sorted)
        names << s.second;
    return names;
}

void GridColumnSet::replace(const QList<GridColumn> &columns)
{
    // The new Column entries start with source column -1 until resolveSources runs again.
    m_columns.clear();
    for (const GridColumn &g : columns) {
        Column c;
        c.state = g;
        m_columns.push_back(c);
    }
}

void GridColumnSet::adoptGrouping()
{
    std::vector<std::pair<int, int>> grouped;
    for (int i = 0; i < int(m_columns.size()); ++i) {
        GridColumn &s = m_columns[size_t(i)].state;
        // A grouped column that is already hidden keeps whatever visibleBeforeGrouping it had.
        if (s.groupIndex >= 0) {
            grouped.push_back({s.groupIndex, i});
            if (s.visible) {
                // A grouped column is never in the header; what it showed is the state to
                // return to when it is ungrouped.
                s.visibleBeforeGrouping = true;
                s.visible = false;
            }
            if (s.sort == SortDirection::None)
                s.sort = SortDirection::Ascending;
        }
    }
    // Sorting the (groupIndex, column) pairs and numbering them afresh makes the levels dense:
    // stored group indexes 3 and 7 become levels 0 and 1.
    std::sort(grouped.begin(), grouped.end());
    m_groups.clear();
    for (const auto &g : grouped)
        m_groups.push_back(g.second);
    for (int l = 0; l < int(m_groups.size()); ++l)
        m_columns[size_t(m_groups[size_t(l)])].state.groupIndex = l;
    // Grouped columns lose their sort position here, and the remaining sorted columns are packed
    // from 0.
    renumberSorts();
}

void GridColumnSet::resolveSources(const QHash<QString, int> &fieldColumns)
{
    for (Column &c : m_columns)
        c.sourceColumn = fieldColumns.value(c.state.fieldName.toLower(), -1);
    indexNames();
}

void GridColumnSet::indexNames()
{
    m_columnByName.clear();
    for (int i = 0; i < int(m_columns.size()); ++i)
        m_columnByName.insert(m_columns[size_t(i)].state.name, i);
}

void GridColumnSet::setCaption(int column, const QString &caption)
{
    m_columns[size_t(column)].state.caption = caption;
}

bool GridColumnSet::setVisible(int column, bool visible)
{
    GridColumn &s = m_columns[size_t(column)].state;
    // Returns false when the state already matched, and nothing is changed.
    if (s.visible == visible)
        return false;
    s.visible = visible;
    return true;
}

void GridColumnSet::setVisibleBeforeGrouping(int column, bool visible)
{
    m_columns[size_t(column)].state.visibleBeforeGrouping = visible;
}

void GridColumnSet::setWidth(int column, int width)
{
    m_columns[size_t(column)].state.width = width;
}

void GridColumnSet::restore(int column, const GridColumn &state)
{
    m_columns[size_t(column)].state = state;
}

void GridColumnSet::renumberSorts()
{
    std::vector<std::pair<int, int>> sorted;
    for (int i = 0; i < int(m_columns.size()); ++i) {
        GridColumn &s = m_columns[size_t(i)].state;
        if (s.sort == SortDirection::None || s.groupIndex >= 0) {
            if (s.sort == SortDirection::None)
                s.sortIndex = -1;
            if (s.groupIndex >= 0)
                s.sortIndex = -1;
            continue;
        }
        // Columns without a position, such as newly sorted ones, get a key above any real
        // position, and stable_sort keeps them in declaration order. Positions A=0, B=-1, C=2
        // become A=0, C=1, B=2.
        sorted.push_back({s.sortIndex < 0 ? 1 << 20 : s.sortIndex, i});
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (int k = 0; k < int(sorted.size()); ++k)
        m_columns[size_t(sorted[size_t(k)].second)].state.sortIndex = k;
}

void GridColumnSet::clickSort(int column, Qt::KeyboardModifiers modifiers)
{
    GridColumn &s = m_columns[size_t(column)].state;
    if (modifiers & Qt::ControlModifier) {
        s.sort = SortDirection::None;
    } else {
        // Ascending turns to Descending, while an unsorted or descending column turns Ascending.
        const SortDirection next = s.sort == SortDirection::Ascending ? SortDirection::Descending
                                                                      : SortDirection::Ascending;
        // Without Shift every other non-grouped column loses its sort, but grouped columns keep
        // their direction.
        if (!(modifiers & Qt::ShiftModifier)) {
            for (Column &c : m_columns) {
                if (&c.state != &s && c.state.groupIndex < 0) {
                    c.state.sort = SortDirection::None;
                    c.state.sortIndex = -1;
                }
            }
        }
        // With Shift, a column that was unsorted still has position -1 and so joins at the end,
        // while one already sorted keeps its place.
        s.sort = next;
    }
    renumberSorts();
}

void GridColumnSet::sortBy(int column, SortDirection direction, bool add)
{
    if (!add) {
        for (Column &col : m_columns) {
            if (col.state.groupIndex < 0) {
                col.state.sort = SortDirection::None;
                col.state.sortIndex = -1;
            }
        }
    }
    // With add and an already sorted column, the position is kept and only the direction changes.
    GridColumn &s = m_columns[size_t(column)].state;
    if (s.sort == SortDirection::None || !add)
        s.sortIndex = -1; // goes after the sorted ones
    s.sort = direction;
    renumberSorts();
}

void GridColumnSet::clearSorting()
{
    // No renumbering is needed, because every non-grouped column ends up unsorted with position
    // -1.
    for (Column &c : m_columns) {
        if (c.state.groupIndex < 0) {
            c.state.sort = SortDirection::None;
            c.state.sortIndex = -1;
        }
    }
}

void GridColumnSet::toggleGroupDirection(int column)
{
    GridColumn &s = m_columns[size_t(column)].state;
    // Any direction other than Descending, None included, becomes Descending.
    s.sort =
        s.sort == SortDirection::Descending ? SortDirection::Ascending : SortDirection::Descending;
}

void GridColumnSet::setGrouping(std::vector<int> groups)
{
    // A column's position in groups is its level, and a column that is not listed gets -1.
    for (int i = 0; i < int(m_columns.size()); ++i) {
        GridColumn &s = m_columns[size_t(i)].state;
        const auto at = std::find(groups.begin(), groups.end(), i);
        const int level = at == groups.end() ? -1 : int(at - groups.begin());
        // Visibility is saved or restored only when a column enters or leaves the grouping, so a
        // column that stays grouped and just changes level keeps what it remembered.
        if (level >= 0 && s.groupIndex < 0) {
            s.visibleBeforeGrouping = s.visible;
            s.visible = false;
            if (s.sort == SortDirection::None)
                s.sort = SortDirection::Ascending;
        } else if (level < 0 && s.groupIndex >= 0) {
            s.visible = s.visibleBeforeGrouping;
            s.sortIndex = -1; // joins the sort columns at the end
        }
        s.groupIndex = level;
    }
    m_groups = std::move(groups);
    renumberSorts();
}

} // namespace tarnwick
