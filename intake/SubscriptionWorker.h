#pragma once

#include "intake/SubscriptionRequest.h"

#include <QObject>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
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

// The worker thConnect: answers a QUIT frame by connecting to the service that sent it and
// sending it the subscription command. Each service (sender address and port) is served on its
// own, one request at a time: a new QUIT from the same service replaces the one that waits, and
// a service that does not answer is tried again with a growing pause (1 s, 2 s, 4 s ... 60 s)
// without holding up any other. The command goes to the sender's address; its name is only
// traced. Errors of this computer's own settings are reported through failed() (once while they
// last), never those of a frame.
class SubscriptionWorker : public QObject
{
    Q_OBJECT
public:
    // Services served at once; QUITs from further ones wait for a free place (dropped, traced).
    static constexpr int maxServices = 64;
    // How long stop() waits for a service's thread (a name lookup of this computer cannot be
    // interrupted); a thread still running then ends on its own without touching the worker.
    static constexpr std::chrono::milliseconds stopLimit{2000};

    // localPort reads the stored LocalIPPort at the time of each subscription (from any thread).
    explicit SubscriptionWorker(std::function<QVariant()> localPort, QObject *parent = nullptr);
    ~SubscriptionWorker() override;

    // Takes a request: starts serving its service, or replaces the request that waits for it.
    // False when it is dropped: the port is not one of 1..65535 (traced), too many services are
    // served, or the worker has been stopped.
    bool run(const SubscriptionRequest &request);
    // Ends every service at once, even while it retries or waits for a reply, and waits for
    // their threads (at most stopLimit). The worker takes no requests afterwards.
    void stop();
    // True while any service is being served.
    bool isRunning() const;
    int servicesInProgress() const;

Q_SIGNALS:
    void failed(const QString &message);
    // The command was sent (for tests and the trace), and to which service.
    void sent(const QString &command);
    void subscribed(const QString &address, int port);
    // How one attempt at a service ended: accepted, with the reply it gave (up to its first
    // "."), or not (ok false: why the connection was not made). Errors of this computer's own
    // settings are not the service's and come through failed() only.
    void outcome(const QString &address, int port, bool ok, const QString &text);
    // A service's request ended, sent or not.
    void finished();

private:
    struct Shared;
    static void serve(std::shared_ptr<Shared> shared, QString key);
    static bool attempt(Shared &shared, const SubscriptionRequest &request, int port);

    std::shared_ptr<Shared> m_shared;
};

} // namespace tarnwick
