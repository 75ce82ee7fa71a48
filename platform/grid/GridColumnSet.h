#pragma once

#include "platform/grid/GridColumn.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <vector>

namespace tarnwick {

// The state of a grid view's columns: each declared column with its visibility, width,
// alignment, sort direction and position, grouping level and the visibility it returns to when
// ungrouped; the grouping levels; and the model column each one shows. The display order is the
// header's own (its section positions). DataGrid owns one and is the only one that changes it;
// the header, grouping panel, chooser, filter pop-up and layout store read it through this
// interface. Columns are addressed by their declaration index (the header's logical index).
class GridColumnSet
{
public:
    int count() const { return int(m_columns.size()); }
    bool contains(int column) const { return column >= 0 && column < count(); }
    const GridColumn &at(int column) const { return m_columns[size_t(column)].state; }
    int sourceColumn(int column) const { return m_columns[size_t(column)].sourceColumn; }
    // The column of a component name: exact first, then without regard to case; -1 if none.
    int find(const QString &name) const;
    // The caption shown: the caption, else the field name, else the component name.
    QString shownCaption(int column) const;
    QList<GridColumn> states() const;

    const std::vector<int> &groups() const { return m_groups; } // column per grouping level
    QStringList groupedNames() const;
    // The sorted columns that are not grouped, by sort position.
    std::vector<int> sortedColumns() const;
    QStringList sortedNames() const;

    // Replaces the columns as they stand; the grouping levels are left alone.
    void replace(const QList<GridColumn> &columns);
    // The grouping that the columns' states name: levels numbered, grouped columns out of the
    // header, sorted ascending unless they say otherwise.
    void adoptGrouping();
    // Points each column at the model column of its field (by lower-case field name).
    void resolveSources(const QHash<QString, int> &fieldColumns);

    void setCaption(int column, const QString &caption);
    // Returns whether the visibility changed.
    bool setVisible(int column, bool visible);
    void setVisibleBeforeGrouping(int column, bool visible);
    void setWidth(int column, int width);
    // A column's state as a stored layout gives it (the grouping is adopted afterwards).
    void restore(int column, const GridColumn &state);

    // A header click: ascending, then descending; with Shift the column is added to the sorted
    // ones; with Ctrl its sorting is removed.
    void clickSort(int column, Qt::KeyboardModifiers modifiers);
    void sortBy(int column, SortDirection direction, bool add);
    void clearSorting();
    // A click on a grouping level turns its direction round.
    void toggleGroupDirection(int column);
    void setGrouping(std::vector<int> groups);

private:
    struct Column
    {
        GridColumn state;
        int sourceColumn = -1;
    };

    void renumberSorts();
    void indexNames();

    std::vector<Column> m_columns;
    std::vector<int> m_groups;
    QHash<QString, int> m_columnByName;
};

} // namespace tarnwick
