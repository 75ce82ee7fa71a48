/*
 * Holds a table's rows in memory as lists of QVariant and writes edits back through Qt SQL
 * statements that a callback supplies at each open: a select to fill the rows, and insert, update
 * and delete statements bound by field name. The current record moves through Browse, Edit and
 * Insert states; the first change in Browse copies the record into m_original, which update binds
 * as :old values and cancel restores. A pending edit is posted before appending or moving to
 * another row, and views editing through setData get failures as the editFailed signal instead of
 * an exception.
 */
#include "platform/dataset/TableDataset.h"

#include "platform/core/Error.h"
#include "platform/dataset/QueryDataset.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace tarnwick {

namespace {
QString sqlMessage(const QSqlError &error)
{
    const QString db = error.databaseText().trimmed();
    return db.isEmpty() ? error.text().trimmed() : db;
}
} // namespace

TableDataset::TableDataset(const QList<FieldDef> &fields, QObject *parent) : Dataset(parent)
{
    setFields(fields);
}

QSqlDatabase TableDataset::database() const
{
    // The connection is asked anew on each call; with no callback, the invalid database gives the
    // closed-connection error.
    QSqlDatabase db = m_connection ? m_connection() : QSqlDatabase();
    if (!db.isValid() || !db.isOpen())
        throw databaseClosedError();
    return db;
}

void TableDataset::open()
{
    if (isOpen())
        return;
    QSqlDatabase db = database();
    m_sql = m_statements ? m_statements() : Statements();
    // The whole result is read into a local list first, so a failing select leaves the dataset
    // closed and its model untouched.
    QList<QList<QVariant>> records;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(m_sql.select))
            throw Error(sqlMessage(q.lastError()));
        QList<int> columns;
        // A field the select does not return gets -1 and stays null in every record rather than
        // failing the open.
        for (const FieldDef &f : fields())
            columns << q.record().indexOf(f.name);
        while (q.next()) {
            QList<QVariant> record(fieldCount());
            for (int i = 0; i < fieldCount(); ++i) {
                if (columns[i] >= 0)
                    record[i] = fitted(i, q.value(columns[i]));
            }
            records << record;
        }
        // next() returning false may also mean a failure, hence the error check after the loop.
        if (q.lastError().isValid())
            throw Error(sqlMessage(q.lastError()));
    }
    beginRefill();
    m_records = std::move(records);
    m_state = State::Browse;
    endRefill(true);
}

void TableDataset::close()
{
    m_state = State::Browse;
    // A pending edit is dropped, not posted.
    m_original.clear();
    closeRecords();
}

void TableDataset::dropRecords(bool releaseMemory)
{
    m_records.clear();
    if (releaseMemory)
        m_records.squeeze();
}

qint64 TableDataset::storedBytes() const
{
    return qint64(m_records.size()) * fieldCount() * qint64(sizeof(QVariant));
}

QVariant TableDataset::fitted(int field, const QVariant &value) const
{
    return fitToField(fields()[field], value);
}

void TableDataset::checkBrowseOrPost()
{
    checkOpen();
    // If the pending edit fails to post, the exception stops the caller's action too.
    if (m_state != State::Browse)
        post();
}

void TableDataset::append()
{
    checkBrowseOrPost();
    const int row = int(m_records.size());
    beginInsertRows({}, row, row);
    m_records << QList<QVariant>(fieldCount());
    endInsertRows();
    m_state = State::Insert;
    setCurrentRow(row);
    // Runs in Insert state, so values it sets through setFieldValue take no m_original copy.
    if (m_newRecord)
        m_newRecord(*this);
}

void TableDataset::setFieldValue(const QString &field, const QVariant &value)
{
    checkOpen();
    const int f = fieldIndex(field);
    if (f < 0)
        throw Error(fieldNotFoundMessage(field));
    const int row = currentRow();
    if (row < 0)
        throw Error(QStringLiteral("There is no current record"));
    // Only the first change to a browsed record copies it, so cancel goes back to the values from
    // before the whole edit.
    if (m_state == State::Browse) {
        m_original = m_records[row];
        m_state = State::Edit;
    }
    m_records[row][f] = fitted(f, value);
    Q_EMIT dataChanged(index(row, f), index(row, f));
}

void TableDataset::exec(const QString &sql, const QList<QVariant> &values,
                        const QList<QVariant> &old)
{
    QSqlDatabase db = database();
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw Error(sqlMessage(q.lastError()));
    // Binds :name from the new values and :oldname from the originals for each field whose
    // placeholder text occurs in the statement; value(i) on an empty list gives null, so the
    // delete statement's :name placeholders bind null.
    for (int i = 0; i < fieldCount(); ++i) {
        const QString name = fields()[i].name;
        if (sql.contains(u':' + name))
            q.bindValue(u':' + name, values.value(i));
        if (sql.contains(QStringLiteral(":old") + name))
            q.bindValue(QStringLiteral(":old") + name, old.value(i));
    }
    if (!q.exec())
        throw Error(sqlMessage(q.lastError()));
}

void TableDataset::post()
{
    checkOpen();
    const int row = currentRow();
    if (m_state == State::Browse || row < 0)
        throw Error(QStringLiteral("Dataset not in edit or insert mode"));
    // The state changes only after the statement succeeds; a failure leaves the record in Edit or
    // Insert, to be corrected or cancelled.
    if (m_state == State::Insert)
        exec(m_sql.insert, m_records[row], {});
    else
        exec(m_sql.update, m_records[row], m_original);
    m_state = State::Browse;
    m_original.clear();
}

void TableDataset::cancel()
{
    if (!isOpen() || m_state == State::Browse)
        return;
    const int row = currentRow();
    // An inserted record was never written, so cancelling just drops its row.
    if (m_state == State::Insert) {
        m_state = State::Browse;
        beginRemoveRows({}, row, row);
        m_records.removeAt(row);
        endRemoveRows();
        setCurrentRow(row); // clamped to the last row, or none
        return;
    }
    m_records[row] = m_original;
    m_original.clear();
    m_state = State::Browse;
    Q_EMIT dataChanged(index(row, 0), index(row, fieldCount() - 1));
}

void TableDataset::deleteCurrent()
{
    checkOpen();
    const int row = currentRow();
    if (row < 0)
        throw Error(QStringLiteral("There is no current record"));
    // A record not yet inserted has nothing to delete in the database.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    // Cancelling first makes the delete's :old values the stored ones rather than the unposted
    // edits.
    if (m_state == State::Edit)
        cancel();
    exec(m_sql.remove, {}, m_records[row]);
    beginRemoveRows({}, row, row);
    m_records.removeAt(row);
    endRemoveRows();
    // The next record slides into the same row, so the current row is reset first to make
    // setCurrentRow report the change.
    setCurrentSilently(-1);
    setCurrentRow(row);
}

bool TableDataset::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !isOpen())
        return false;
    // Called by a view's editor, where an exception has nowhere to go.
    try {
        // Posting before the move means that, when the post fails, editFailed reports it and the
        // new value is not set.
        if (index.row() != currentRow()) {
            // Moving to another record posts the pending one, as leaving a record does.
            if (m_state != State::Browse)
                post();
            setCurrentRow(index.row());
        }
        setFieldValue(fields()[index.column()].name, value);
    } catch (const std::exception &e) {
        Q_EMIT editFailed(messageOf(e));
        return false;
    }
    return true;
}

Qt::ItemFlags TableDataset::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Dataset::flags(index);
    // Only readOnly fields refuse editing.
    if (index.isValid() && !fields()[index.column()].readOnly)
        f |= Qt::ItemIsEditable;
    return f;
}

} // namespace tarnwick
