/*
 * Keeps records as one flat, row-major list of QVariant cells, fieldCount() cells per record,
 * behind the table model that Dataset provides. Each of appendRecord, appendValues and setValue
 * first requires an open dataset and passes values through fitToField. Row insertions and removals
 * are wrapped in the model's begin and end calls so views stay in step.
 */
#include "platform/dataset/MemDataset.h"

#include "platform/core/Error.h"

#include <QDateTime>

namespace tarnwick {

MemDataset::MemDataset(const QList<FieldDef> &fields, QObject *parent) : Dataset(parent)
{
    setFields(fields);
}

void MemDataset::open()
{
    if (isOpen())
        return;
    beginRefill();
    endRefill(true);
}

int MemDataset::storedRows() const
{
    // With no fields there is no row width, so the count is 0 rather than a division by zero.
    return fieldCount() == 0 ? 0 : int(m_cells.size() / fieldCount());
}

QVariant MemDataset::storedValue(int row, int field) const
{
    // In a 4-field table, the cell of record 2, field 1 is 2*4+1 = 9; the qsizetype cast keeps the
    // product from overflowing int.
    return m_cells[qsizetype(row) * fieldCount() + field];
}

void MemDataset::dropRecords(bool releaseMemory)
{
    m_cells.clear();
    if (releaseMemory)
        m_cells.squeeze();
}

qint64 MemDataset::storedBytes() const
{
    // Counts reserved slots as well as used ones, but not the data that a text or blob value keeps
    // elsewhere on the heap.
    return qint64(m_cells.capacity()) * qint64(sizeof(QVariant));
}

void MemDataset::close()
{
    closeRecords();
}

QVariant MemDataset::fitted(int field, const QVariant &value) const
{
    return fitToField(fields()[field], value);
}

int MemDataset::appendRecord(const QVariantHash &values)
{
    checkOpen();
    const int n = fieldCount();
    // Starts as n null cells, so fields absent from the hash stay null; keys that differ only in
    // case land on the same field, and the one iterated last wins.
    QList<QVariant> record(n);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int f = fieldIndex(it.key());
        if (f < 0)
            throw Error(fieldNotFoundMessage(it.key()));
        record[f] = fitted(f, it.value());
    }
    // Only a complete record enters the list.
    const int row = rows();
    beginInsertRows({}, row, row);
    m_cells.append(record);
    endInsertRows();
    return row;
}

int MemDataset::appendValues(const QList<QVariant> &values)
{
    checkOpen();
    const int n = fieldCount();
    if (values.size() > n)
        throw Error(
            QStringLiteral("A record of %1 values for %2 fields").arg(values.size()).arg(n));
    const int row = rows();
    beginInsertRows({}, row, row);
    // With 3 fields and one value, the record is that value followed by two nulls.
    for (int f = 0; f < n; ++f)
        m_cells.append(f < values.size() ? fitted(f, values[f]) : QVariant());
    endInsertRows();
    return row;
}

void MemDataset::setValue(int row, const QString &field, const QVariant &value)
{
    checkOpen();
    const int f = fieldIndex(field);
    if (f < 0)
        throw Error(fieldNotFoundMessage(field));
    if (row < 0 || row >= rows())
        throw Error(QStringLiteral("Record %1 does not exist").arg(row));
    m_cells[qsizetype(row) * fieldCount() + f] = fitted(f, value);
    const QModelIndex i = index(row, f);
    Q_EMIT dataChanged(i, i);
}

void MemDataset::removeFirst(int count)
{
    checkOpen();
    count = std::min(count, rows());
    if (count <= 0)
        return;
    const int oldCurrent = currentRow();
    beginRemoveRows({}, 0, count - 1);
    m_cells.remove(0, qsizetype(count) * fieldCount());
    endRemoveRows();
    if (oldCurrent >= 0) {
        // Current 5 with count 3 makes record 2 current; current 1 with count 3 falls below zero
        // and becomes 0, the new first record.
        const int moved = oldCurrent - count;
        setCurrentSilently(-2); // force the notification: the record under the cursor changed
        setCurrentRow(moved < 0 ? 0 : moved);
    }
}

} // namespace tarnwick
