#pragma once

#include "platform/dataset/Dataset.h"

#include <QSqlDatabase>
#include <functional>

namespace tarnwick {

// An editable database table: every row read into memory when it opens (a static cursor), one
// record at a time edited or inserted in memory and written by post(). Rows carry no key of
// their own, so a row is found again in the table by its values as they were read: the update
// and delete statements bind the new values as :<Field> and the read ones as :old<Field>, and
// must touch one row at most.
class TableDataset : public Dataset
{
    Q_OBJECT
public:
    enum class State
    {
        Browse,
        Edit,
        Insert
    };

    struct Statements
    {
        QString select; // the fields' columns, by name
        QString insert; // :<Field> for every field
        QString update; // :<Field> and :old<Field>
        QString remove; // :old<Field>
    };

    explicit TableDataset(const QList<FieldDef> &fields, QObject *parent = nullptr);

    // Asked at every open, so that a connection reopened on another database is followed.
    void setConnection(std::function<QSqlDatabase()> connection)
    {
        m_connection = std::move(connection);
    }
    void setStatements(std::function<Statements()> statements)
    {
        m_statements = std::move(statements);
    }
    // Runs for every new record, after it became current; it sets the defaults.
    void setNewRecord(std::function<void(TableDataset &)> handler)
    {
        m_newRecord = std::move(handler);
    }

    // Reads the table; the first row is current. Throws Error with the provider's message.
    void open();
    // Drops the records, and with them an edit that was not posted.
    void close();

    State state() const { return m_state; }
    // A new empty record at the end, current, in the Insert state; a pending edit is posted
    // first.
    void append();
    // Changes one field of the current record; a browsed record goes into the Edit state.
    void setFieldValue(const QString &field, const QVariant &value);
    // Writes the pending record. Throws Error when nothing is pending or the statement fails;
    // the record then stays pending.
    void post();
    // Drops the pending record or restores the edited one.
    void cancel();
    // Deletes the current record from the table at once (a pending insert is only dropped).
    void deleteCurrent();

    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    // An edit made through the model (a grid's cell editor) failed; the message says why.
    void editFailed(const QString &message);

protected:
    int storedRows() const override { return int(m_records.size()); }
    QVariant storedValue(int row, int field) const override { return m_records[row][field]; }
    void dropRecords(bool releaseMemory) override;
    qint64 storedBytes() const override;

private:
    QSqlDatabase database() const;
    QVariant fitted(int field, const QVariant &value) const;
    void exec(const QString &sql, const QList<QVariant> &values, const QList<QVariant> &old);
    void checkBrowseOrPost();

    std::function<QSqlDatabase()> m_connection;
    std::function<Statements()> m_statements;
    std::function<void(TableDataset &)> m_newRecord;
    Statements m_sql;
    QList<QList<QVariant>> m_records;
    QList<QVariant> m_original; // the edited record as read
    State m_state = State::Browse;
};

} // namespace tarnwick
