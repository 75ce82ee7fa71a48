#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace tarnwick {

// One login tried on a worker thread against a throwaway connection, so that a server that is
// slow or never answers holds no window. The outcome comes back as finished() on this object's
// thread. A probe that is abandoned (or destroyed) before it finishes is not waited for: the
// worker runs on until the login time-out and its outcome goes nowhere.
class ConnectionProbe : public QObject
{
    Q_OBJECT
public:
    explicit ConnectionProbe(QObject *parent = nullptr);
    ~ConnectionProbe() override;

    // Starts a probe of the string; one already running is abandoned first.
    void start(const QString &connectionString, int loginTimeoutSeconds);
    bool isRunning() const { return m_state != nullptr; }
    void abandon();

    // Workers of this process still inside a login, abandoned ones included. A process that ends
    // with some must leave without running its static destructors under them.
    static int inFlight();

Q_SIGNALS:
    void finished(bool ok, const QString &message);
    // From the worker, queued to this object's thread; the outcome waits in the shared state.
    void workerDone(QPrivateSignal);

private:
    void takeOutcome();

    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace tarnwick
