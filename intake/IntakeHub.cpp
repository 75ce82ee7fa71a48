#include "intake/IntakeHub.h"

#include "intake/IntakeTiming.h"
#include "intake/ListenerMessages.h"
#include "platform/catalogue/Translation.h"
#include "platform/core/Trace.h"

#include <QPointer>

namespace tarnwick {

IntakeHub::IntakeHub(QObject *parent, int ringSlots)
    : QObject(parent), m_ring(ringSlots), m_worker(std::make_unique<SubscriptionWorker>([this] {
          std::lock_guard lock(m_localPortMutex);
          return m_localPort ? m_localPort() : QVariant();
      }))
{
    qRegisterMetaType<tarnwick::IntakeProblem>();
    m_ring.setTarget(this);
    m_listener = std::make_unique<RegistrationListener>(
        m_ring,
        [worker = m_worker.get(), self = QPointer<IntakeHub>(this)](const SubscriptionRequest &r) {
            worker->run(r);
            // The supervision hears of it on the hub's thread; as with problems, the queued
            // call finds the hub or goes with it.
            QMetaObject::invokeMethod(
                self.data(),
                [self, r] {
                    if (self)
                        Q_EMIT self->quitReceived(r.serviceAddress, r.serviceHost);
                },
                Qt::QueuedConnection);
        });
    m_listener->setProblemHandler([self = QPointer<IntakeHub>(this)](const IntakeProblem &p) {
        // The hub outlives its listener's thread (closed in its destructor), so the queued
        // call either finds it or is dropped with it.
        QMetaObject::invokeMethod(
            self.data(),
            [self, p] {
                if (self)
                    Q_EMIT self->problem(p);
            },
            Qt::QueuedConnection);
    });
    m_retry.setInterval(retryInterval);
    connect(&m_retry, &QTimer::timeout, this, &IntakeHub::tryOpen);
}

IntakeHub::~IntakeHub()
{
    close();
}

void IntakeHub::setLocalPort(std::function<QVariant()> localPort)
{
    std::lock_guard lock(m_localPortMutex);
    m_localPort = std::move(localPort);
}

void IntakeHub::apply(const IntakeSettings &settings)
{
    m_listener->setLimits(settings.limits);
    QStringList invalid;
    m_listener->setAllowedSenders(SenderFilter::parse(settings.allowedSenders, &invalid));
    if (!invalid.isEmpty())
        trace(QStringLiteral("serv: neispravni dozvoljeni pošiljaoci: %1")
                  .arg(invalid.join(QStringLiteral(", "))));
    IntakeTiming::setReadLimit(settings.readLimit);
    if (settings.listenAddress.trimmed() != m_listenAddress) {
        m_listenAddress = settings.listenAddress.trimmed();
        m_listener->setListenAddress(m_listenAddress);
        if (m_wantedPort >= 0 && !m_closed)
            open(m_wantedPort);
    }
}

void IntakeHub::open(int port)
{
    m_closed = false;
    m_wantedPort = port;
    tryOpen();
}

void IntakeHub::tryOpen()
{
    if (m_closed || m_wantedPort < 0)
        return;
    // A port nobody chose (0 would be any free one) or outside the range the settings allow is
    // not listened on, nor tried again: only the operator can mend it.
    if (const QString refused = refusedListenerPort(m_wantedPort); !refused.isEmpty()) {
        m_retry.stop();
        m_listener->close();
        setStatus(refused);
        return;
    }
    try {
        m_listener->open(m_wantedPort);
        m_retry.stop();
        m_lastFailure.clear();
        setStatus(Tr::tr("Port %1").arg(m_listener->port()));
    } catch (const ListenError &e) {
        // Another program may hold the port for a while (an old instance ending, a restart of
        // a service): keep trying rather than ask someone to restart the monitor.
        if (!m_retry.isActive())
            m_retry.start();
        const int seconds = int(
            std::chrono::ceil<std::chrono::seconds>(std::chrono::milliseconds(m_retry.interval()))
                .count());
        if (e.message() != m_lastFailure) {
            m_lastFailure = e.message();
            trace(QStringLiteral("serv: %1: %2").arg(m_wantedPort).arg(e.message()));
        }
        setStatus(listenerFailureText(m_wantedPort, e.code(), seconds, m_listenAddress));
    }
}

void IntakeHub::close()
{
    m_closed = true;
    m_retry.stop();
    m_listener->close();
    m_worker->stop();
    m_processor = {};
}

void IntakeHub::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    trace(QStringLiteral("serv: ") + status);
    Q_EMIT statusChanged(status);
}

void IntakeHub::setRetryInterval(std::chrono::milliseconds interval)
{
    m_retry.setInterval(interval);
}

void IntakeHub::setProcessor(std::function<void(const TRegistration &)> processor)
{
    m_processor = std::move(processor);
    if (m_processor && !m_held.isEmpty())
        QMetaObject::invokeMethod(this, &IntakeHub::processHeld, Qt::QueuedConnection);
}

void IntakeHub::processHeld()
{
    // One per turn of the event loop: the window answers meanwhile, and a processing that
    // fails (its error goes to the general box) does not strand the rest.
    if (!m_processor || m_held.isEmpty())
        return;
    const int slot = m_held.takeFirst();
    if (!m_held.isEmpty())
        QMetaObject::invokeMethod(this, &IntakeHub::processHeld, Qt::QueuedConnection);
    take(slot);
}

void IntakeHub::take(int slot)
{
    QString address, name;
    try {
        m_ring.take(slot, [&](const TRegistration &r) {
            address = r.remoteComputerIp;
            name = r.remoteComputerName;
            m_processor(r);
        });
    } catch (...) {
        // A processing that failed still heard from its sender.
        Q_EMIT frameTaken(address, name);
        throw;
    }
    // Outside ringLock: what listens (the supervision, its alarms) may take its time.
    Q_EMIT frameTaken(address, name);
}

void IntakeHub::customEvent(QEvent *event)
{
    const int slot = m_ring.readySlot(event);
    if (slot < 0) {
        QObject::customEvent(event);
        return;
    }
    // Order is kept: while earlier ones wait, a new one waits behind them.
    if (!m_processor || !m_held.isEmpty()) {
        m_held << slot;
        return;
    }
    take(slot);
}

} // namespace tarnwick
