#pragma once

#include "intake/TRegistration.h"

#include <QObject>
#include <QVariant>
#include <functional>
#include <memory>

namespace tarnwick {

class RegistrationListener;
class RegistrationRing;
class SubscriptionWorker;

// The registration intake as one object: the hand-off ring, the listener serv and the
// subscription worker thConnect. It opens (and reopens) the listener on a port and says whether
// registrations are received, takes each filled slot on its own thread (the user-interface
// thread) and hands the registration to its processor under ringLock, and closes in the order
// shutdown needs.
class RegistrationIntake : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        Closed,     // not opened yet, or closed
        Listening,  // on port()
        PortBusy,   // another program holds the port
        CannotOpen, // any other reason the port cannot be listened on
    };
    Q_ENUM(State)

    using Processor = std::function<void(const TRegistration &)>;

    // storedPort reads the stored LocalIPPort; the subscription worker asks it at every
    // subscription, from its own thread. ringSlots is the ring's size (a test wraps a small one).
    explicit RegistrationIntake(std::function<QVariant()> storedPort, QObject *parent = nullptr,
                                int ringSlots = 0);
    ~RegistrationIntake() override;

    // Each registration, on this object's thread, under ringLock. A processor that throws ends
    // that registration only: the slot is taken all the same and the error goes on to the event
    // loop (the general error box). Unset: registrations are simply taken.
    void setProcessor(Processor processor);

    // Listens on port (0 picks a free one); an open listener is closed first. A port that cannot
    // be listened on gives stateChanged with the reason and failed() with the system's message.
    void open(int port);
    // Stops accepting and ends every connection thread, then stops the subscription worker: no
    // connection handler runs after this. The ring stays until the object goes.
    void close();

    bool isOpen() const;
    // The port listened on, 0 when not listening.
    int port() const;
    State state() const { return m_state; }
    // The port that the last open asked for (the one a failure is about).
    int requestedPort() const { return m_requestedPort; }
    // The status-bar text of the state: "Port 1972", or why nothing is received.
    QString statusText() const;

    RegistrationRing &ring() { return *m_ring; }
    SubscriptionWorker *subscriptionWorker() const { return m_worker; }

Q_SIGNALS:
    void stateChanged(tarnwick::RegistrationIntake::State state);
    // A port that cannot be listened on, or a subscription that failed: the message to show.
    void failed(const QString &message);

protected:
    void customEvent(QEvent *event) override;

private:
    void stop();
    void setState(State state);

    std::unique_ptr<RegistrationRing> m_ring;         // with ringLock
    SubscriptionWorker *m_worker;                     // thConnect
    std::unique_ptr<RegistrationListener> m_listener; // serv
    Processor m_processor;
    State m_state = State::Closed;
    int m_requestedPort = 0;
};

} // namespace tarnwick
