/*
 * Presents a GridIndex's grouping of a source model as a tree for a view. Top-level rows are
 * groups or, with no grouping levels, data positions, and a group's children are subgroups or a
 * run of positions starting at its first. An index's internal id is 0 at the top level and
 * otherwise its parent group's number plus one, so nodeOf turns any index back into a group or a
 * position without stored pointers. Positions map to source rows through GridIndex::rows(), and
 * the column list maps view columns to source columns, so data, cell, setData and flags all reach
 * the source through sourceIndex.
 */
#include "platform/grid/GridTreeModel.h"

#include "platform/grid/GridFormats.h"

#include "platform/grid/GridIndex.h"

#include <QDateTime>
#include <QLocale>

namespace tarnwick {

namespace {

// Numeric values are right-aligned by cell and data when their column sets no horizontal
// alignment; bools, strings and dates are not numbers here.
bool isNumber(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

} // namespace

GridTreeModel::GridTreeModel(GridIndex &index, QObject *parent)
    : QAbstractItemModel(parent), m_index(index)
{}

void GridTreeModel::setSource(QAbstractItemModel *source)
{
    // A reset is needed because every row count and index is derived from the source; views drop
    // all indexes they hold.
    beginResetModel();
    m_source = source;
    endResetModel();
}

void GridTreeModel::setColumns(const std::vector<ColumnInfo> &columns)
{
    // Resets because the column count and the view-to-source column mapping both change.
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void GridTreeModel::setCaption(int column, const QString &caption)
{
    // An out-of-range column is ignored, and only a valid caption change is signalled to the
    // header.
    if (column < 0 || size_t(column) >= m_columns.size())
        return;
    m_columns[size_t(column)].caption = caption;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void GridTreeModel::setSourceColumn(int column, int sourceColumn)
{
    // Signals nothing; later reads through sourceIndex use the new mapping.
    if (column >= 0 && size_t(column) < m_columns.size())
        m_columns[size_t(column)].sourceColumn = sourceColumn;
}

void GridTreeModel::setAlignment(int column, Qt::Alignment alignment)
{
    if (column < 0 || size_t(column) >= m_columns.size())
        return;
    m_columns[size_t(column)].alignment = alignment;
}

void GridTreeModel::setBooleanTexts(const QString &yes, const QString &no)
{
    // Used by displayText for bool values, including bool group values in groupText.
    m_yes = yes;
    m_no = no;
}

GridTreeModel::Node GridTreeModel::nodeOf(const QModelIndex &index) const
{
    Node n;
    // An invalid index returns the default Node. Any other index must have been made by this model
    // against the current GridIndex, since rows are not checked against the vectors here.
    if (!index.isValid())
        return n;
    const quintptr pid = index.internalId();
    // Example: with grouping, top-level row 2 is topGroups()[2]; without it, top-level row 2 is
    // position 2.
    if (pid == 0) {
        if (m_index.groupLevels() > 0)
            n.group = m_index.topGroups()[size_t(index.row())];
        else
            n.position = index.row();
        return n;
    }
    // Example: under group 5 (id 6) with no subgroups and first 40, row 3 is position 43.
    const GridIndex::Group &parent = m_index.groups()[size_t(pid - 1)];
    if (!parent.children.empty())
        n.group = parent.children[size_t(index.row())];
    else
        n.position = parent.first + index.row();
    return n;
}

bool GridTreeModel::isGroup(const QModelIndex &index) const
{
    return nodeOf(index).group >= 0;
}

int GridTreeModel::groupOf(const QModelIndex &index) const
{
    return nodeOf(index).group;
}

int GridTreeModel::sourceRowOf(const QModelIndex &index) const
{
    const Node n = nodeOf(index);
    // Gives -1 for group rows, invalid indexes and positions outside rows().
    if (n.position < 0 || size_t(n.position) >= m_index.rows().size())
        return -1;
    return m_index.rows()[size_t(n.position)];
}

QModelIndex GridTreeModel::indexOfGroup(int group, int column) const
{
    if (group < 0 || size_t(group) >= m_index.groups().size())
        return {};
    const GridIndex::Group &g = m_index.groups()[size_t(group)];
    // A top-level group has parent -1, so its id is 0, the same id index() gives top-level rows.
    return createIndex(g.rowInParent, column, quintptr(g.parent + 1));
}

QModelIndex GridTreeModel::indexOfPosition(int position, int column) const
{
    if (position < 0 || size_t(position) >= m_index.rows().size())
        return {};
    if (m_index.groupLevels() == 0)
        return createIndex(position, column, quintptr(0));
    // A position under grouping lies in a leaf group; its row is the offset from that group's
    // first, so with first 40, position 43 becomes row 3 under id leaf + 1.
    const int leaf = m_index.leafGroupAt(position);
    if (leaf < 0)
        return {};
    return createIndex(position - m_index.groups()[size_t(leaf)].first, column, quintptr(leaf + 1));
}

QString GridTreeModel::displayText(const QVariant &value) const
{
    // Invalid and null values show nothing; dates and times follow the current locale, and byte
    // arrays show no text.
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return QLocale().toString(value.toDateTime(), gridDateTimeFormat(QLocale()));
    case QMetaType::QDate:
        return QLocale().toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::QTime:
        return QLocale().toString(value.toTime(), QLocale::ShortFormat);
    case QMetaType::Double:
    case QMetaType::Float:
        // Up to 15 significant digits, e.g. 2.5 gives "2.5" and 1e20 gives "1e+20".
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? m_yes : m_no;
    case QMetaType::QByteArray:
        return {};
    default:
        return value.toString();
    }
}

QString GridTreeModel::groupText(int group) const
{
    if (group < 0 || size_t(group) >= m_index.groups().size())
        return {};
    const GridIndex::Group &g = m_index.groups()[size_t(group)];
    // Example: caption "Door", value "North" and count 12 give "Door: North (12)"; a level past
    // the caption list leaves the caption empty, so the text starts with ": ".
    const QString caption = g.level < m_groupCaptions.size() ? m_groupCaptions[g.level] : QString();
    return caption + QStringLiteral(": ") + displayText(m_index.groupValue(group)) +
           QStringLiteral(" (") + QString::number(g.count) + QLatin1Char(')');
}

QModelIndex GridTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // The bounds come from rowCount and columnCount, so a parent that is a data row or not in
    // column 0 has no valid children.
    if (row < 0 || column < 0 || column >= columnCount(parent) || row >= rowCount(parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, quintptr(0));
    const int g = groupOf(parent);
    if (g < 0)
        return {};
    return createIndex(row, column, quintptr(g + 1));
}

QModelIndex GridTreeModel::parent(const QModelIndex &child) const
{
    // Top-level rows carry id 0 and have no parent.
    if (!child.isValid() || child.internalId() == 0)
        return {};
    return indexOfGroup(int(child.internalId() - 1));
}

int GridTreeModel::rowCount(const QModelIndex &parent) const
{
    // Without a source the model is empty whatever the GridIndex holds.
    if (!m_source)
        return 0;
    if (!parent.isValid())
        return m_index.groupLevels() > 0 ? int(m_index.topGroups().size())
                                         : int(m_index.rows().size());
    // Only column 0 carries children, so a tree view expands a row through its first column.
    if (parent.column() != 0)
        return 0;
    const int g = groupOf(parent);
    if (g < 0)
        return 0;
    const GridIndex::Group &grp = m_index.groups()[size_t(g)];
    // A leaf group counts its data rows; any other group counts its subgroups.
    return grp.children.empty() ? grp.count : int(grp.children.size());
}

int GridTreeModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(m_columns.size());
}

bool GridTreeModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return rowCount() > 0;
    return rowCount(parent) > 0;
}

QModelIndex GridTreeModel::sourceIndex(const QModelIndex &index) const
{
    // Invalid for group rows, columns outside the list and columns mapped to a negative source
    // column.
    if (!m_source || index.column() < 0 || size_t(index.column()) >= m_columns.size())
        return {};
    const int row = sourceRowOf(index);
    const int column = m_columns[size_t(index.column())].sourceColumn;
    if (row < 0 || column < 0)
        return {};
    return m_source->index(row, column);
}

GridTreeModel::Cell GridTreeModel::cell(const QModelIndex &index) const
{
    // One source read gives the delegate text, check state and alignment together; an unresolved
    // cell returns the default Cell.
    Cell c;
    const QModelIndex src = sourceIndex(index);
    if (!src.isValid())
        return c;
    const QVariant v = m_source->data(src, Qt::EditRole);
    Qt::Alignment h = m_columns[size_t(index.column())].alignment & Qt::AlignHorizontal_Mask;
    // Only the horizontal part is kept, e.g. an int in a column with no alignment gets AlignRight.
    c.alignment = h ? h : (isNumber(v) ? Qt::AlignRight : Qt::AlignLeft);
    // A bool shows as a check state and no text.
    if (v.metaType().id() == QMetaType::Bool)
        c.check = v.toBool() ? Qt::Checked : Qt::Unchecked;
    else
        c.text = displayText(v);
    return c;
}

QVariant GridTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_source)
        return {};
    const Node n = nodeOf(index);
    if (n.group >= 0) {
        // Group rows give text only in column 0 and empty data elsewhere.
        if (index.column() == 0 && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
            return groupText(n.group);
        return {};
    }
    // Other roles return before the source is read.
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::TextAlignmentRole:
    case Qt::CheckStateRole:
        break;
    default:
        return {};
    }
    const QModelIndex src = sourceIndex(index);
    if (!src.isValid())
        return {};
    const QVariant v = m_source->data(src, Qt::EditRole);
    const bool isBool = v.metaType().id() == QMetaType::Bool;
    switch (role) {
    case Qt::DisplayRole:
        // A bool has no display text, so only its check state shows.
        return isBool ? QVariant() : QVariant(displayText(v));
    case Qt::EditRole:
        return v;
    case Qt::CheckStateRole:
        if (isBool)
            return v.toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole: {
        Qt::Alignment h = m_columns[size_t(index.column())].alignment & Qt::AlignHorizontal_Mask;
        if (!h)
            h = isNumber(v) ? Qt::AlignRight : Qt::AlignLeft;
        // Vertical centring is added to the horizontal part for every data cell.
        return QVariant::fromValue(Qt::Alignment(h | Qt::AlignVCenter));
    }
    }
    return {};
}

bool GridTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Nothing is written when the model is not editable or for group rows.
    if (!m_editable || !index.isValid() || isGroup(index))
        return false;
    const QModelIndex src = sourceIndex(index);
    if (!src.isValid())
        return false;
    if (role == Qt::CheckStateRole)
        return m_source->setData(src, value.toInt() == Qt::Checked, Qt::EditRole);
    if (role != Qt::EditRole)
        return false;
    return m_source->setData(src, value, Qt::EditRole);
}

Qt::ItemFlags GridTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Group rows can have children and are never editable or checkable.
    if (isGroup(index))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (m_editable) {
        f |= Qt::ItemIsEditable;
        const QModelIndex src = sourceIndex(index);
        // Checkable only when editable and the current source value is a bool.
        if (src.isValid() && m_source->data(src, Qt::EditRole).metaType().id() == QMetaType::Bool)
            f |= Qt::ItemIsUserCheckable;
    }
    return f;
}

QVariant GridTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || size_t(section) >= m_columns.size())
        return {};
    // Captions are always left-aligned, whatever the column's cell alignment.
    if (role == Qt::DisplayRole)
        return m_columns[size_t(section)].caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

} // namespace tarnwick
