#include "reports/ReportWorker.h"

#include "db/ADOConnectionMSSQL.h"
#include "platform/core/Error.h"
#include "platform/core/WorkerThread.h"
#include "platform/dataset/QueryDataset.h"
#include "reports/ReportQuery.h"

#include <QThread>

namespace tarnwick {

// Lives on the worker thread, and so do its connection and dataset: Qt SQL connections belong
// to the thread that made them.
class ReportWorker::Runner : public QObject
{
    Q_OBJECT
public:
    explicit Runner(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    ~Runner() override
    {
        {
            // Pairs with adopt(), as run() does: the rows the window's thread took are seen gone.
            std::lock_guard lock(m_shared->mutex);
        }
        delete m_dataset; // before its connection: it may hold a statement prepared there
        delete m_connection;
    }

    void run(quint64 id, const Request &request);
    // Takes the oldest started request and runs it.
    Q_INVOKABLE void runNext();

Q_SIGNALS:
    void done(quint64 run);

private:
    void connect(const Request &request);

    std::shared_ptr<Shared> m_shared;
    TADOConnectionMSSQL *m_connection = nullptr;
    QueryDataset *m_dataset = nullptr;
    QString m_sql;
};

void ReportWorker::Runner::connect(const Request &request)
{
    if (!m_connection)
        m_connection = new TADOConnectionMSSQL;
    if (m_connection->isOpen() && m_connection->ConnectionString() == request.connectionString)
        return;
    if (m_dataset)
        m_dataset->releasePrepared();
    m_connection->setConnectionString(request.connectionString);
    m_connection->setLoginTimeout(request.loginTimeout);
    m_connection->open();
}

void ReportWorker::Runner::runNext()
{
    quint64 id = 0;
    Request request;
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->requests.empty())
            return;
        id = m_shared->requests.front().first;
        request = std::move(m_shared->requests.front().second);
        m_shared->requests.pop_front();
    }
    run(id, request);
}

void ReportWorker::Runner::run(quint64 id, const Request &request)
{
    Shared &shared = *m_shared;
    auto cancelled = [&shared, id] { return shared.wanted.load(std::memory_order_relaxed) != id; };
    bool ok = false;
    QString error;
    {
        // Pairs with adopt(): whatever the window's thread did to the dataset is seen from here.
        std::lock_guard lock(shared.mutex);
    }
    if (!cancelled()) {
        try {
            connect(request);
            if (!m_dataset)
                m_dataset = new QueryDataset(report::reportFields(), this);
            QueryDataset *q = m_dataset;
            if (m_sql != request.sql) {
                q->setSql(request.sql); // the dialect changed with the connection string
                m_sql = request.sql;
            }
            const int nonId = q->fieldIndex(QStringLiteral("NonID"));
            const int regType = q->fieldIndex(QStringLiteral("RegType"));
            const int code = q->fieldIndex(QStringLiteral("NonIDCode"));
            const int logActName = q->fieldIndex(QStringLiteral("LogActName"));
            const int mix = q->fieldIndex(QStringLiteral("LogActNameMix"));
            q->setCalcFields([=](QueryDataset &d, int row) {
                d.setCalculated(row, mix,
                                report::LogActNameMix(d.value(row, nonId), d.value(row, regType),
                                                      d.value(row, code),
                                                      d.value(row, logActName)));
            });
            TADOConnectionMSSQL *conn = m_connection;
            q->setConnection([conn] { return conn->database(); });
            q->setFetchControl(cancelled, &shared.fetched);
            q->setParameter(QStringLiteral("pDTStart"), request.from);
            q->setParameter(QStringLiteral("pDTStop"), request.to);
            if (q->isOpen())
                q->requery();
            else
                q->open();
            ok = true;
        } catch (const FetchCancelled &) {
        } catch (const std::exception &e) {
            error = messageOf(e);
        }
    }
    {
        std::lock_guard lock(shared.mutex);
        shared.outcomeRun = id;
        shared.outcomeOk = ok;
        shared.outcomeError = error;
        shared.fetchedInto = ok ? m_dataset : nullptr;
    }
    Q_EMIT done(id);
}

ReportWorker::ReportWorker(QObject *parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()), m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(QStringLiteral("thReport"));
    m_runner = new Runner(m_shared);
    m_runner->moveToThread(m_thread.get());
    QObject::connect(m_runner, &Runner::done, this, &ReportWorker::finished, Qt::QueuedConnection);
    // The runner, its connection and its dataset end on their own thread, as it finishes.
    QObject::connect(m_thread.get(), &QThread::finished, m_runner, &QObject::deleteLater);
    startWorkerThread(*m_thread);
}

ReportWorker::~ReportWorker()
{
    cancel();
    // A statement that the server does not give up (SQL Server cannot be interrupted between
    // rows it has not sent): the exit does not wait for it.
    joinWorkerThread(m_thread, joinBoundMs, m_shared->mutex);
}

quint64 ReportWorker::start(const Request &request)
{
    const quint64 id = ++m_serial;
    m_shared->fetched.store(0);
    m_shared->wanted.store(id);
    // The request goes through the shared state under its mutex, and the runner is only woken:
    // what Qt's queue carries between threads is invisible to ThreadSanitizer, so our data does
    // not travel in it. The lock after the wake-up orders it before the thread's end, which
    // takes the same lock.
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->requests.emplace_back(id, request);
    }
    QMetaObject::invokeMethod(m_runner, "runNext", Qt::QueuedConnection);
    std::lock_guard lock(m_shared->mutex);
    return id;
}

void ReportWorker::cancel()
{
    m_shared->wanted.store(0);
}

bool ReportWorker::adopt(quint64 run, QueryDataset &target, QString *error)
{
    Shared &shared = *m_shared;
    std::lock_guard lock(shared.mutex);
    // A newer run, or a cancel, came after this one: what it brought is of no use.
    const bool current = shared.wanted.load() == run && shared.outcomeRun == run;
    if (current)
        shared.wanted.store(0);
    if (error)
        *error = current ? shared.outcomeError : QString();
    if (!current || !shared.outcomeOk || !shared.fetchedInto)
        return false;
    target.adoptRecords(*shared.fetchedInto);
    shared.fetchedInto = nullptr;
    return true;
}

} // namespace tarnwick

#include "ReportWorker.moc"
