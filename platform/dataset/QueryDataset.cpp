/*
 * Runs one parameterised SELECT and loads its whole result into a column store, either through the
 * SQLite C API on the embedded database's own handle or through QSqlQuery. execute() is the single
 * route for open() and requery(): it asks the connection callback, picks the path, fetches inside
 * a refill, runs the calculated-field callback per row, and on any exception closes the dataset
 * and rethrows. Each path keeps its prepared statement between runs, tied to the SQLite handle or
 * to the connection name, and setSql() or releasePrepared() drop both. Cancellation and the shared
 * row counter are polled through countFetched() while rows arrive.
 */
#include "platform/dataset/QueryDataset.h"

#include "platform/catalogue/Translation.h"
#include "platform/core/Error.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <atomic>

#include <sqlite3.h>

namespace tarnwick {

QString providerText(const QSqlError &error)
{
    // Prefers the database's own wording and falls back to the driver's text, both trimmed.
    const QString db = error.databaseText().trimmed();
    return db.isEmpty() ? error.text().trimmed() : db;
}

QString closedConnectionMessage()
{
    return QStringLiteral("Operation is not allowed when the object is closed.");
}

Error databaseClosedError()
{
    return Error(Tr::tr("Nema veze sa bazom podataka. Izaberite Fajl → Baza podataka... i "
                        "pokušajte ponovo."),
                 closedConnectionMessage());
}

namespace {
// Read by each new dataset's member initialiser, so a change affects only datasets created
// afterwards; atomic so that setting and reading it on different threads is well defined.
std::atomic<QueryDataset::FetchPath> defaultPath{QueryDataset::FetchPath::Direct};
} // namespace

void QueryDataset::setDefaultFetchPath(FetchPath path)
{
    defaultPath = path;
}

QueryDataset::FetchPath QueryDataset::defaultFetchPath()
{
    return defaultPath;
}

namespace {

int digits(const char *p, int n)
{
    // Parses exactly n decimal digits; any other character gives -1, so "07" gives 7 and "7a"
    // gives -1.
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const int d = p[i] - '0';
        if (d < 0 || d > 9)
            return -1;
        v = v * 10 + d;
    }
    return v;
}

// The database's date-times are wall-clock times without a zone. They are held as such (with
// the UTC time spec, which only keeps the fields): turning each into local time would ask the
// C library for the zone's rules once per row, the dearest part of a big report's fetch.
QDateTime wallClock(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}

// SQLite keeps date-times as text "yyyy-MM-dd HH:mm:ss[.zzz]".
QDateTime dateTimeFromText(const char *s, qsizetype n)
{
    // Fast path for the fixed layout, accepting a space or 'T' between date and time; any other
    // layout, or a month, day or time group that is not all digits (its -1 makes the date or time
    // invalid), goes to Qt's parsers below.
    if (n >= 19 && s[4] == '-' && s[7] == '-' && (s[10] == ' ' || s[10] == 'T') && s[13] == ':' &&
        s[16] == ':') {
        const int y = digits(s, 4), mo = digits(s + 5, 2), d = digits(s + 8, 2);
        const int h = digits(s + 11, 2), mi = digits(s + 14, 2), se = digits(s + 17, 2);
        int ms = 0;
        // A fraction needs at least one character after the dot; it is padded or cut to three, so
        // ".5" is 500 ms and ".123456" is 123 ms, and non-digits make it 0.
        if (n > 20 && s[19] == '.') {
            char frac[3] = {'0', '0', '0'};
            for (qsizetype i = 0; i < 3 && 20 + i < n; ++i)
                frac[i] = s[20 + i];
            ms = std::max(0, digits(frac, 3));
        }
        const QDate date(y, mo, d);
        const QTime time(h, mi, se, ms);
        if (date.isValid() && time.isValid())
            return wallClock(date, time);
    }
    const QString text = QString::fromUtf8(s, n);
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A text that carries an offset keeps its written fields and loses the offset; an unparsable
    // one comes back as an invalid QDateTime.
    return parsed.isValid() ? wallClock(parsed.date(), parsed.time()) : parsed;
}

} // namespace

QueryDataset::QueryDataset(const QList<FieldDef> &fields, QObject *parent) : Dataset(parent)
{
    setFields(fields);
}

QueryDataset::~QueryDataset()
{
    finalizeSqlite();
}

void QueryDataset::setSql(const QString &sql)
{
    m_sql = sql;
    // The cached statement was prepared from the old text, so the next run prepares the new one.
    releasePrepared();
}

void QueryDataset::setParameter(const QString &name, const QVariant &value)
{
    // "pA" and ":pA" name the same parameter; apart from that, names are compared exactly, case
    // included.
    m_params.insert(name.startsWith(u':') ? name : u':' + name, value);
}

void QueryDataset::setCalculated(int row, int field, const QVariant &value)
{
    // Writes straight into the store; execute() calls the calculation inside the refill, so views
    // see these values when the model reset ends.
    m_records.set(row, field, value);
}

void QueryDataset::dropRecords(bool releaseMemory)
{
    // The store is always reset to the current field list; its memory is given back first only
    // when asked.
    if (releaseMemory)
        m_records.release();
    m_records.reset(fields());
}

void QueryDataset::open()
{
    if (isOpen())
        return;
    execute();
}

void QueryDataset::requery()
{
    // requery() demands an open dataset, whereas open() on an open one does nothing.
    checkOpen();
    execute();
}

void QueryDataset::adoptRecords(QueryDataset &fetched)
{
    beginRefill();
    // beginRefill() has emptied this store, so the other dataset receives empty storage; the path
    // it fetched by travels with the records.
    std::swap(m_records, fetched.m_records);
    m_lastFetchPath = fetched.m_lastFetchPath;
    endRefill(true);
}

bool QueryDataset::countFetched(int rows, bool last)
{
    // A store per row would be a shared cache line bouncing between two cores.
    if (m_fetched && (last || (rows & 1023) == 0))
        m_fetched->store(rows, std::memory_order_relaxed);
    // Asks the cancel callback only on every 64th row (0, 64, 128 and so on) and never when none
    // is set; the store above publishes rows 0, 1024, 2048 and so on, plus the final count.
    return m_cancelled && (rows & 63) == 0 && m_cancelled();
}

void QueryDataset::close()
{
    closeRecords();
}

void QueryDataset::releasePrepared()
{
    // Clears both paths' cached statements, so the next run on either path prepares afresh.
    m_query.reset();
    m_preparedFor.clear();
    finalizeSqlite();
}

void QueryDataset::finalizeSqlite()
{
    if (m_statement)
        sqlite3_finalize(m_statement);
    // Clearing the handle too means the next fetchSqlite prepares again on whatever handle it is
    // given.
    m_statement = nullptr;
    m_statementDb = nullptr;
}

void QueryDataset::execute()
{
    if (!m_connection)
        throw databaseClosedError();
    QSqlDatabase db = m_connection();
    if (!db.isValid() || !db.isOpen())
        throw databaseClosedError();

    // Stays null unless the Direct path is asked for and Qt's SQLite driver exposes its sqlite3*
    // in the variant; a null handle sends the fetch through Qt SQL, and lastFetchPath then reports
    // QtSql.
    sqlite3 *handle = nullptr;
    if (m_fetchPath == FetchPath::Direct && db.driverName() == QLatin1String("QSQLITE")) {
        const QVariant h = db.driver()->handle();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
            handle = *static_cast<sqlite3 *const *>(h.constData());
    }

    // Progress restarts at 0 for this run before any row is read.
    if (m_fetched)
        m_fetched->store(0, std::memory_order_relaxed);
    // The new records go where the old ones were: their memory is reused for a re-run.
    beginRefill();
    try {
        m_lastFetchPath = handle ? FetchPath::Direct : FetchPath::QtSql;
        if (handle)
            fetchSqlite(handle);
        else
            fetchQt(db);
        // The final count is published whatever the row number; a cancel raised after the last
        // poll is still honoured just below.
        countFetched(rows(), true);
        if (m_cancelled && m_cancelled())
            throw FetchCancelled();
        // Calculated fields are computed on the fetched records before anyone sees them.
        if (m_calc) {
            const int n = rows();
            for (int r = 0; r < n; ++r) {
                // The calculation loop asks for cancellation only every 4096 rows.
                if (m_cancelled && (r & 4095) == 0 && m_cancelled())
                    throw FetchCancelled();
                m_calc(*this, r);
            }
        }
        m_records.finishWriting();
    } catch (...) {
        // A failed refill closes the dataset; the exception, FetchCancelled included, then reaches
        // the caller.
        endRefill(false);
        throw;
    }
    endRefill(true);
}

void QueryDataset::fetchSqlite(sqlite3 *handle)
{
    // A cached statement belongs to one handle, so one prepared for a different handle is
    // finalized and prepared anew.
    if (m_statement && m_statementDb != handle)
        finalizeSqlite();
    if (!m_statement) {
        const QByteArray sql = m_sql.toUtf8();
        if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &m_statement, nullptr) !=
            SQLITE_OK) {
            // The message is read from the handle before the statement is finalized.
            const QString message = QString::fromUtf8(sqlite3_errmsg(handle));
            finalizeSqlite();
            throw Error(message);
        }
        m_statementDb = handle;
    }
    sqlite3_stmt *st = m_statement;
    // Resetting and clearing leaves every placeholder not named in m_params bound to NULL rather
    // than to the previous run's value.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    for (auto it = m_params.cbegin(); it != m_params.cend(); ++it) {
        const int index = sqlite3_bind_parameter_index(st, it.key().toUtf8().constData());
        // A parameter the statement does not use is skipped, not treated as an error.
        if (index == 0)
            continue;
        const QVariant &v = it.value();
        int rc = SQLITE_OK;
        if (v.isNull()) {
            rc = sqlite3_bind_null(st, index);
        } else {
            // Int, LongLong, UInt and Bool bind as 64-bit integers, Double as a real, QByteArray
            // as a blob, and every other type as its QVariant text.
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(st, index, v.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(st, index, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the local
                // array ends with this case.
                rc = sqlite3_bind_blob(st, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            throw Error(QString::fromUtf8(sqlite3_errmsg(handle)));
    }

    const QList<FieldDef> &defs = fields();
    const size_t width = size_t(defs.size());
    std::vector<int> column(width, -1);
    const int columns = sqlite3_column_count(st);
    // Matches each read field to the first result column with the same name, ignoring case; a
    // field with no such column fails the open before any row is read, while calculated fields
    // keep -1 and are never read.
    for (size_t f = 0; f < width; ++f) {
        if (defs[int(f)].calculated)
            continue;
        for (int c = 0; c < columns; ++c) {
            if (defs[int(f)].name.compare(QString::fromUtf8(sqlite3_column_name(st, c)),
                                          Qt::CaseInsensitive) == 0) {
                column[f] = c;
                break;
            }
        }
        if (column[f] < 0)
            throw Error(fieldNotFoundMessage(defs[int(f)].name));
    }

    // A step that works long before its first row (a sort, a slow join) is interrupted from
    // inside: the handler runs on this thread every few thousand virtual machine instructions.
    struct ProgressHandler
    {
        sqlite3 *db;
        ProgressHandler(sqlite3 *handle, std::function<bool()> *cancelled) : db(handle)
        {
            // Installed only when a cancel callback exists; when it returns true, SQLite abandons
            // the running step, which then returns SQLITE_INTERRUPT, and the destructor removes
            // the handler on every way out, exceptions included.
            if (*cancelled)
                sqlite3_progress_handler(
                    db, 4096,
                    [](void *c) { return (*static_cast<std::function<bool()> *>(c))() ? 1 : 0; },
                    cancelled);
        }
        ~ProgressHandler() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
    } progress(handle, &m_cancelled);

    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const int row = m_records.appendRow();
        // The row is already appended when cancellation is seen; breaking out with
        // SQLITE_INTERRUPT hands the decision to the check after the loop.
        if ((m_fetched || m_cancelled) && countFetched(row)) {
            rc = SQLITE_INTERRUPT;
            break;
        }
        for (size_t f = 0; f < width; ++f) {
            const int c = column[f];
            if (c < 0)
                continue;
            // One call into the statement per cell; the value's own accessors take no lock, which
            // is sound because the connection is used by this thread alone.
            sqlite3_value *v = sqlite3_column_value(st, c);
            // A NULL column leaves the cell unwritten.
            if (sqlite3_value_type(v) == SQLITE_NULL)
                continue;
            const int field = int(f);
            switch (defs[field].type) {
            case FieldType::Text:
                m_records.setText(row, field, reinterpret_cast<const char *>(sqlite3_value_text(v)),
                                  sqlite3_value_bytes(v));
                break;
            case FieldType::Integer:
                m_records.setInteger(row, field, int(sqlite3_value_int64(v)));
                break;
            case FieldType::Boolean:
                // Booleans are stored as the integers 0 or 1.
                m_records.setInteger(row, field, sqlite3_value_int64(v) != 0);
                break;
            case FieldType::Float:
                m_records.setFloat(row, field, sqlite3_value_double(v));
                break;
            case FieldType::DateTime:
                m_records.setDateTime(
                    row, field,
                    dateTimeFromText(reinterpret_cast<const char *>(sqlite3_value_text(v)),
                                     sqlite3_value_bytes(v)));
                break;
            case FieldType::Blob:
                m_records.setBlob(row, field, static_cast<const char *>(sqlite3_value_blob(v)),
                                  sqlite3_value_bytes(v));
                break;
            }
        }
    }
    // The error text is taken before sqlite3_reset, and only a step that ended in SQLITE_DONE
    // counts as success.
    const QString failure =
        rc == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(handle));
    sqlite3_reset(st); // keeps nothing of the result, and no read lock, once fetched
    // An interrupt with no cancel request behind it is reported as an ordinary error with SQLite's
    // message.
    if (rc == SQLITE_INTERRUPT && m_cancelled && m_cancelled())
        throw FetchCancelled();
    if (!failure.isEmpty())
        throw Error(failure);
}

void QueryDataset::fetchQt(QSqlDatabase &db)
{
    auto prepare = [&] {
        m_query = std::make_unique<QSqlQuery>(db);
        m_query->setForwardOnly(true);
        if (!m_query->prepare(m_sql)) {
            const QString message = providerText(m_query->lastError());
            m_query.reset();
            throw Error(message);
        }
        m_preparedFor = db.connectionName();
    };
    auto bindAndRun = [&] {
        // Parameters are bound by name on every run, so each run uses the current values.
        for (auto it = m_params.cbegin(); it != m_params.cend(); ++it)
            m_query->bindValue(it.key(), it.value());
        return m_query->exec();
    };

    bool fresh = false;
    // A query is reused only on the connection name it was prepared on.
    if (!m_query || m_preparedFor != db.connectionName()) {
        prepare();
        fresh = true;
    }
    // A freshly prepared statement that fails is reported at once; a cached one is prepared and
    // run once more before failing.
    if (!bindAndRun()) {
        // A statement prepared on a connection that was closed and opened again is gone:
        // prepare it once more before giving up.
        if (fresh)
            throw Error(providerText(m_query->lastError()));
        prepare();
        if (!bindAndRun())
            throw Error(providerText(m_query->lastError()));
    }

    const QList<FieldDef> &defs = fields();
    const QSqlRecord record = m_query->record();
    const size_t width = size_t(defs.size());
    std::vector<int> column(width, -1);
    for (size_t f = 0; f < width; ++f) {
        if (defs[int(f)].calculated)
            continue;
        // A missing column finishes the query, releasing its result, before the open fails.
        column[f] = record.indexOf(defs[int(f)].name);
        if (column[f] < 0) {
            m_query->finish();
            throw Error(fieldNotFoundMessage(defs[int(f)].name));
        }
    }

    while (m_query->next()) {
        const int row = m_records.appendRow();
        // Unlike the SQLite path, cancellation throws here directly, after finishing the query.
        if ((m_fetched || m_cancelled) && countFetched(row)) {
            m_query->finish();
            throw FetchCancelled();
        }
        for (size_t f = 0; f < width; ++f) {
            if (column[f] < 0)
                continue;
            const QVariant v = m_query->value(column[f]);
            // Date-times that the driver returns as text go through the same reader as the SQLite
            // path; QDateTime values and every other type are stored as returned.
            if (defs[int(f)].type == FieldType::DateTime && !v.isNull() &&
                v.typeId() != QMetaType::QDateTime) {
                const QByteArray text = v.toString().toUtf8();
                m_records.setDateTime(row, int(f), dateTimeFromText(text.constData(), text.size()));
            } else {
                m_records.set(row, int(f), v);
            }
        }
    }
    // next() returning false means either the end or a failure, so the last error is checked after
    // the loop and before finish().
    const QSqlError fetchError = m_query->lastError();
    m_query->finish();
    if (fetchError.isValid() && fetchError.type() != QSqlError::NoError)
        throw Error(providerText(fetchError));
}

} // namespace tarnwick
