/*
 * Draws and drives a grid's horizontal header from the host's GridColumnSet instead of from
 * QHeaderView's own sorting and clicking. Each section is painted as a background, then a label
 * shortened to leave room for the filter triangle, then an arrow for the column's sort direction,
 * then the triangle, which is coloured when the column is filtered. A press near a section edge
 * goes to QHeaderView so it can resize, and a press on the triangle emits filterButtonClicked.
 * Other presses go to the ColumnDragTracker, and a release that never dragged emits columnClicked.
 */
#include "platform/grid/GridHeader.h"

#include "platform/grid/GridColumnSet.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>

namespace tarnwick {

namespace {
// Widths in pixels: the filter triangle's area, and how close to a section border a press counts
// as a resize grab.
constexpr int FilterButtonWidth = 14;
constexpr int EdgeMargin = 4;
} // namespace

GridHeader::GridHeader(GridPartHost &host, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent), m_host(host), m_drag(host, ColumnDragSource::Header)
{
    // Moving and clicking are off in the base class because this class turns presses into drags
    // and clicks itself. The arrows come from paintSection rather than from the base class's
    // single sort indicator.
    setSectionsMovable(false);
    setSectionsClickable(false);
    setHighlightSections(false);
    setStretchLastSection(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSortIndicatorShown(false);
    setMouseTracking(true);
}

QRect GridHeader::filterButtonRect(int logicalIndex) const
{
    if (!m_host.isFilteringEnabled() || logicalIndex < 0 || isSectionHidden(logicalIndex))
        return {};
    const int left = sectionViewportPosition(logicalIndex);
    const int width = sectionSize(logicalIndex);
    // A section narrower than two buttons (28 pixels) gets no button. For a section at x 100 with
    // width 80, the button spans x 164 to 177, 2 pixels in from the right border.
    if (width < 2 * FilterButtonWidth)
        return {};
    return QRect(left + width - FilterButtonWidth - 2, 0, FilterButtonWidth, height());
}

void GridHeader::setDropMarker(int visualPosition)
{
    // Repaints only when the marker actually moves.
    if (m_dropMarker == visualPosition)
        return;
    m_dropMarker = visualPosition;
    viewport()->update();
}

void GridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    QStyleOptionHeader opt;
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    // QHeaderView adds this in its own paintSection; without it the style lays the label and
    // the sort arrow out vertically.
    opt.state |= QStyle::State_Horizontal;
    // The indicator is set from each column's own sort, so several sorted columns can all show
    // arrows.
    opt.sortIndicator = QStyleOptionHeader::None;
    const int c = logicalIndex;
    const GridColumnSet &columns = m_host.columnSet();
    if (columns.contains(c)) {
        const SortDirection s = columns.at(c).sort;
        if (s == SortDirection::Ascending)
            opt.sortIndicator = QStyleOptionHeader::SortUp;
        else if (s == SortDirection::Descending)
            opt.sortIndicator = QStyleOptionHeader::SortDown;
    }
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);

    const QRect button(filterButtonRect(logicalIndex).left(), rect.top(), FilterButtonWidth,
                       rect.height());
    const bool hasButton = !filterButtonRect(logicalIndex).isNull();
    QStyleOptionHeader label = opt;
    // Shortening the label's rect before asking the style for the label and arrow rects keeps both
    // clear of the filter triangle.
    if (hasButton)
        label.rect.setRight(button.left() - 1);
    QStyleOptionHeader sub = label;
    sub.rect = style()->subElementRect(QStyle::SE_HeaderLabel, &label, this);
    style()->drawControl(QStyle::CE_HeaderLabel, &sub, painter, this);
    if (opt.sortIndicator != QStyleOptionHeader::None) {
        QStyleOptionHeader arrow = label;
        arrow.rect = style()->subElementRect(QStyle::SE_HeaderArrow, &label, this);
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
    }
    if (hasButton) {
        const bool filtered = m_host.isColumnFiltered(c);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QPointF mid = QRectF(button).center();
        QPolygonF tri;
        tri << QPointF(mid.x() - 4, mid.y() - 2) << QPointF(mid.x() + 4, mid.y() - 2)
            << QPointF(mid.x(), mid.y() + 3);
        // A filtered column shows the triangle in the highlight colour, and an unfiltered one in
        // the text colour at reduced opacity.
        QColor colour = filtered ? palette().highlight().color() : palette().text().color();
        if (!filtered)
            colour.setAlpha(110);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        painter->drawPolygon(tri);
        painter->restore();
    }
}

void GridHeader::paintEvent(QPaintEvent *event)
{
    QHeaderView::paintEvent(event);
    if (m_dropMarker < 0)
        return;
    int x = 0;
    int last = -1;
    // Looks for the left edge of the first visible section at or after the marker's visual
    // position, and sets last to -2 when one is found. Past every section, the marker goes on the
    // right edge of the last visible section instead.
    for (int v = 0; v < count(); ++v) {
        const int li = logicalIndex(v);
        if (isSectionHidden(li))
            continue;
        if (v >= m_dropMarker) {
            x = sectionViewportPosition(li);
            last = -2;
            break;
        }
        last = li;
    }
    if (last >= 0)
        x = sectionViewportPosition(last) + sectionSize(last);
    QPainter p(viewport());
    p.fillRect(QRect(x - 1, 0, 3, height()), palette().highlight());
}

bool GridHeader::onSectionEdge(int x) const
{
    const int li = logicalIndexAt(x);
    if (li < 0) {
        // Past the last section: its right edge is still a handle.
        for (int v = count() - 1; v >= 0; --v) {
            const int l = logicalIndex(v);
            if (!isSectionHidden(l))
                return std::abs(sectionViewportPosition(l) + sectionSize(l) - x) <= EdgeMargin;
        }
        return false;
    }
    const int left = sectionViewportPosition(li);
    const int right = left + sectionSize(li);
    if (right - x <= EdgeMargin)
        return true;
    // A press near a left edge counts only if a visible section lies before it, since that border
    // is the right edge of the section the base class would resize.
    if (x - left <= EdgeMargin) {
        for (int v = visualIndex(li) - 1; v >= 0; --v) {
            if (!isSectionHidden(logicalIndex(v)))
                return true;
        }
    }
    return false;
}

void GridHeader::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QHeaderView::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (onSectionEdge(pos.x())) {
        m_resizing = true;
        QHeaderView::mousePressEvent(event);
        return;
    }
    const int li = logicalIndexAt(pos.x());
    if (li < 0)
        return;
    // The filter button takes the press before any drag can start.
    if (filterButtonRect(li).contains(pos)) {
        Q_EMIT filterButtonClicked(li);
        return;
    }
    m_drag.press(li, pos);
}

void GridHeader::mouseMoveEvent(QMouseEvent *event)
{
    if (m_resizing || !m_drag.isPressed()) {
        QHeaderView::mouseMoveEvent(event);
        return;
    }
    // The identity mapping makes the logical index itself the dragged item.
    m_drag.move(event, [](int section) { return section; });
}

void GridHeader::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_resizing) {
        m_resizing = false;
        QHeaderView::mouseReleaseEvent(event);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        // A release of any other button drops a pending press.
        m_drag.press(-1, {});
        return;
    }
    const ColumnDragTracker::Release released = m_drag.release(event);
    // Only a press that never turned into a drag counts as a click.
    if (released.item >= 0 && !released.dragged)
        Q_EMIT columnClicked(released.item, event->modifiers());
}

void GridHeader::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Double-clicks away from a section edge are swallowed.
    if (onSectionEdge(event->position().toPoint().x()))
        QHeaderView::mouseDoubleClickEvent(event);
}

} // namespace tarnwick
