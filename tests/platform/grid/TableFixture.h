/*
 * Keeps a fixed list of field names and rows of QVariants, indexed by row and then column. Every
 * change is wrapped in the model's begin and end notifications, so attached views and testers see
 * consistent signals. The header gives each field name for both FieldNameRole and DisplayRole.
 * setData accepts only EditRole writes and counts them for tests to read through edits().
 */
#pragma once

#include "platform/core/ModelRoles.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariantList>

// A small editable table model for the grid's tests: named fields, rows of native values,
// resets, appends at the end and removals at the front as the program's datasets do them.
class TableFixture : public QAbstractTableModel
{
public:
    explicit TableFixture(QStringList fields, QList<QVariantList> rows = {})
        : m_fields(std::move(fields)), m_rows(std::move(rows))
    {}

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_fields.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        // QList::value gives an invalid QVariant when the row is shorter than the field list.
        return m_rows[index.row()].value(index.column());
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override
    {
        if (!index.isValid() || role != Qt::EditRole)
            return false;
        m_rows[index.row()][index.column()] = value;
        // Only accepted EditRole writes are counted; a refused write leaves the count unchanged.
        ++m_edits;
        Q_EMIT dataChanged(index, index);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        // A section past the last field gives an empty QVariant through value().
        if (o == Qt::Horizontal && (role == tarnwick::FieldNameRole || role == Qt::DisplayRole))
            return m_fields.value(section);
        return {};
    }

    void reset(QList<QVariantList> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    void append(const QVariantList &row)
    {
        // The new row's index is the old row count, so first and last are both that index.
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size()));
        m_rows << row;
        endInsertRows();
    }
    void removeFirst(int count)
    {
        // count must be between 1 and rowCount, because the last removed row is count - 1.
        beginRemoveRows({}, 0, count - 1);
        m_rows.remove(0, count);
        endRemoveRows();
    }
    int edits() const { return m_edits; }

private:
    QStringList m_fields;
    QList<QVariantList> m_rows;
    int m_edits = 0;
};
