/*
 * Paints and handles input for the grid's tree of GridTreeModel rows. The view installs
 * GridDelegate for data cells, which reads each cell once through GridTreeModel::cell and draws it
 * from cached QStaticText layouts, while drawRow paints the optional per-row background first and
 * hands group rows to drawGroupRow, which paints the whole row itself. The selection highlight in
 * the delegate, drawBranches and drawGroupRow appears only while the view has focus, so focus
 * changes repaint the viewport. Double clicks open or close group rows and otherwise report the
 * source row.
 */
#include "platform/grid/GridTreeView.h"

#include "platform/grid/GridTreeModel.h"

#include <QHash>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace tarnwick {

namespace {

// Paints a data cell directly: a grid of 100,000 rows repaints a screenful on every scroll
// step, and the style's general item painting (text layout with wrapping, icons, per-role
// queries) costs several times more than this. Whole-row focus shows no cell focus frame, and
// the focused row is drawn as any other row while the grid does not have the input focus, so
// its content colour stays visible. Editors still come from QStyledItemDelegate.
class GridDelegate : public QStyledItemDelegate
{
public:
    // Parented to the view, so it is deleted with it.
    GridDelegate(GridTreeView *view, GridTreeModel *model)
        : QStyledItemDelegate(view), m_view(view), m_model(model)
    {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // Without input focus a selected row is painted as an unselected one, so its row
        // background stays visible.
        const bool selected = (option.state & QStyle::State_Selected) && m_view->hasFocus();
        const QPalette &pal = option.palette;
        if (selected)
            painter->fillRect(option.rect, pal.brush(QPalette::Active, QPalette::Highlight));
        // Cell content keeps 3 pixels clear on the left and right.
        QRect r = option.rect.adjusted(Margin, 0, -Margin, 0);
        const GridTreeModel::Cell cell = m_model->cell(index);
        if (cell.check >= 0) {
            QStyleOptionViewItem box = option;
            // A 13-pixel box centred vertically, e.g. top + 5 in a 24-pixel row; the text then
            // starts 17 pixels in, leaving a 4-pixel gap.
            box.rect = QRect(r.left(), r.top() + (r.height() - 13) / 2, 13, 13);
            box.state = QStyle::State_Enabled |
                        (cell.check == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
            m_view->style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter,
                                           m_view);
            r.setLeft(r.left() + 17);
        }
        if (!cell.text.isEmpty() && r.width() > 0) {
            painter->setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
            painter->setFont(option.font);
            // The returned reference lives in the cache and is valid only until the next insert or
            // clear, which is why st is reassigned instead of kept across calls.
            const QStaticText *st = &laidOut(cell.text, option.font);
            // Only a text wider than the cell is elided.
            if (st->size().width() > r.width())
                st = &elided(cell.text, r.width(), option);
            const QSizeF size = st->size();
            qreal x = r.left();
            // Example: r from 3 to 96 and a text 40 wide, right-aligned, starts at 97 - 40 = 57.
            if (cell.alignment & Qt::AlignRight)
                x = r.right() + 1 - size.width();
            else if (cell.alignment & Qt::AlignHCenter)
                x = r.left() + (r.width() - size.width()) / 2;
            painter->drawStaticText(QPointF(x, r.top() + (r.height() - size.height()) / 2), *st);
        }
        // The focus frame appears only in cell-selection mode and with input focus.
        if ((option.state & QStyle::State_HasFocus) && !m_view->rowSelect() && m_view->hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.backgroundColor = pal.color(selected ? QPalette::Highlight : QPalette::Base);
            m_view->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, m_view);
        }
    }

private:
    // Texts laid out once: a screen of a report shows the same names, doors and activities over
    // and over, and shaping a text costs more than drawing its glyphs. Bounded; a change of
    // font starts again.
    const QStaticText &laidOut(const QString &text, const QFont &font) const
    {
        // Both caches are dropped on a font change because elided texts depend on the font metrics
        // too.
        if (font != m_font) {
            m_cache.clear();
            m_elidedCache.clear();
            m_font = font;
        }
        auto it = m_cache.find(text);
        if (it == m_cache.end()) {
            // At 4096 entries the cache is emptied and refilled from what is painted next.
            if (m_cache.size() >= CacheSize)
                m_cache.clear();
            QStaticText st(text);
            st.setTextFormat(Qt::PlainText);
            st.prepare(QTransform(), font);
            it = m_cache.insert(text, st);
        }
        return it.value();
    }

    // A text cut to a width, as a narrow column shows it on every repaint.
    const QStaticText &elided(const QString &text, int width,
                              const QStyleOptionViewItem &option) const
    {
        if (m_elidedCache.size() >= CacheSize)
            m_elidedCache.clear();
        // The width and a NUL form the key, e.g. "80", NUL, "Main entrance"; the NUL keeps width
        // "1" with text "23" apart from width "12" with text "3".
        const QString key = QString::number(width) + QChar(0) + text;
        auto it = m_elidedCache.find(key);
        if (it == m_elidedCache.end())
            it = m_elidedCache.insert(key,
                                      option.fontMetrics.elidedText(text, Qt::ElideRight, width));
        // The elided text is laid out and cached under its own text in the layout cache.
        return laidOut(it.value(), option.font);
    }

    static constexpr int Margin = 3;
    static constexpr qsizetype CacheSize = 4096;
    mutable QHash<QString, QString> m_elidedCache;
    mutable QHash<QString, QStaticText> m_cache;
    mutable QFont m_font;
    GridTreeView *m_view;
    GridTreeModel *m_model;
};

} // namespace

GridTreeView::GridTreeView(GridTreeModel *model, QWidget *parent)
    : QTreeView(parent), m_model(model)
{
    // Uniform heights let QTreeView compute row positions without asking about each row.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setRootIsDecorated(false);
    // This indentation also sets the width of the group indicator and the text offset in
    // drawGroupRow.
    setIndentation(18);
    setExpandsOnDoubleClick(true);
    setItemsExpandable(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setItemDelegate(new GridDelegate(this, model));
    // No click or key opens an editor on its own.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setModel(model);
}

void GridTreeView::setRowBackground(RowBackground background)
{
    // Repaints so the new colours show at once.
    m_rowBackground = std::move(background);
    viewport()->update();
}

void GridTreeView::setEmptyText(const QString &text)
{
    m_emptyText = text;
    viewport()->update();
}

void GridTreeView::setRowSelect(bool rowSelect)
{
    m_rowSelect = rowSelect;
    // The delegate reads rowSelect to decide whether to draw a cell focus frame.
    setSelectionBehavior(rowSelect ? QAbstractItemView::SelectRows
                                   : QAbstractItemView::SelectItems);
    setAllColumnsShowFocus(rowSelect);
}

void GridTreeView::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                           const QModelIndex &index) const
{
    // Counted per paint; paintEvent resets it before painting.
    ++m_paintedRows;
    // Group rows skip the base drawRow, so neither cells nor drawBranches are drawn for them.
    if (m_model->isGroup(index)) {
        drawGroupRow(painter, option, index);
        return;
    }
    if (m_rowBackground) {
        std::optional<QColor> colour;
        try {
            // The callback gets the source row, or -1 when the index does not resolve to one.
            colour = m_rowBackground(m_model->sourceRowOf(index));
        } catch (...) {
            // A colour that cannot be decided leaves the default look.
            colour.reset();
        }
        if (colour && colour->isValid())
            painter->fillRect(option.rect, *colour);
    }
    QTreeView::drawRow(painter, option, index);
}

void GridTreeView::drawGroupRow(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    const QRect row = option.rect;
    painter->save();
    // Row and parent are compared but not column, so a current cell in any column marks the whole
    // group row.
    const bool current = index.row() == currentIndex().row() &&
                         index.parent() == currentIndex().parent() && currentIndex().isValid();
    const bool focused = current && hasFocus();
    // An unfocused current group row looks like any other group row.
    painter->fillRect(row, focused ? palette().highlight() : palette().alternateBase());
    painter->setPen(palette().mid().color());
    painter->drawLine(row.bottomLeft(), row.bottomRight());

    int level = 0;
    // Depth from the root: a top-level group is level 0.
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++level;
    // The indicator goes in the tree column, or the first visual column when there is none.
    const int treeColumn = treePosition() >= 0 ? treePosition() : header()->logicalIndex(0);
    const int x0 = header()->sectionViewportPosition(treeColumn);
    const int indent = indentation();
    QStyleOption branch;
    branch.initFrom(this);
    // Example: indentation 18 at level 1 puts an 18-wide indicator at x0 + 18.
    branch.rect = QRect(x0 + level * indent, row.top(), indent, row.height());
    branch.state = QStyle::State_Item | QStyle::State_Children;
    if (isExpanded(index))
        branch.state |= QStyle::State_Open;
    style()->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, painter, this);

    // The text starts 2 pixels after the indicator, at x0 + 38 for level 1.
    QRect text(x0 + (level + 1) * indent + 2, row.top(), row.right() - x0, row.height());
    painter->setPen(focused ? palette().highlightedText().color() : palette().text().color());
    QFont f = font();
    f.setBold(true);
    painter->setFont(f);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                      m_model->data(index.siblingAtColumn(0)).toString());
    painter->restore();
}

// Data rows have no tree lines and group rows paint their own indicator, so the indentation of
// a data row only shows the selection.
void GridTreeView::drawBranches(QPainter *painter, const QRect &rect,
                                const QModelIndex &index) const
{
    // Only data rows get here; the fill matches the delegate's highlight under the same focus
    // rule.
    if (hasFocus() && selectionModel()->isSelected(index))
        painter->fillRect(rect, palette().brush(QPalette::Active, QPalette::Highlight));
}

void GridTreeView::paintEvent(QPaintEvent *event)
{
    m_paintedRows = 0;
    QTreeView::paintEvent(event);
    // Drawn after the base paint so it lies on top; rowCount counts top-level rows and is 0
    // without a source.
    if (m_model->rowCount() == 0 && !m_emptyText.isEmpty()) {
        QPainter p(viewport());
        p.setPen(palette().placeholderText().color());
        p.drawText(viewport()->rect().adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                   m_emptyText);
    }
}

void GridTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && m_model->isGroup(index) && event->button() == Qt::LeftButton) {
        // Anywhere on a group row, not only on its first column, opens or closes it.
        const QModelIndex group = index.siblingAtColumn(0);
        // Returning here keeps the base handler from acting on the same double click.
        setExpanded(group, !isExpanded(group));
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // A click on empty space emits only rowsAreaDoubleClicked.
    if (index.isValid())
        Q_EMIT sourceRowDoubleClicked(m_model->sourceRowOf(index));
    Q_EMIT rowsAreaDoubleClicked();
}

void GridTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    // Emitted after the base class has moved the current index.
    Q_EMIT currentRowChanged();
}

void GridTreeView::focusInEvent(QFocusEvent *event)
{
    QTreeView::focusInEvent(event);
    // Highlights depend on hasFocus, so the viewport must be repainted when focus arrives or
    // leaves.
    viewport()->update();
}

void GridTreeView::focusOutEvent(QFocusEvent *event)
{
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

} // namespace tarnwick
