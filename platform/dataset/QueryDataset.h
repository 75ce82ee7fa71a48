#pragma once

#include "platform/core/Error.h"
#include "platform/dataset/CompactColumns.h"
#include "platform/dataset/Dataset.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace tarnwick {

// The text of a failed statement as the provider words it: the database's own message, else the
// driver's (empty when neither says anything).
QString providerText(const QSqlError &error);
// The failure of a query asked to run without an open connection.
QString closedConnectionMessage();
// The error of a statement or table used with no open connection: the operator's text (what
// happened, what to do), with closedConnectionMessage() as its details.
Error databaseClosedError();

// A fetch given up because its caller asked for it (see QueryDataset::setFetchControl).
class FetchCancelled : public Error
{
public:
    FetchCancelled() : Error(QStringLiteral("Fetch cancelled")) {}
};

// A read-only parameterised query whose whole result is fetched into memory. It is prepared once
// and re-executed with new parameter values; calculated fields are computed per record after
// fetching. On the embedded database the statement runs on SQLite itself, which reads texts
// without a detour through UTF-16; elsewhere through Qt SQL.
class QueryDataset : public Dataset
{
    Q_OBJECT
public:
    // Fields in the order the program shows them; the query's columns are matched by name and
    // converted to the declared types. Calculated fields are not read from the query.
    QueryDataset(const QList<FieldDef> &fields, QObject *parent = nullptr);
    ~QueryDataset() override;

    // How the records are read. Direct: straight from SQLite on the embedded database, through
    // Qt SQL elsewhere. QtSql: through Qt SQL always, the path every SQL Server query takes, so
    // that it can run (and be tested) on the embedded database too.
    enum class FetchPath
    {
        Direct,
        QtSql
    };
    void setFetchPath(FetchPath path) { m_fetchPath = path; }
    FetchPath fetchPath() const { return m_fetchPath; }
    // The path the last open or requery took (Direct only where SQLite itself answered).
    FetchPath lastFetchPath() const { return m_lastFetchPath; }
    // The path of the datasets created from now on (tests run whole windows on the other one).
    static void setDefaultFetchPath(FetchPath path);
    static FetchPath defaultFetchPath();

    // Where the query runs. The connection is asked anew at every open, so that a connection
    // reopened under another string is picked up.
    void setConnection(std::function<QSqlDatabase()> connection)
    {
        m_connection = std::move(connection);
    }
    void setSql(const QString &sql);
    void setParameter(const QString &name, const QVariant &value); // ":pDTStart" or "pDTStart"
    // The value last set (null when never set); parameters keep their values between runs.
    QVariant parameter(const QString &name) const
    {
        return m_params.value(name.startsWith(u':') ? name : u':' + name);
    }

    // Computes the calculated fields of one record: gets the record's row (its other fields are
    // already set) and writes with setCalculated(). Errors end the open.
    using CalcFields = std::function<void(QueryDataset &dataset, int row)>;
    void setCalcFields(CalcFields calc) { m_calc = std::move(calc); }
    void setCalculated(int row, int field, const QVariant &value);

    void open();    // prepares (once), executes, fetches, first record current
    void requery(); // executes again with the current parameter values, first record current
    void close();

    // Lets go of the prepared statement; the next open prepares it again. Called before the
    // connection closes, which a statement still prepared on it would keep from closing.
    void releasePrepared();

    // For a fetch on a worker thread: cancelled is asked between rows (and, on SQLite, while a
    // step runs) and ends the open with FetchCancelled; fetched receives the number of rows read
    // so far, for another thread to show. Either may be empty.
    void setFetchControl(std::function<bool()> cancelled, std::atomic<qint64> *fetched)
    {
        m_cancelled = std::move(cancelled);
        m_fetched = fetched;
    }

    // Opens this dataset on the records that another dataset of the same fields has fetched (on
    // another thread, which must be done with it): the first record becomes current. The other
    // gets this one's old storage, emptied, to refill at its next fetch.
    void adoptRecords(QueryDataset &fetched);

protected:
    int storedRows() const override { return m_records.rows(); }
    QVariant storedValue(int row, int field) const override { return m_records.value(row, field); }
    void dropRecords(bool releaseMemory) override;
    qint64 storedBytes() const override { return m_records.bytes(); }

private:
    void execute();
    void fetchQt(QSqlDatabase &db);
    void fetchSqlite(sqlite3 *handle);
    void finalizeSqlite();
    bool countFetched(int rows, bool last = false); // true: the caller wants it given up

    CompactColumns m_records;
    std::function<bool()> m_cancelled;
    std::atomic<qint64> *m_fetched = nullptr;
    FetchPath m_fetchPath = defaultFetchPath();
    FetchPath m_lastFetchPath = FetchPath::Direct;
    std::function<QSqlDatabase()> m_connection;
    QString m_sql;
    QVariantHash m_params;
    CalcFields m_calc;
    std::unique_ptr<QSqlQuery> m_query;
    QString m_preparedFor; // connection name the query was prepared on
    sqlite3_stmt *m_statement = nullptr;
    sqlite3 *m_statementDb = nullptr;
};

} // namespace tarnwick
