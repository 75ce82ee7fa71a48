#pragma once

#include <QPoint>

namespace tarnwick {

class GridColumnSet;

// The part of the grid a column is dragged out of: it decides what a drop means (a header
// dropped on the header moves, a grouping level dropped there ungroups).
enum class ColumnDragSource
{
    Header,
    GroupPanel,
    Chooser
};

// What the grid shows its parts (header, grouping panel, column chooser and their drag
// tracker), and all they see of it: the column state to paint from, the filter marks, and the
// column drag, whose drop target only the grid can decide because a drag crosses the parts.
// Whatever else a part has to tell the grid (a click, a chosen filter) it says by a signal of
// its own, and what only it shows (a prompt, the empty text) it keeps itself.
class GridPartHost
{
public:
    // Read-only; the parts change columns through the grid's signals and drags only.
    virtual const GridColumnSet &columnSet() const = 0;
    virtual bool isFilteringEnabled() const = 0;
    virtual bool isColumnFiltered(int column) const = 0;

    virtual void startColumnDrag(ColumnDragSource source, int column, const QPoint &globalPos) = 0;
    virtual void moveColumnDrag(const QPoint &globalPos) = 0;
    virtual void finishColumnDrag(const QPoint &globalPos) = 0;

protected:
    ~GridPartHost() = default;
};

} // namespace tarnwick
