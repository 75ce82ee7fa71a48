#pragma once

#include "intake/IntakeLimits.h"
#include "intake/RegistrationListener.h"
#include "intake/RegistrationRing.h"
#include "intake/SubscriptionWorker.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace tarnwick {

// The stored settings of the intake, as read at start and from the settings dialog.
struct IntakeSettings
{
    int port = 1972;
    QString listenAddress; // empty: every local address
    IntakeLimits limits;
    QString allowedSenders; // empty: every sender
    std::chrono::seconds readLimit{30};
};

// The intake as the program runs it: ring, listener and subscription worker, opened as soon as
// the settings are read, before any window or box. Registrations that arrive before anyone
// processes them (a start-up box waits, the window is not up yet) stay announced in the ring, in
// order, and are processed once a processor is set. A port that cannot be listened on is tried
// again every retryInterval, the status saying so.
class IntakeHub : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds retryInterval{10000};

    // ringSlots: the ring's size (a test wraps a small one).
    explicit IntakeHub(QObject *parent = nullptr, int ringSlots = RegistrationRing::size);
    ~IntakeHub() override;

    RegistrationRing &ring() { return m_ring; }
    RegistrationListener &listener() { return *m_listener; }
    SubscriptionWorker &worker() { return *m_worker; }

    // Reads the stored LocalIPPort at each subscription (called from the worker's threads).
    void setLocalPort(std::function<QVariant()> localPort);
    // Limits, allowed senders and read limit at once; a new listening address reopens.
    void apply(const IntakeSettings &settings);
    // Listens on port from now on, trying again until it can. A port outside 1024-65535 is not
    // listened on at all; the status says why.
    void open(int port);
    // Stops listening and trying, stops the subscription worker; nothing is processed after.
    void close();

    bool isListening() const { return m_listener->isOpen(); }
    int port() const { return m_listener->isOpen() ? m_listener->port() : 0; }
    QString status() const { return m_status; }
    // Registrations announced and waiting for a processor.
    int heldRegistrations() const { return int(m_held.size()); }

    // Who processes each registration from now on (on this object's thread). The ones held
    // until now go first, in their order, from the event loop.
    void setProcessor(std::function<void(const TRegistration &)> processor);
    // The test's retry pause; the program's is retryInterval.
    void setRetryInterval(std::chrono::milliseconds interval);

Q_SIGNALS:
    void statusChanged(const QString &status);
    // A frame dropped or a sender refused (from the listener's thread, delivered here).
    void problem(const tarnwick::IntakeProblem &problem);
    // A registration of the sender at address (name: its computer's, when known) was handed
    // to the processor, after it.
    void frameTaken(const QString &address, const QString &name);
    // A QUIT frame from the sender at address (delivered here from the listener's thread).
    void quitReceived(const QString &address, const QString &name);

protected:
    void customEvent(QEvent *event) override;

private:
    void tryOpen();
    void setStatus(const QString &status);
    void processHeld();
    void take(int slot);

    std::mutex m_localPortMutex; // guards m_localPort
    std::function<QVariant()> m_localPort;
    RegistrationRing m_ring;
    std::unique_ptr<SubscriptionWorker> m_worker;
    std::unique_ptr<RegistrationListener> m_listener;
    std::function<void(const TRegistration &)> m_processor;
    QList<int> m_held; // announced slots, in order, while no processor is set
    QTimer m_retry;
    int m_wantedPort = -1;
    QString m_listenAddress;
    QString m_status;
    QString m_lastFailure; // the system's text of the last failed open, traced once
    bool m_closed = false;
};

} // namespace tarnwick

Q_DECLARE_METATYPE(tarnwick::IntakeProblem)
