#include "intake/RegistrationIntake.h"

#include "intake/RegistrationListener.h"
#include "intake/RegistrationRing.h"
#include "intake/SubscriptionWorker.h"
#include "platform/catalogue/Translation.h"

#include <cerrno>

namespace tarnwick {

RegistrationIntake::RegistrationIntake(std::function<QVariant()> storedPort, QObject *parent,
                                       int ringSlots)
    : QObject(parent), m_ring(std::make_unique<RegistrationRing>(
                           ringSlots > 0 ? ringSlots : RegistrationRing::size)),
      m_worker(new SubscriptionWorker(std::move(storedPort), this))
{
    m_ring->setTarget(this);
    connect(m_worker, &SubscriptionWorker::failed, this, &RegistrationIntake::failed);
    m_listener = std::make_unique<RegistrationListener>(
        *m_ring, [worker = m_worker](const SubscriptionRequest &r) { worker->run(r); });
}

RegistrationIntake::~RegistrationIntake()
{
    // Whoever listens to the state may be gone already: the intake only stops.
    stop();
}

void RegistrationIntake::setProcessor(Processor processor)
{
    m_processor = std::move(processor);
}

void RegistrationIntake::open(int port)
{
    m_requestedPort = port;
    try {
        m_listener->open(port);
        setState(State::Listening);
    } catch (const ListenError &e) {
        setState(e.code() == EADDRINUSE ? State::PortBusy : State::CannotOpen);
        Q_EMIT failed(e.message());
    }
}

void RegistrationIntake::close()
{
    stop();
    if (m_state == State::Listening)
        setState(State::Closed);
}

void RegistrationIntake::stop()
{
    // The listener's threads store into the ring and hand QUIT frames to the worker: they end
    // first, then the worker. The ring goes with the object, after both.
    m_listener->close();
    m_worker->stop();
}

bool RegistrationIntake::isOpen() const
{
    return m_listener && m_listener->isOpen();
}

int RegistrationIntake::port() const
{
    return isOpen() ? m_listener->port() : 0;
}

QString RegistrationIntake::statusText() const
{
    switch (m_state) {
    case State::Closed:
        return QString();
    case State::Listening:
        return Tr::tr("Port %1").arg(port());
    case State::PortBusy:
        return Tr::tr("Port %1 je zauzet: registracije se ne primaju").arg(m_requestedPort);
    case State::CannotOpen:
        return Tr::tr("Port %1 se ne može otvoriti: registracije se ne primaju")
            .arg(m_requestedPort);
    }
    return QString();
}

void RegistrationIntake::setState(State state)
{
    // A reopen on another port is a change too, although the state stays Listening.
    m_state = state;
    Q_EMIT stateChanged(state);
}

void RegistrationIntake::customEvent(QEvent *event)
{
    if (event->type() != RegistrationReady) {
        QObject::customEvent(event);
        return;
    }
    // Under ringLock; the slot is marked handled and the lock released on every path, and an
    // error of the processing goes on to the general error box.
    m_ring->take(static_cast<RegistrationReadyEvent *>(event)->slot(),
                 [this](const TRegistration &r) {
                     if (m_processor)
                         m_processor(r);
                 });
}

} // namespace tarnwick
