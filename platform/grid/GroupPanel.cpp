/*
 * Draws the grouping levels of the host's column set as header-style boxes from left to right,
 * each with its caption and a sort arrow, or the prompt text when nothing is grouped. boxRect
 * recomputes every box from the current groups and font on each call, so hit tests, drop positions
 * and painting always agree with the column set as it is now. Mouse presses, moves and releases go
 * to a ColumnDragTracker. A left release that was not a drag and landed on a box emits
 * levelClicked with that level's column index. The drop marker is set from outside and painted as
 * a highlight bar between boxes.
 */
#include "platform/grid/GroupPanel.h"

#include "platform/grid/GridColumnSet.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>

namespace tarnwick {

namespace {
// Margin is both the left inset of the first box and of the prompt; Spacing is the gap between
// neighbouring boxes.
constexpr int Margin = 8;
constexpr int Spacing = 10;
constexpr int BoxPadding = 28; // room for the caption's margins and the sort arrow
} // namespace

GroupPanel::GroupPanel(GridPartHost &host, QWidget *parent)
    : QWidget(parent), m_host(host), m_drag(host, ColumnDragSource::GroupPanel)
{
    setObjectName(QStringLiteral("groupPanel"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Mid);
}

void GroupPanel::setPrompt(const QString &text)
{
    m_prompt = text;
    update();
}

QSize GroupPanel::sizeHint() const
{
    // A box is the font height plus 10, so this leaves Margin above and below it; with a 16-pixel
    // font the hint is 16 + 16 + 10 = 42 pixels high.
    return QSize(200, fontMetrics().height() + 2 * Margin + 10);
}

QRect GroupPanel::boxRect(int level) const
{
    const GridColumnSet &columns = m_host.columnSet();
    const std::vector<int> &groups = columns.groups();
    // An out-of-range level gives an empty rectangle, which contains no point.
    if (level < 0 || level >= int(groups.size()))
        return {};
    // Widths are summed from level 0 on every call. With Margin 8, padding 28 and captions 40 and
    // 60 wide, level 0 is at x 8 and 68 wide, and level 1 at x 86 and 88 wide; both are centred
    // vertically.
    const int h = fontMetrics().height() + 10;
    int x = Margin;
    for (int l = 0; l <= level; ++l) {
        const int w =
            fontMetrics().horizontalAdvance(columns.shownCaption(groups[size_t(l)])) + BoxPadding;
        if (l == level)
            return QRect(x, (height() - h) / 2, w, h);
        x += w + Spacing;
    }
    return {};
}

int GroupPanel::levelAt(const QPoint &pos) const
{
    const int n = int(m_host.columnSet().groups().size());
    for (int l = 0; l < n; ++l) {
        if (boxRect(l).contains(pos))
            return l;
    }
    return -1;
}

// A point left of a box's centre inserts before that box. With box centres at 42 and 130, an x of
// 100 gives 1, and any x past the last centre gives n, which appends.
int GroupPanel::insertLevelAt(const QPoint &pos) const
{
    const int n = int(m_host.columnSet().groups().size());
    for (int l = 0; l < n; ++l) {
        if (pos.x() < boxRect(l).center().x())
            return l;
    }
    return n;
}

void GroupPanel::setDropMarker(int level)
{
    // Repaints only when the marker actually moves.
    if (m_dropMarker == level)
        return;
    m_dropMarker = level;
    update();
}

void GroupPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const GridColumnSet &columns = m_host.columnSet();
    const std::vector<int> &groups = columns.groups();
    const int levels = int(groups.size());
    if (groups.empty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect().adjusted(Margin, 0, -Margin, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   m_prompt);
    }
    for (int l = 0; l < levels; ++l) {
        const int c = groups[size_t(l)];
        QStyleOptionHeader opt;
        opt.initFrom(this);
        opt.rect = boxRect(l);
        opt.orientation = Qt::Horizontal;
        opt.position = QStyleOptionHeader::OnlyOneSection;
        opt.state |= QStyle::State_Raised;
        style()->drawControl(QStyle::CE_HeaderSection, &opt, &p, this);
        p.setPen(palette().color(QPalette::ButtonText));
        // The caption stops 18 pixels short of the right edge so it does not run under the arrow,
        // which is 12 wide and starts 16 in from the right.
        p.drawText(opt.rect.adjusted(6, 0, -18, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   columns.shownCaption(c));
        QStyleOptionHeader arrow = opt;
        arrow.rect = QRect(opt.rect.right() - 16, opt.rect.top(), 12, opt.rect.height());
        // Any direction other than descending shows the up arrow.
        arrow.sortIndicator = columns.at(c).sort == SortDirection::Descending
                                  ? QStyleOptionHeader::SortDown
                                  : QStyleOptionHeader::SortUp;
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, &p, this);
        if (l + 1 < levels) {
            // A small connector shows the nesting of the levels.
            const QRect r = opt.rect;
            p.setPen(palette().color(QPalette::Dark));
            // The connector runs from this box's right edge across the Spacing gap to the next
            // box, 3 pixels above the bottom.
            p.drawLine(r.right(), r.bottom() - 3, r.right() + Spacing, r.bottom() - 3);
        }
    }
    if (m_dropMarker >= 0) {
        // With no groups the bar sits at Margin - Spacing/2, that is 3. Otherwise it sits half a
        // gap before the marked level's box, or half a gap after the last box when the marker is
        // past the end. It is 3 pixels wide and centred on x.
        int x = Margin - Spacing / 2;
        if (m_dropMarker < levels)
            x = boxRect(m_dropMarker).left() - Spacing / 2;
        else if (levels > 0)
            x = boxRect(levels - 1).right() + Spacing / 2;
        p.fillRect(QRect(x - 1, Margin / 2, 3, height() - Margin), palette().highlight());
    }
}

void GroupPanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press outside every box passes level -1 to the tracker.
    m_drag.press(levelAt(event->position().toPoint()), event->position().toPoint());
}

void GroupPanel::mouseMoveEvent(QMouseEvent *event)
{
    // The tracker gets a way to turn a level into its column index, with -1 past the last level.
    m_drag.move(event, [this](int level) {
        const std::vector<int> &groups = m_host.columnSet().groups();
        return level < int(groups.size()) ? groups[size_t(level)] : -1;
    });
}

void GroupPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        // Any other button ends the tracked press as a press on nothing, so the next move cannot
        // turn it into a drag.
        m_drag.press(-1, {});
        return;
    }
    const ColumnDragTracker::Release released = m_drag.release(event);
    // No click when nothing was pressed, or when the press became a drag, which the tracker
    // handles.
    if (released.item < 0 || released.dragged)
        return;
    const std::vector<int> &groups = m_host.columnSet().groups();
    // The pressed level may no longer exist if the grouping changed between press and release.
    if (released.item >= int(groups.size()))
        return;
    Q_EMIT levelClicked(groups[size_t(released.item)]);
    update();
}

} // namespace tarnwick
