/*
 * Shows a source model as a sortable, groupable and filterable tree. It is built from a tree view,
 * its header, a grouping panel, and a filter popup and column chooser that are created on first
 * use. Column state lives in m_columnSet. A GridIndex turns its group, sort and filter keys into
 * the displayed order and group tree, and GridTreeModel presents that index to the view. Each
 * change calls markDirty, which queues one rebuild on the event loop; readers call ensureFresh to
 * rebuild at once, and beginUpdate/endUpdate put both off until the outermost end. The parts
 * report column drags through PartHost, and the focused source row is carried across every
 * rebuild.
 */
#include "platform/grid/DataGrid.h"

#include "platform/core/ModelRoles.h"
#include "platform/grid/ColumnChooser.h"
#include "platform/grid/FilterPopup.h"
#include "platform/grid/GridHeader.h"
#include "platform/grid/GridIndex.h"
#include "platform/grid/GridTreeModel.h"
#include "platform/grid/GridTreeView.h"
#include "platform/grid/GroupPanel.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace tarnwick {

namespace {
// Width given to new header sections and to any column whose stored width is not positive.
constexpr int DefaultColumnWidth = 75;

// Screen coordinates, so the header, the panel and the separate chooser window can all be tested
// against the one global pointer position.
QRect globalRect(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}
} // namespace

// Lets the header, grouping panel and chooser read the column set and filter state and report
// drags, reaching only the grid members forwarded here.
class DataGrid::PartHost final : public GridPartHost
{
public:
    explicit PartHost(DataGrid &grid) : m_grid(grid) {}

    const GridColumnSet &columnSet() const override { return m_grid.m_columnSet; }
    bool isFilteringEnabled() const override { return m_grid.m_filteringEnabled; }
    bool isColumnFiltered(int column) const override { return m_grid.filterOf(column) != nullptr; }
    void startColumnDrag(ColumnDragSource source, int column, const QPoint &globalPos) override
    {
        m_grid.startColumnDrag(source, column, globalPos);
    }
    void moveColumnDrag(const QPoint &globalPos) override { m_grid.moveColumnDrag(globalPos); }
    void finishColumnDrag(const QPoint &globalPos) override { m_grid.finishColumnDrag(globalPos); }

private:
    DataGrid &m_grid;
};

DataGrid::DataGrid(QWidget *parent)
    : QWidget(parent), m_partHost(std::make_unique<PartHost>(*this)),
      m_index(std::make_unique<GridIndex>())
{
    // The tree model reads the index, which is therefore created in the initialiser list before
    // the model is.
    m_tree = new GridTreeModel(*m_index, this);
    m_view = new GridTreeView(m_tree, this);
    m_view->setObjectName(QStringLiteral("gridView"));
    m_header = new GridHeader(*m_partHost, this);
    m_header->setObjectName(QStringLiteral("gridHeader"));
    m_header->setDefaultSectionSize(DefaultColumnWidth);
    m_view->setHeader(m_header);
    m_groupPanel = new GroupPanel(*m_partHost, this);
    // Hidden until setGroupPanelVisible shows it.
    m_groupPanel->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_groupPanel);
    layout->addWidget(m_view, 1);
    setFocusProxy(m_view);

    // Expansion is stored in the index so that rebuild can expand the same groups again
    // afterwards.
    connect(m_view, &QTreeView::expanded, this,
            [this](const QModelIndex &i) { m_index->setExpanded(m_tree->groupOf(i), true); });
    connect(m_view, &QTreeView::collapsed, this,
            [this](const QModelIndex &i) { m_index->setExpanded(m_tree->groupOf(i), false); });
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        Q_EMIT contextMenuRequested(m_view->viewport()->mapToGlobal(pos));
    });
    // Hiding a section reports a size of 0; skipping that keeps the stored width for when the
    // column is shown again.
    connect(m_header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (size > 0 && m_columnSet.contains(logical))
            m_columnSet.setWidth(logical, size);
    });
    // A moved section can change which column is visually first, and that column carries the
    // tree's expand decoration.
    connect(m_header, &QHeaderView::sectionMoved, this, [this] { updateTreeColumn(); });
    connect(m_header, &GridHeader::columnClicked, this, &DataGrid::headerClicked);
    connect(m_header, &GridHeader::filterButtonClicked, this,
            [this](int column) { openFilterPopup(m_columnSet.at(column).name); });
    connect(m_groupPanel, &GroupPanel::levelClicked, this, &DataGrid::toggleGroupDirection);
    connect(m_view, &GridTreeView::sourceRowDoubleClicked, this, &DataGrid::rowDoubleClicked);
    connect(m_view, &GridTreeView::rowsAreaDoubleClicked, this, &DataGrid::doubleClicked);
    connect(m_view, &GridTreeView::currentRowChanged, this, &DataGrid::emitFocusIfChanged);
}

DataGrid::~DataGrid()
{
    // Everything that reads the index or the part host goes before them: the popup and the
    // chooser (top-level windows that may still be open), the tree view with its header, and
    // the grouping panel.
    if (m_dragColumn >= 0)
        qApp->removeEventFilter(this);
    delete m_filterPopup;
    m_filterPopup = nullptr;
    delete m_chooser;
    m_chooser = nullptr;
    delete m_view;
    m_view = nullptr;
    m_header = nullptr;
    delete m_groupPanel;
    m_groupPanel = nullptr;
}

bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    // Escape during a column drag drops nothing; the source widget's release then finds no drag.
    if (m_dragColumn >= 0 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        cancelColumnDrag();
        // Returning true consumes the key, so Escape does not also reach the focused widget, such
        // as the chooser, which closes on Escape.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QString DataGrid::viewName() const
{
    // Without a name of its own the grid is known by its object name.
    return m_viewName.isEmpty() ? objectName() : m_viewName;
}

void DataGrid::setViewName(const QString &name)
{
    m_viewName = name;
}

// ---- model and columns ----

void DataGrid::setModel(QAbstractItemModel *model)
{
    // Drops every connection from the old model to this grid, so the old model's signals no longer
    // reach it.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    m_index->setModel(model);
    m_tree->setSource(model);
    if (model) {
        // Records the focused source row before rows are inserted or removed. Only the first
        // change after a rebuild records it; later changes then shift the recorded number instead.
        auto trackFocus = [this] {
            // The tree still shows the index of before the change, so its current row is a
            // source row number of before the change too.
            if (!m_focusTracked) {
                m_pendingFocusRow = m_tree->sourceRowOf(m_view->currentIndex());
                m_focusTracked = true;
            }
        };
        // A reset may bring other columns, so the sources are resolved again and focus goes to the
        // first row.
        connect(model, &QAbstractItemModel::modelReset, this, [this] {
            resolveSourceColumns();
            m_index->invalidate();
            m_resetFocusToFirst = true;
            m_focusTracked = false;
            // New rows: the first focused row is news even when its number is the old one's.
            m_lastFocused = -2;
            markDirty();
        });
        // The index is redone with the rows it now reads; the focus is not tracked across this
        // change.
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] {
            m_index->invalidate();
            m_focusTracked = false;
            markDirty();
        });
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, trackFocus);
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, trackFocus);
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &parent, int first, int last) {
                    // Only top-level rows are table rows; changes under a parent are ignored.
                    if (parent.isValid())
                        return;
                    // Rows inserted at or before the focused row push it down. With focus on row
                    // 5, inserting rows 2 to 3 makes it row 7.
                    if (m_focusTracked && m_pendingFocusRow >= first)
                        m_pendingFocusRow += last - first + 1;
                    m_index->invalidate();
                    markDirty();
                });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &parent, int first, int last) {
                    if (parent.isValid())
                        return;
                    // With focus on row 6, removing rows 2 to 4 makes it row 3. With focus on row
                    // 3 the focused row itself is gone, and rebuild falls back to the first row.
                    if (m_focusTracked && m_pendingFocusRow > last)
                        m_pendingFocusRow -= last - first + 1;
                    else if (m_focusTracked && m_pendingFocusRow >= first)
                        m_pendingFocusRow = -1;
                    m_index->invalidate();
                    markDirty();
                });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &tl, const QModelIndex &br) {
                    // Cached values of each changed source column are always dropped. A full
                    // rebuild is needed only if some grid column on that source sorts, groups or
                    // filters, since positions may then change; otherwise a repaint is enough.
                    bool keyed = false;
                    for (int s = tl.column(); s <= br.column(); ++s) {
                        m_index->invalidateColumn(s);
                        for (int c = 0; c < m_columnSet.count(); ++c) {
                            const GridColumn &state = m_columnSet.at(c);
                            if (m_columnSet.sourceColumn(c) == s)
                                keyed = keyed || state.sort != SortDirection::None ||
                                        state.groupIndex >= 0 || isFiltered(state.name);
                        }
                    }
                    if (keyed) {
                        if (!m_focusTracked) {
                            m_pendingFocusRow = m_tree->sourceRowOf(m_view->currentIndex());
                            m_focusTracked = true;
                        }
                        markDirty();
                    } else {
                        m_view->viewport()->update();
                    }
                });
        connect(model, &QAbstractItemModel::columnsInserted, this, [this] {
            resolveSourceColumns();
            m_index->invalidate();
            markDirty();
        });
        connect(model, &QAbstractItemModel::columnsRemoved, this, [this] {
            resolveSourceColumns();
            m_index->invalidate();
            markDirty();
        });
        // A destroyed model is detached so that nothing is read from it afterwards.
        connect(model, &QObject::destroyed, this, [this] { setModel(nullptr); });
    }
    // Without declared columns the grid makes one column per source column. Each is named by
    // FieldNameRole, or by the display header when that role gives nothing.
    if (!m_columnsDeclared && model) {
        QList<GridColumn> cols;
        for (int s = 0; s < model->columnCount(); ++s) {
            QVariant f = model->headerData(s, Qt::Horizontal, FieldNameRole);
            if (!f.isValid())
                f = model->headerData(s, Qt::Horizontal, Qt::DisplayRole);
            GridColumn c;
            c.name = f.toString();
            c.fieldName = f.toString();
            cols.push_back(c);
        }
        m_columnSet.replace(cols);
        applyColumnsToView();
    }
    resolveSourceColumns();
    // A newly set model starts with the first row focused. ensureFresh builds at once unless an
    // update block is open.
    m_resetFocusToFirst = true;
    m_focusTracked = false;
    m_lastFocused = -2;
    markDirty();
    ensureFresh();
}

QAbstractItemModel *DataGrid::model() const
{
    return m_model.data();
}

void DataGrid::setColumns(const QList<GridColumn> &columns)
{
    // Filters name their columns by index in the old set, so they are dropped with it.
    m_columnSet.replace(columns);
    m_columnsDeclared = true;
    m_columnSet.adoptGrouping();
    m_filters.clear();
    resolveSourceColumns();
    applyColumnsToView();
    markDirty();
}

void DataGrid::resolveSourceColumns()
{
    // Keys are lowercased, so field names match their source columns regardless of case.
    m_fieldColumns.clear();
    if (m_model) {
        for (int s = 0; s < m_model->columnCount(); ++s) {
            QVariant f = m_model->headerData(s, Qt::Horizontal, FieldNameRole);
            if (!f.isValid())
                f = m_model->headerData(s, Qt::Horizontal, Qt::DisplayRole);
            m_fieldColumns.insert(f.toString().toLower(), s);
        }
    }
    m_columnSet.resolveSources(m_fieldColumns);
    // Same columns, new sources: no header reset, so positions and widths stay.
    if (int(m_tree->columnInfo().size()) == m_columnSet.count()) {
        for (int i = 0; i < m_columnSet.count(); ++i)
            m_tree->setSourceColumn(i, m_columnSet.sourceColumn(i));
    }
}

void DataGrid::applyColumnsToView()
{
    // Each column's source, caption and alignment go to the tree model.
    std::vector<GridTreeModel::ColumnInfo> info;
    for (int i = 0; i < m_columnSet.count(); ++i)
        info.push_back({m_columnSet.sourceColumn(i), shownCaption(i), m_columnSet.at(i).alignment});
    // The index is emptied between the rebuild brackets, so the view holds no rows while the
    // columns change. m_dirty then asks for a rebuild with the data.
    m_tree->beginRebuild();
    m_index->rebuild({}, {}, {});
    m_tree->endRebuild();
    m_tree->setColumns(info);
    for (int i = 0; i < m_columnSet.count(); ++i) {
        // Moves sections so that visual order follows column-set order, logical section i at
        // visual position i.
        const int from = m_header->visualIndex(i);
        if (from != i && from >= 0)
            m_header->moveSection(from, i);
        if (m_columnSet.at(i).width <= 0)
            m_columnSet.setWidth(i, DefaultColumnWidth);
        m_header->resizeSection(i, m_columnSet.at(i).width);
    }
    syncHeaderVisibility();
    m_dirty = true;
}

void DataGrid::syncHeaderVisibility()
{
    for (int i = 0; i < m_columnSet.count(); ++i) {
        const bool hidden = !m_columnSet.at(i).visible;
        // Only sections whose state differs are changed, which keeps header signals down.
        if (m_header->isSectionHidden(i) != hidden)
            m_header->setSectionHidden(i, hidden);
        // A section shown again comes back at its stored width rather than at the size hiding left
        // it.
        if (!hidden && m_header->sectionSize(i) != m_columnSet.at(i).width)
            m_header->resizeSection(i, m_columnSet.at(i).width);
    }
    updateTreeColumn();
    if (m_chooser)
        m_chooser->refresh();
}

// Gives the tree decoration to the first visible section in visual order. When every section is
// hidden the tree position is left as it was.
void DataGrid::updateTreeColumn()
{
    for (int v = 0; v < m_header->count(); ++v) {
        const int li = m_header->logicalIndex(v);
        if (!m_header->isSectionHidden(li)) {
            if (m_view->treePosition() != li)
                m_view->setTreePosition(li);
            return;
        }
    }
}

QString DataGrid::shownCaption(int column) const
{
    return m_columnSet.shownCaption(column);
}

int DataGrid::findColumn(const QString &name) const
{
    return m_columnSet.find(name);
}

int DataGrid::columnIndex(const QString &name) const
{
    return findColumn(name);
}

QList<GridColumn> DataGrid::columns() const
{
    return m_columnSet.states();
}

void DataGrid::setColumnCaption(const QString &name, const QString &caption)
{
    const int c = findColumn(name);
    if (c < 0)
        return;
    m_columnSet.setCaption(c, caption);
    m_tree->setCaption(c, shownCaption(c));
    m_groupPanel->update();
    if (m_chooser)
        m_chooser->refresh();
}

QString DataGrid::columnCaption(const QString &name) const
{
    const int c = findColumn(name);
    return c < 0 ? QString() : shownCaption(c);
}

void DataGrid::setVisibleInternal(int column, bool visible)
{
    // The header is synced only when the column set reports a change.
    if (m_columnSet.setVisible(column, visible))
        syncHeaderVisibility();
}

void DataGrid::setColumnVisible(const QString &name, bool visible)
{
    const int c = findColumn(name);
    if (c < 0)
        return;
    // For a grouped column only setVisibleBeforeGrouping is told. The header stays as it is and no
    // layoutChanged is emitted.
    if (m_columnSet.at(c).groupIndex >= 0) {
        m_columnSet.setVisibleBeforeGrouping(c, visible);
        return;
    }
    setVisibleInternal(c, visible);
    Q_EMIT layoutChanged();
}

bool DataGrid::isColumnVisible(const QString &name) const
{
    const int c = findColumn(name);
    return c >= 0 && m_columnSet.at(c).visible;
}

void DataGrid::setColumnWidth(const QString &name, int width)
{
    const int c = findColumn(name);
    if (c < 0 || width <= 0)
        return;
    m_columnSet.setWidth(c, width);
    // A hidden section keeps size 0; syncHeaderVisibility applies the new width when the column is
    // shown.
    if (!m_header->isSectionHidden(c))
        m_header->resizeSection(c, width);
}

int DataGrid::columnWidth(const QString &name) const
{
    const int c = findColumn(name);
    return c < 0 ? 0 : m_columnSet.at(c).width;
}

void DataGrid::moveColumn(const QString &name, int position)
{
    const int c = findColumn(name);
    if (c < 0)
        return;
    // Out-of-range positions go to the nearest end: with 5 sections, position 9 becomes 4.
    position = std::clamp(position, 0, m_header->count() - 1);
    const int from = m_header->visualIndex(c);
    if (from != position)
        m_header->moveSection(from, position);
    updateTreeColumn();
    Q_EMIT layoutChanged();
}

// Names follow the visual order of the header, hidden sections left out.
QStringList DataGrid::visibleColumns() const
{
    QStringList names;
    for (int v = 0; v < m_header->count(); ++v) {
        const int li = m_header->logicalIndex(v);
        if (!m_header->isSectionHidden(li))
            names << m_columnSet.at(li).name;
    }
    return names;
}

// ---- options ----

void DataGrid::setEditable(bool editable)
{
    m_editable = editable;
    m_tree->setEditable(editable);
    // The first click only focuses a cell; a click on the focused cell, a double click or
    // typing opens the editor.
    m_view->setEditTriggers(
        editable ? QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked |
                       QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                 : QAbstractItemView::NoEditTriggers);
}

void DataGrid::setRowSelect(bool rowSelect)
{
    m_view->setRowSelect(rowSelect);
}

bool DataGrid::rowSelect() const
{
    return m_view->rowSelect();
}

void DataGrid::setSortingEnabled(bool enabled)
{
    m_sortingEnabled = enabled;
}

void DataGrid::setFilteringEnabled(bool enabled)
{
    m_filteringEnabled = enabled;
    m_header->viewport()->update();
}

void DataGrid::setGroupingEnabled(bool enabled)
{
    m_groupingEnabled = enabled;
}

void DataGrid::setColumnHidingEnabled(bool enabled)
{
    m_hidingEnabled = enabled;
}

// ---- sorting, grouping, filtering ----

void DataGrid::headerClicked(int column, Qt::KeyboardModifiers modifiers)
{
    // Clicks on sections the column set does not know are ignored. The modifiers go to clickSort
    // as they are.
    if (!m_sortingEnabled || !m_columnSet.contains(column))
        return;
    m_columnSet.clickSort(column, modifiers);
    m_header->viewport()->update();
    markDirty();
    Q_EMIT layoutChanged();
}

void DataGrid::sortBy(const QString &name, SortDirection direction, bool add)
{
    const int c = findColumn(name);
    if (c < 0)
        return;
    m_columnSet.sortBy(c, direction, add);
    m_header->viewport()->update();
    markDirty();
    Q_EMIT layoutChanged();
}

void DataGrid::clearSorting()
{
    m_columnSet.clearSorting();
    m_header->viewport()->update();
    markDirty();
    Q_EMIT layoutChanged();
}

QStringList DataGrid::sortedColumns() const
{
    return m_columnSet.sortedNames();
}

void DataGrid::setGroupingInternal(std::vector<int> groups)
{
    // Grouping changes visibility in the header, hence the sync, the panel repaint and the
    // rebuild.
    m_columnSet.setGrouping(std::move(groups));
    syncHeaderVisibility();
    m_groupPanel->update();
    markDirty();
    Q_EMIT layoutChanged();
}

void DataGrid::toggleGroupDirection(int column)
{
    // Only the order of the rebuilt index changes; no layoutChanged is emitted.
    m_columnSet.toggleGroupDirection(column);
    markDirty();
}

void DataGrid::groupBy(const QString &name, int level)
{
    const int c = findColumn(name);
    if (c < 0)
        return;
    std::vector<int> groups = m_columnSet.groups();
    const auto at = std::find(groups.begin(), groups.end(), c);
    // Moving a column that is already grouped: after it is taken out, a later level shifts down by
    // one. With groups [A, B, C], grouping A at level 2 removes A and inserts at 1, giving [B, A,
    // C]: before C, as level 2 meant in the original list.
    if (at != groups.end()) {
        const int old = int(at - groups.begin());
        groups.erase(at);
        if (level > old)
            --level;
    }
    // A negative or too large level appends the column as the innermost group.
    if (level < 0 || level > int(groups.size()))
        level = int(groups.size());
    groups.insert(groups.begin() + level, c);
    setGroupingInternal(std::move(groups));
}

void DataGrid::ungroup(const QString &name)
{
    const int c = findColumn(name);
    // An unknown name gives -1, which no group holds, so nothing changes.
    std::vector<int> groups = m_columnSet.groups();
    const auto at = std::find(groups.begin(), groups.end(), c);
    if (at == groups.end())
        return;
    groups.erase(at);
    setGroupingInternal(std::move(groups));
}

void DataGrid::clearGrouping()
{
    setGroupingInternal({});
}

QStringList DataGrid::groupedColumns() const
{
    return m_columnSet.groupedNames();
}

void DataGrid::setFilter(const QString &name, const QVariantList &values, bool exclude)
{
    const int c = findColumn(name);
    if (c < 0)
        return;
    auto it = std::find_if(m_filters.begin(), m_filters.end(),
                           [c](const Filter &f) { return f.column == c; });
    // One filter per column: a second call replaces the values and the exclude flag.
    // filtersChanged is emitted even when they are the same.
    if (it == m_filters.end())
        it = m_filters.insert(m_filters.end(), Filter{c, {}, false});
    it->values = values;
    it->exclude = exclude;
    m_header->viewport()->update();
    markDirty();
    Q_EMIT filtersChanged();
}

void DataGrid::clearFilter(const QString &name)
{
    const int c = findColumn(name);
    const auto before = m_filters.size();
    m_filters.erase(std::remove_if(m_filters.begin(), m_filters.end(),
                                   [c](const Filter &f) { return f.column == c; }),
                    m_filters.end());
    // Signals and a rebuild only when a filter was actually removed.
    if (before != m_filters.size()) {
        m_header->viewport()->update();
        markDirty();
        Q_EMIT filtersChanged();
    }
}

void DataGrid::clearFilters()
{
    if (m_filters.empty())
        return;
    m_filters.clear();
    m_header->viewport()->update();
    markDirty();
    Q_EMIT filtersChanged();
}

QStringList DataGrid::filteredColumns() const
{
    QStringList names;
    for (const Filter &f : m_filters)
        names << m_columnSet.at(f.column).name;
    return names;
}

const DataGrid::Filter *DataGrid::filterOf(int column) const
{
    const auto it = std::find_if(m_filters.begin(), m_filters.end(),
                                 [column](const Filter &f) { return f.column == column; });
    // The pointer stays valid only until m_filters next changes.
    return it == m_filters.end() ? nullptr : &*it;
}

void DataGrid::applyFilterFromPopup(int column, const std::optional<QVariantList> &values,
                                    bool exclude)
{
    if (!m_columnSet.contains(column))
        return;
    const QString name = m_columnSet.at(column).name;
    // Keeps markDirty from hiding the popup whose own choice is being applied.
    m_inFilterApply = true;
    if (values)
        setFilter(name, *values, exclude);
    else
        clearFilter(name);
    m_inFilterApply = false;
}

bool DataGrid::isFiltered(const QString &name) const
{
    const int c = findColumn(name);
    return std::any_of(m_filters.begin(), m_filters.end(),
                       [c](const Filter &f) { return f.column == c; });
}

QVariantList DataGrid::distinctValues(const QString &name)
{
    const int c = findColumn(name);
    QVariantList out;
    if (c < 0)
        return out;
    // Values come from the index's cache for the column's source; this method does not bring the
    // index up to date first.
    const ColumnValues &v = m_index->values(m_columnSet.sourceColumn(c));
    for (int r = 0; r < v.distinctCount(); ++r)
        out << v.distinctValue(r);
    return out;
}

void DataGrid::openFilterPopup(const QString &name)
{
    const int c = findColumn(name);
    if (c < 0 || !m_filteringEnabled)
        return;
    // Pending changes are rebuilt first, so the values the popup lists come from the current
    // index.
    ensureFresh();
    if (!m_filterPopup) {
        m_filterPopup = new FilterPopup(this);
        connect(m_filterPopup, &FilterPopup::filterChosen, this,
                [this](int column, const QVariantList &values, bool exclude) {
                    applyFilterFromPopup(column, values, exclude);
                });
        connect(m_filterPopup, &FilterPopup::filterCleared, this,
                [this](int column) { applyFilterFromPopup(column, std::nullopt, false); });
    }
    FilterPopup::Request request;
    request.column = c;
    request.values = &m_index->values(m_columnSet.sourceColumn(c));
    // The formatter captures the tree model, not the grid, and shows values as the cells show
    // them.
    request.format = [tree = m_tree](const QVariant &v) { return tree->displayText(v); };
    if (const Filter *f = filterOf(c)) {
        request.filtered = true;
        request.filterValues = f->values;
        request.exclude = f->exclude;
    }
    request.all = m_filterAll;
    request.none = m_filterNone;
    request.blank = m_filterBlank;
    // The popup is at least as wide as the column and opens under the section's left edge, at the
    // bottom of the header.
    request.minimumWidth = m_header->sectionSize(c);
    const QPoint below = m_header->viewport()->mapToGlobal(
        QPoint(m_header->sectionViewportPosition(c), m_header->height()));
    m_filterPopup->openFor(std::move(request), below);
}

// ---- data ----

QVariant DataGrid::value(int sourceRow, const QString &columnName) const
{
    if (!m_model)
        return {};
    // Grid columns are looked up first, then raw source fields by lowercased name, so a field
    // without a grid column can still be read. EditRole gives the stored value rather than display
    // text.
    int source = -1;
    const int c = findColumn(columnName);
    if (c >= 0)
        source = m_columnSet.sourceColumn(c);
    else
        source = m_fieldColumns.value(columnName.toLower(), -1);
    if (source < 0 || sourceRow < 0 || sourceRow >= m_model->rowCount())
        return {};
    return m_model->data(m_model->index(sourceRow, source), Qt::EditRole);
}

int DataGrid::displayedRowCount() const
{
    ensureFresh();
    // The count is of data rows in the current index.
    return int(m_index->rows().size());
}

QList<int> DataGrid::displayedRows() const
{
    ensureFresh();
    return QList<int>(m_index->rows().begin(), m_index->rows().end());
}

void DataGrid::setContentStyleCallback(ContentStyleCallback callback)
{
    m_view->setRowBackground(std::move(callback));
}

void DataGrid::setEmptyText(const QString &text)
{
    m_view->setEmptyText(text);
}

QString DataGrid::emptyText() const
{
    return m_view->emptyText();
}

void DataGrid::setGroupPanelPrompt(const QString &text)
{
    m_groupPanel->setPrompt(text);
}

QString DataGrid::groupPanelPrompt() const
{
    return m_groupPanel->prompt();
}

void DataGrid::setColumnChooserTitle(const QString &text)
{
    m_chooserTitle = text;
    if (m_chooser)
        m_chooser->setWindowTitle(text);
}

void DataGrid::setFilterTexts(const QString &all, const QString &none, const QString &blank)
{
    m_filterAll = all;
    m_filterNone = none;
    m_filterBlank = blank;
}

void DataGrid::setGroupPanelVisible(bool visible)
{
    if (m_groupPanelVisible == visible)
        return;
    m_groupPanelVisible = visible;
    m_groupPanel->setVisible(visible);
    Q_EMIT groupPanelVisibleChanged(visible);
}

// ---- column chooser ----

bool DataGrid::showColumnChooser()
{
    // Before the grid was first shown there is no geometry to place the chooser against, and false
    // says nothing was opened.
    if (!m_hasBeenShown)
        return false;
    if (!m_chooser) {
        m_chooser = new ColumnChooser(*m_partHost, this);
        m_chooser->setWindowTitle(m_chooserTitle);
        const QRect g = globalRect(this);
        // Placed near the grid's top-right corner: 20 px in from the right edge and 40 px below
        // the top.
        m_chooser->move(g.right() - m_chooser->width() - 20, g.top() + 40);
    }
    m_chooser->refresh();
    m_chooser->show();
    m_chooser->raise();
    return true;
}

void DataGrid::hideColumnChooser()
{
    if (m_chooser)
        m_chooser->hide();
}

bool DataGrid::isColumnChooserVisible() const
{
    return m_chooser && m_chooser->isVisible();
}

void DataGrid::showEvent(QShowEvent *event)
{
    m_hasBeenShown = true;
    QWidget::showEvent(event);
}

// ---- index upkeep ----

void DataGrid::markDirty()
{
    m_dirty = true;
    // An open filter popup lists values that are now out of date, so it is hidden.
    if (m_filterPopup && m_filterPopup->isVisible() && !m_inFilterApply)
        m_filterPopup->hide();
    // Inside an update block nothing is queued; endUpdate rebuilds once at the end.
    if (m_updateLevel > 0)
        return;
    scheduleRebuild();
}

void DataGrid::scheduleRebuild()
{
    // One queued call serves a whole burst of changes. When it runs it does nothing if ensureFresh
    // already rebuilt or an update block has opened meanwhile.
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rebuildQueued = false;
            if (m_dirty && m_updateLevel == 0)
                rebuild();
        },
        Qt::QueuedConnection);
}

void DataGrid::ensureFresh() const
{
    // Readers are const, but must see a current index, so the rebuild goes through a cast.
    if (m_dirty && m_updateLevel == 0)
        const_cast<DataGrid *>(this)->rebuild();
}

void DataGrid::rebuild()
{
    // A rebuild started while one is running is ignored.
    if (m_inRebuild)
        return;
    m_inRebuild = true;

    // What to focus afterwards: the same data row or group, or the first row after a reset.
    int focusRow = -1;
    QVariantList focusGroup;
    // The row to keep focused: the row tracked across inserts and removals, or else the current
    // row read from a built, current index. The current group's value path is collected from the
    // innermost level outward and prepended, so it reads from the outermost level in.
    if (!m_resetFocusToFirst) {
        if (m_focusTracked) {
            focusRow = m_pendingFocusRow;
        } else if (m_index->isBuilt() && !m_index->isStale()) {
            const QModelIndex cur = m_view->currentIndex();
            focusRow = m_tree->sourceRowOf(cur);
            for (int g = m_tree->groupOf(cur); g >= 0; g = m_index->groups()[size_t(g)].parent)
                focusGroup.prepend(m_index->groupValue(g));
        }
    }

    std::vector<GridIndex::OrderKey> groupKeys, sortKeys;
    QStringList groupCaptions;
    for (int c : m_columnSet.groups()) {
        // Each group level orders by its column's own sort direction; the sorted columns then
        // order rows inside the groups.
        groupKeys.push_back(
            {m_columnSet.sourceColumn(c), m_columnSet.at(c).sort == SortDirection::Descending});
        groupCaptions << shownCaption(c);
    }
    for (int c : m_columnSet.sortedColumns())
        sortKeys.push_back(
            {m_columnSet.sourceColumn(c), m_columnSet.at(c).sort == SortDirection::Descending});
    std::vector<GridIndex::ColumnFilter> filters;
    for (const Filter &f : m_filters)
        filters.push_back({m_columnSet.sourceColumn(f.column), f.values, f.exclude});

    m_tree->setGroupCaptions(groupCaptions);
    m_tree->beginRebuild();
    // The tree model is told before and after the index changes, since it presents the index
    // directly.
    m_index->rebuild(groupKeys, sortKeys, filters);
    m_tree->endRebuild();
    m_dirty = false;
    // Root decoration is shown only when there are groups to expand.
    m_view->setRootIsDecorated(!m_columnSet.groups().empty());
    // Expanding right after the reset only records the groups; the view lays them out once.
    for (int g = 0; g < int(m_index->groups().size()); ++g) {
        if (m_index->groups()[size_t(g)].expanded)
            m_view->expand(m_tree->indexOfGroup(g));
    }

    QModelIndex target;
    if (focusRow >= 0)
        target = m_tree->indexOfPosition(m_index->positionOfSourceRow(focusRow));
    if (target.isValid()) {
        // A row inside a collapsed group: focus the outermost collapsed group instead.
        QModelIndex p = target.parent();
        // The walk goes up to the root, so the last collapsed ancestor found is the outermost one.
        for (; p.isValid(); p = p.parent()) {
            if (!m_view->isExpanded(p))
                target = p;
        }
    } else if (!focusGroup.isEmpty()) {
        // A group that no longer exists is tried again by its parent: the path [2024, "North"] is
        // shortened to [2024] until some group matches.
        while (!focusGroup.isEmpty() && !target.isValid()) {
            target = m_tree->indexOfGroup(m_index->findGroup(focusGroup));
            focusGroup.removeLast();
        }
    }
    if (!target.isValid())
        target = m_tree->index(0, 0);
    m_resetFocusToFirst = false;
    m_focusTracked = false;
    m_pendingFocusRow = -1;
    if (target.isValid())
        m_view->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    m_inRebuild = false;
    m_groupPanel->update();
    m_header->viewport()->update();
    // Focus is reported only now that the rebuild is over and the flags are cleared.
    emitFocusIfChanged();
}

void DataGrid::emitFocusIfChanged()
{
    // Inside a rebuild or while the index is out of date, the current index may not be the final
    // one, so nothing is reported.
    if (m_inRebuild || m_dirty)
        return;
    const int now = m_tree->sourceRowOf(m_view->currentIndex());
    if (now == m_lastFocused)
        return;
    m_lastFocused = now;
    Q_EMIT focusedRowChanged(now);
}

void DataGrid::beginUpdate()
{
    // Nested blocks count up; painting is switched off only by the outermost.
    if (m_updateLevel++ == 0)
        setUpdatesEnabled(false);
}

void DataGrid::endUpdate()
{
    // An endUpdate without a matching beginUpdate is ignored.
    if (m_updateLevel == 0)
        return;
    if (--m_updateLevel > 0)
        return;
    // The outermost end rebuilds first, then applies the last focus request made during the block,
    // then turns painting back on.
    if (m_dirty)
        rebuild();
    if (m_focusRequest >= 0) {
        const int row = m_focusRequest;
        m_focusRequest = -1;
        focusSourceRow(row);
    }
    setUpdatesEnabled(true);
}

bool DataGrid::focusSourceRow(int sourceRow)
{
    // Inside an update block the request is stored for endUpdate, and the answer is only a check
    // that the row is in range.
    if (m_updateLevel > 0) {
        m_focusRequest = sourceRow;
        return m_model && sourceRow >= 0 && sourceRow < m_model->rowCount();
    }
    ensureFresh();
    const QModelIndex target = m_tree->indexOfPosition(m_index->positionOfSourceRow(sourceRow));
    if (!target.isValid())
        return false;
    // Every group holding the row is expanded so the row can be seen and scrolled to.
    for (QModelIndex p = target.parent(); p.isValid(); p = p.parent())
        m_view->expand(p);
    m_view->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    m_view->scrollTo(target);
    emitFocusIfChanged();
    return true;
}

int DataGrid::focusedSourceRow() const
{
    ensureFresh();
    return m_tree->sourceRowOf(m_view->currentIndex());
}

void DataGrid::expandAll()
{
    ensureFresh();
    // The expansion is recorded in the index so that the next rebuild keeps it.
    m_index->setAllExpanded(true);
    m_view->expandAll();
}

void DataGrid::collapseAll()
{
    ensureFresh();
    m_index->setAllExpanded(false);
    m_view->collapseAll();
}

bool DataGrid::setGroupExpanded(const QVariantList &path, bool expanded)
{
    ensureFresh();
    // The path lists group values from the outermost level in; a path matching no group returns
    // false.
    const int g = m_index->findGroup(path);
    if (g < 0)
        return false;
    m_view->setExpanded(m_tree->indexOfGroup(g), expanded);
    m_index->setExpanded(g, expanded);
    return true;
}

bool DataGrid::isGroupExpanded(const QVariantList &path) const
{
    ensureFresh();
    const int g = m_index->findGroup(path);
    return g >= 0 && m_index->groups()[size_t(g)].expanded;
}

QTreeView *DataGrid::view() const
{
    return m_view;
}
QWidget *DataGrid::headerWidget() const
{
    return m_header;
}
QWidget *DataGrid::groupPanel() const
{
    return m_groupPanel;
}
QWidget *DataGrid::columnChooser() const
{
    return m_chooser;
}
QWidget *DataGrid::filterPopup() const
{
    return m_filterPopup;
}

// ---- dragging columns ----

void DataGrid::startColumnDrag(ColumnDragSource source, int column, const QPoint &globalPos)
{
    if (!m_columnSet.contains(column))
        return;
    // The filter is installed once per drag, so that Escape reaches eventFilter.
    if (m_dragColumn < 0)
        qApp->installEventFilter(this);
    m_dragColumn = column;
    m_dragSource = source;
    if (!m_dragLabel) {
        // A frameless tooltip window that follows the pointer 8 px below and right of it. It lets
        // mouse events through and does not take activation from the window under it.
        m_dragLabel = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
        m_dragLabel->setObjectName(QStringLiteral("columnDragImage"));
        m_dragLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_dragLabel->setAttribute(Qt::WA_ShowWithoutActivating);
        m_dragLabel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        m_dragLabel->setMargin(4);
        m_dragLabel->setAutoFillBackground(true);
    }
    m_dragLabel->setText(shownCaption(column));
    m_dragLabel->adjustSize();
    m_dragLabel->move(globalPos + QPoint(8, 8));
    m_dragLabel->show();
}

int DataGrid::headerDropPosition(const QPoint &globalPos) const
{
    // Returns the visual position of the first visible section whose middle lies right of the
    // pointer, or the section count when the pointer is past them all. With sections at 0–75 and
    // 75–150, x = 100 is left of the second middle (112), so the answer is 1.
    const int x = m_header->viewport()->mapFromGlobal(globalPos).x();
    for (int v = 0; v < m_header->count(); ++v) {
        const int li = m_header->logicalIndex(v);
        if (m_header->isSectionHidden(li))
            continue;
        if (x < m_header->sectionViewportPosition(li) + m_header->sectionSize(li) / 2)
            return v;
    }
    return m_header->count();
}

void DataGrid::moveColumnDrag(const QPoint &globalPos)
{
    if (m_dragColumn < 0)
        return;
    if (m_dragLabel)
        m_dragLabel->move(globalPos + QPoint(8, 8));
    // The panel takes precedence over the header. The header's area is widened by 8 px above and
    // below to make it an easier target.
    const bool overPanel = m_groupingEnabled && m_groupPanel->isVisible() &&
                           globalRect(m_groupPanel).contains(globalPos);
    const bool overHeader =
        !overPanel && globalRect(m_header).adjusted(0, -8, 0, 8).contains(globalPos);
    // Each part shows a marker only while the pointer is over it; -1 clears it.
    m_groupPanel->setDropMarker(
        overPanel ? m_groupPanel->insertLevelAt(m_groupPanel->mapFromGlobal(globalPos)) : -1);
    m_header->setDropMarker(overHeader ? headerDropPosition(globalPos) : -1);
}

void DataGrid::cancelColumnDrag()
{
    if (m_dragColumn >= 0)
        qApp->removeEventFilter(this);
    m_dragColumn = -1;
    if (m_dragLabel)
        m_dragLabel->hide();
    m_groupPanel->setDropMarker(-1);
    m_header->setDropMarker(-1);
}

void DataGrid::finishColumnDrag(const QPoint &globalPos)
{
    // Copied before cancelColumnDrag clears the drag state.
    const int c = m_dragColumn;
    const ColumnDragSource source = m_dragSource;
    cancelColumnDrag();
    if (c < 0)
        return;
    const QString name = m_columnSet.at(c).name;
    auto moveTo = [&](int insertBefore) {
        const int from = m_header->visualIndex(c);
        // insertBefore counts positions before the section is taken out, so a later target shifts
        // down by one: from 1, inserting before 4 moves the section to 3.
        int to = insertBefore > from ? insertBefore - 1 : insertBefore;
        to = std::clamp(to, 0, m_header->count() - 1);
        if (to != from)
            m_header->moveSection(from, to);
    };

    if (m_groupingEnabled && m_groupPanel->isVisible() &&
        globalRect(m_groupPanel).contains(globalPos)) {
        groupBy(name, m_groupPanel->insertLevelAt(m_groupPanel->mapFromGlobal(globalPos)));
    } else if (isColumnChooserVisible() && globalRect(m_chooser).contains(globalPos)) {
        // Dropping into the chooser hides a header column, and ungroups and hides a grouped one. A
        // column dragged from the chooser itself stays as it was.
        if (source == ColumnDragSource::GroupPanel) {
            ungroup(name);
            setVisibleInternal(c, false);
        } else if (source == ColumnDragSource::Header) {
            setVisibleInternal(c, false);
        }
    } else if (globalRect(m_header).adjusted(0, -8, 0, 8).contains(globalPos)) {
        const int insertBefore = headerDropPosition(globalPos);
        if (source == ColumnDragSource::GroupPanel)
            ungroup(name);
        // A drop on the header shows the column and places it at the marked position, ungrouping
        // it first if it came from the panel.
        setVisibleInternal(c, true);
        moveTo(insertBefore);
        updateTreeColumn();
    } else if (source == ColumnDragSource::Header && m_hidingEnabled) {
        setVisibleInternal(c, false);
    } else if (source == ColumnDragSource::GroupPanel) {
        ungroup(name);
    }
    // Emitted after every finished drag, even when the drop changed nothing.
    Q_EMIT layoutChanged();
}

} // namespace tarnwick
