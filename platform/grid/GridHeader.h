#pragma once

#include "platform/grid/ColumnDragTracker.h"

#include <QHeaderView>

namespace tarnwick {

// The column header of a DataGrid: paints a sort arrow on every sorted column and a filter
// button where filtering is on, and tracks the mouse itself so that a header can be dragged
// to another position, onto the grouping panel, into the column chooser or away (hiding it).
// Presses on a section edge still resize through QHeaderView.
class GridHeader : public QHeaderView
{
    Q_OBJECT
public:
    GridHeader(GridPartHost &host, QWidget *parent);

    QRect filterButtonRect(int logicalIndex) const; // in viewport coordinates; empty if none
    void setDropMarker(int visualPosition);         // -1: none

Q_SIGNALS:
    // A press and release on a column without a drag (its sorting is the grid's business).
    void columnClicked(int column, Qt::KeyboardModifiers modifiers);
    void filterButtonClicked(int column);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    bool onSectionEdge(int x) const;

    GridPartHost &m_host;
    bool m_resizing = false;
    ColumnDragTracker m_drag;
    int m_dropMarker = -1;
};

} // namespace tarnwick
