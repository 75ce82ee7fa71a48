// Layout entries of a DataGrid in the settings store.
//
// Under key\<view>:          ShowFooter, ShowGroupingPanel, ShowGroupFooters, ShowNewItemRow
// Under key\<view>\<column>: Alignment (0 by type, 1 left, 2 right, 3 centre), Index (display
//                            position among all columns), Visible, SortOrder (0 none,
//                            1 ascending, 2 descending), SortIndex, WasVisibleBeforeGrouping,
//                            GroupIndex, Width. Numbers are DWORDs; -1 is 0xffffffff.
// Filters are not kept: they belong to the session.
#include "platform/grid/DataGrid.h"

#include "platform/grid/GridHeader.h"
#include "platform/grid/GridTreeModel.h"
#include "platform/grid/GroupPanel.h"
#include "platform/store/RegistryStore.h"

#include <algorithm>

namespace tarnwick {

namespace {

// Casts through qint32 so that negative values keep their bit pattern: -1 is stored as 0xffffffff.
// A bool is stored as 0 or 1.
RegValue number(int v)
{
    return RegValue::number(quint32(qint32(v)));
}

// Accepts a DWORD, read back as signed so 0xffffffff gives -1, or a string holding an integer
// (whitespace trimmed). A missing entry or any other value gives nullopt, and callers then keep
// the current setting.
std::optional<int> readNumber(const RegistryStore &store, const QString &key, const QString &name)
{
    const std::optional<RegValue> v = store.value(key, name);
    if (!v)
        return std::nullopt;
    if (v->isDWord())
        return int(qint32(v->dword));
    if (v->isString()) {
        bool ok = false;
        const int n = v->text.trimmed().toInt(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

int alignmentCode(Qt::Alignment a)
{
    // Only the horizontal bits are compared, so a combined or justified alignment is saved as 0.
    switch (int(a & Qt::AlignHorizontal_Mask)) {
    case Qt::AlignLeft:
        return 1;
    case Qt::AlignRight:
        return 2;
    case Qt::AlignHCenter:
        return 3;
    default:
        return 0;
    }
}

Qt::Alignment alignmentOf(int code)
{
    switch (code) {
    case 1:
        return Qt::AlignLeft;
    case 2:
        return Qt::AlignRight;
    case 3:
        return Qt::AlignHCenter;
    default:
        return {};
    }
}

// Entries are nested with a backslash separator: key\view, and below that key\view\column.
QString viewKey(const QString &key, const QString &view)
{
    return key + QLatin1Char('\\') + view;
}

} // namespace

void DataGrid::saveLayout(RegistryStore &store, const QString &key) const
{
    // Each column's Index is its visual position in the header, which covers hidden sections too.
    const QString vk = viewKey(key, viewName());
    store.createKey(vk);
    store.setValue(vk, QStringLiteral("ShowFooter"), number(m_footer));
    store.setValue(vk, QStringLiteral("ShowGroupingPanel"), number(m_groupPanelVisible));
    store.setValue(vk, QStringLiteral("ShowGroupFooters"), number(m_groupFooters));
    store.setValue(vk, QStringLiteral("ShowNewItemRow"), number(m_newItemRow));
    for (int i = 0; i < m_columnSet.count(); ++i) {
        const GridColumn &s = m_columnSet.at(i);
        const QString ck = vk + QLatin1Char('\\') + s.name;
        store.setValue(ck, QStringLiteral("Alignment"), number(alignmentCode(s.alignment)));
        store.setValue(ck, QStringLiteral("Index"), number(m_header->visualIndex(i)));
        store.setValue(ck, QStringLiteral("Visible"), number(s.visible));
        store.setValue(ck, QStringLiteral("SortOrder"), number(int(s.sort)));
        store.setValue(ck, QStringLiteral("SortIndex"), number(s.sortIndex));
        store.setValue(ck, QStringLiteral("WasVisibleBeforeGrouping"),
                       number(s.visibleBeforeGrouping));
        store.setValue(ck, QStringLiteral("GroupIndex"), number(s.groupIndex));
        store.setValue(ck, QStringLiteral("Width"), number(s.width));
    }
}

void DataGrid::restoreLayout(const RegistryStore &store, const QString &key)
{
    const QString vk = viewKey(key, viewName());
    if (!store.hasKey(vk))
        return; // first start: the designed layout stays

    if (auto v = readNumber(store, vk, QStringLiteral("ShowFooter")))
        m_footer = *v != 0;
    if (auto v = readNumber(store, vk, QStringLiteral("ShowGroupFooters")))
        m_groupFooters = *v != 0;
    if (auto v = readNumber(store, vk, QStringLiteral("ShowNewItemRow")))
        m_newItemRow = *v != 0;
    // Kept until the columns have been restored, then applied through setGroupPanelVisible().
    std::optional<bool> panel;
    if (auto v = readNumber(store, vk, QStringLiteral("ShowGroupingPanel")))
        panel = *v != 0;

    const int n = m_columnSet.count();
    // Display positions: stored ones for the columns the store names, the present (designed)
    // ones for the rest. Columns the store names but the view lacks are passed over.
    std::vector<std::pair<int, int>> position(
        static_cast<size_t>(n)); // (position, named first) per column
    for (int i = 0; i < n; ++i)
        position[size_t(i)] = {m_header->visualIndex(i), 1};
    // Subkeys are matched to columns by findColumn(), and names the view does not have are
    // skipped.
    for (const QString &sub : store.subKeys(vk)) {
        const int c = findColumn(sub);
        if (c < 0)
            continue;
        const QString ck = vk + QLatin1Char('\\') + sub;
        // Starts from the column's present state, so any entry that is missing or unreadable
        // leaves that field unchanged.
        GridColumn s = m_columnSet.at(c);
        if (auto v = readNumber(store, ck, QStringLiteral("Alignment")))
            s.alignment = alignmentOf(*v);
        if (auto v = readNumber(store, ck, QStringLiteral("Index")))
            position[size_t(c)] = {*v, 0};
        if (auto v = readNumber(store, ck, QStringLiteral("Visible")))
            s.visible = *v != 0;
        if (auto v = readNumber(store, ck, QStringLiteral("SortOrder")))
            s.sort = (*v == 1) ? SortDirection::Ascending
                               : (*v == 2 ? SortDirection::Descending : SortDirection::None);
        if (auto v = readNumber(store, ck, QStringLiteral("SortIndex")))
            s.sortIndex = *v;
        if (auto v = readNumber(store, ck, QStringLiteral("WasVisibleBeforeGrouping")))
            s.visibleBeforeGrouping = *v != 0;
        // Any negative group index is normalised to -1.
        if (auto v = readNumber(store, ck, QStringLiteral("GroupIndex")))
            s.groupIndex = *v < 0 ? -1 : *v;
        // Only a positive stored width replaces the current one.
        if (auto v = readNumber(store, ck, QStringLiteral("Width")); v && *v > 0)
            s.width = *v;
        m_columnSet.restore(c, s);
    }

    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    // Sorts by (position, tie flag); a stable sort keeps declaration order when both members are
    // equal.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return position[size_t(a)] < position[size_t(b)]; });
    // Fills the positions from the left. Every earlier column is already placed to the left of
    // target, so the next column always comes from target or further right, and each move leaves
    // the placed columns where they are.
    for (int target = 0; target < n; ++target) {
        const int from = m_header->visualIndex(order[size_t(target)]);
        if (from != target)
            m_header->moveSection(from, target);
    }

    // Called only after every stored column has been restored.
    m_columnSet.adoptGrouping();
    for (int i = 0; i < n; ++i)
        m_tree->setAlignment(i, m_columnSet.at(i).alignment);
    syncHeaderVisibility();
    if (panel)
        setGroupPanelVisible(*panel);
    m_groupPanel->update();
    m_header->viewport()->update();
    // Marks the index stale so the next rebuild applies the restored sorting and grouping, then
    // reports the change.
    markDirty();
    Q_EMIT layoutChanged();
}

} // namespace tarnwick
