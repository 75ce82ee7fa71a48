#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

class QThread;

namespace tarnwick {

class QueryDataset;
class TADOConnectionMSSQL;

// Runs the report's query off the window's thread: a worker object on a thread of its own, with
// its own connection opened on the same connection string as the window's (SQLite and SQL Server
// alike). One run at a time; a newer request or cancel() makes the running one give up. The
// fetched records are handed over by adopt() on the window's thread, so the grid never sees a
// half-filled dataset.
class ReportWorker : public QObject
{
    Q_OBJECT
public:
    // What a run needs; everything is copied, so the window may change its connection meanwhile.
    struct Request
    {
        QString connectionString;
        int loginTimeout = 15;
        QString sql;
        QString from; // "yyyy-mm-dd hh:nn"
        QString to;
    };

    explicit ReportWorker(QObject *parent = nullptr);
    ~ReportWorker() override; // joins the thread with a bound

    // Starts a run; a run still going is given up. Returns the run's number.
    quint64 start(const Request &request);
    // Gives up the current run, if any: its result is never adopted.
    void cancel();
    bool isRunning() const { return m_shared->wanted.load() != 0; }
    quint64 currentRun() const { return m_shared->wanted.load(); }
    // Rows fetched so far by the current run.
    qint64 fetchedRows() const { return m_shared->fetched.load(std::memory_order_relaxed); }

    // On the window's thread, once finished(run) arrived: moves the run's records into target
    // (first record current) and returns true; false when the run failed or was given up, with
    // the failure's message in error (empty for a run given up). target is left as it was then.
    bool adopt(quint64 run, QueryDataset &target, QString *error);

    // How long the destructor waits for a run to give up before it leaves the thread behind.
    static constexpr int joinBoundMs = 5000;

Q_SIGNALS:
    // A run ended (fetched, failed or given up); queued to the thread that created the worker.
    void finished(quint64 run);

private:
    class Runner;
    // What the two threads share; the runner keeps it alive should its thread be left behind.
    struct Shared
    {
        std::atomic<quint64> wanted{0};
        std::atomic<qint64> fetched{0};
        // Guards the hand-over between the threads (and shows it to ThreadSanitizer, which does
        // not see Qt's own locking).
        std::mutex mutex;
        quint64 outcomeRun = 0;
        bool outcomeOk = false;
        QString outcomeError;
        QueryDataset *fetchedInto = nullptr; // the runner's dataset, valid while outcomeOk
        std::deque<std::pair<quint64, Request>> requests; // started, not yet taken by the runner
    };
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QThread> m_thread;
    Runner *m_runner = nullptr;
    quint64 m_serial = 0;
};

} // namespace tarnwick
