#pragma once

#include "intake/SubscriptionRequest.h"

#include <QObject>
#include <QVariant>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace tarnwick {

// The subscription command for a monitor at address (dotted decimal, four numbers) listening on
// port: "BrNx 1 0000022 TaWk <token> rSTR 010.000.000.005,01972." (49 characters with a
// one-character token). Throws Error when the address is not four numbers or the port is not
// one of 1..65535 (the command would not have its fixed length).
QString subscriptionCommand(const QString &commandToken, const QString &address, int port);

// The address to announce: the host's own (first IPv4 address of its name) unless that is a
// loopback address, which no other computer can reach (Debian maps the host's name to
// 127.0.1.1); then the local address of the connection to the service.
QString announcedAddress(const QString &hostAddress, const QString &connectionAddress);

// The host's address as its name resolves: the first IPv4 address of the
// local host's name. Throws Error when the name has none.
QString localHostAddress();

// The worker thConnect: answers a QUIT frame by connecting to the service, once a second until
// it accepts, and sending it the subscription command. At most one request runs; one that
// arrives meanwhile is dropped. Errors are reported through failed() on the thread that owns the
// worker (the user-interface thread).
class SubscriptionWorker : public QObject
{
    Q_OBJECT
public:
    // localPort reads the stored LocalIPPort at the time of each subscription (from any thread).
    explicit SubscriptionWorker(std::function<QVariant()> localPort, QObject *parent = nullptr);
    ~SubscriptionWorker() override;

    // Starts thConnectExecute with a copy of request; false when a request is still running (it
    // is dropped) or the worker has been stopped.
    bool run(const SubscriptionRequest &request);
    // Ends a running request at once, even while it retries or waits for a reply, and waits for
    // its thread. The worker takes no requests afterwards.
    void stop();
    bool isRunning() const { return m_running.load(); }

    // Name to IPv4 address (dotted decimal; empty when the name has none), for the computer's
    // own name and the service's. getaddrinfo by default; a test sets one that blocks. Set
    // before run(). Called on a thread of its own, which stop() does not wait for.
    using NameResolver = std::function<QString(const QString &name)>;
    void setNameResolver(NameResolver resolver) { m_resolver = std::move(resolver); }

Q_SIGNALS:
    void failed(const QString &message);
    // The command was sent (for tests and the trace).
    void sent(const QString &command);
    // A request ended, sent or not.
    void finished();

private:
    void thConnectExecute(const SubscriptionRequest &request);
    int connectOnce(const QString &host, const QString &fallbackAddress, quint16 port);
    bool pause(std::chrono::milliseconds wait); // false when stopped
    QString lookUp(const QString &name);        // empty also when stopped meanwhile

    std::function<QVariant()> m_localPort;
    NameResolver m_resolver;
    std::mutex m_mutex; // guards m_thread
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopped{false};
    int m_wakeFd = -1; // readable once stopped
};

} // namespace tarnwick
