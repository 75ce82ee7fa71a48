/*
 * A table model over records reached through rows(), storedValue() and dropRecords(), adding
 * lookup of fields by name, an open or closed state and a current row. A fill runs beginRefill()
 * and then endRefill(), which must pair because they begin and end one model reset; endRefill()
 * decides whether the dataset is open, emits opened() or closed() and then afterScroll().
 * setFields() changes the columns and always leaves the dataset closed with no current row.
 */
#include "platform/dataset/Dataset.h"

#include "platform/catalogue/Translation.h"
#include "platform/core/Error.h"

#include <QDateTime>

namespace tarnwick {

QString closedDatasetMessage()
{
    // The operator sees this text (double-clicking the report before its first run), so it
    // speaks the interface's language.
    return Tr::tr("Operacija nije moguća nad zatvorenim skupom podataka");
}

QString fieldNotFoundMessage(const QString &field)
{
    return QStringLiteral("Field '%1' not found").arg(field);
}

Dataset::Dataset(QObject *parent) : QAbstractTableModel(parent) {}

int Dataset::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        // Names match without regard to case, so "Door" finds "door"; the first match wins, and an
        // unknown name gives -1, which value() reads as null.
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void Dataset::checkOpen() const
{
    if (!m_open)
        throw Error(closedDatasetMessage());
}

int Dataset::recordCount() const
{
    checkOpen();
    return rows();
}

void Dataset::setCurrentRow(int row)
{
    if (!m_open || row < 0 || row >= rows())
        row = (m_open && rows() > 0) ? std::clamp(row, 0, rows() - 1) : -1;
    // afterScroll() is emitted only when the current row really changes.
    if (row == m_current)
        return;
    m_current = row;
    Q_EMIT afterScroll();
}

QVariant Dataset::value(int row, int field) const
{
    if (row < 0 || row >= rows() || field < 0 || field >= m_fields.size())
        return {};
    return storedValue(row, field);
}

QVariant Dataset::value(int row, const QString &field) const
{
    return value(row, fieldIndex(field));
}

QVariant Dataset::currentValue(const QString &field) const
{
    return value(m_current, field);
}

int Dataset::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows();
}

int Dataset::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant Dataset::data(const QModelIndex &index, int role) const
{
    // Only the display and edit roles carry values; every other role reads empty.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return value(index.row(), index.column());
}

QVariant Dataset::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_fields.size())
        return {};
    // The field name answers both roles, so a grid asking either one finds the dataset field.
    if (role == FieldNameRole || role == Qt::DisplayRole)
        return m_fields[section].name;
    return {};
}

void Dataset::setFields(const QList<FieldDef> &fields)
{
    beginResetModel();
    m_fields = fields;
    dropRecords(true);
    m_open = false;
    m_current = -1;
    endResetModel();
}

void Dataset::beginRefill()
{
    beginResetModel();
    dropRecords(false);
    m_current = -1;
}

void Dataset::endRefill(bool ok)
{
    m_open = ok;
    if (!ok)
        dropRecords(true);
    // A successful fill with records starts on its first row; a failed or empty one has no current
    // row.
    m_current = ok && rows() > 0 ? 0 : -1;
    endResetModel();
    if (ok)
        Q_EMIT opened();
    else
        Q_EMIT closed();
    Q_EMIT afterScroll();
}

void Dataset::closeRecords()
{
    // Closing a dataset that is already closed and empty resets nothing and emits no signal.
    if (!m_open && rows() == 0)
        return;
    beginResetModel();
    dropRecords(true);
    m_open = false;
    m_current = -1;
    endResetModel();
    Q_EMIT closed();
    Q_EMIT afterScroll();
}

QVariant fitToField(const FieldDef &def, const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (def.type) {
    case FieldType::Text: {
        QString s = value.toString();
        // Texts are cut to the field's size in UTF-16 units: with size 3, "Ulaz" becomes "Ula".
        if (def.size > 0 && s.size() > def.size)
            s.truncate(def.size);
        return s;
    }
    case FieldType::Integer:
        return value.toInt();
    case FieldType::Boolean:
        return value.toBool();
    case FieldType::Float:
        return value.toDouble();
    case FieldType::DateTime:
        return value.toDateTime();
    case FieldType::Blob:
        return value.toByteArray();
    }
    // Reached only for a type outside the enumerators, whose value is returned as given.
    return value;
}

} // namespace tarnwick
