/*
 * Feeds one ServiceSupervisor from the intake hub's frames, QUITs and subscription outcomes, and
 * from computer names that the HostResolver turns into addresses. A repeating timer calls check so
 * that services past their silence limit change state. Every state change the supervisor reports
 * is traced. When an alarm sink was given, the change is also raised as a service supervision
 * alarm. Every timestamp comes from Clock::now().
 */
#include "supervision/ServiceWatch.h"

#include "intake/IntakeHub.h"
#include "monitor/Alarm.h"
#include "platform/core/Clock.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "supervision/HostResolver.h"

namespace tarnwick {

ServiceWatch::ServiceWatch(AlarmSink *alarms, const QString &workstation, QObject *parent)
    : QObject(parent), m_alarms(alarms), m_workstation(workstation),
      m_resolver(new HostResolver(this))
{
    connect(&m_supervisor, &ServiceSupervisor::stateChanged, this, &ServiceWatch::stateChanged);
    connect(m_resolver, &HostResolver::resolved, this,
            [this](const QString &name, const QString &address) {
                // A resolved name is added as known under its address, so the service can later
                // fall silent even if it never sent a frame.
                m_supervisor.addKnown(address, name, Clock::now());
            });
    m_timer.setInterval(checkIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ServiceWatch::check);
    m_timer.start();
}

ServiceWatch::~ServiceWatch() = default;

void ServiceWatch::attach(IntakeHub &hub)
{
    connect(&hub, &IntakeHub::frameTaken, this,
            [this](const QString &address, const QString &name) {
                // A frame without a sender address cannot be tied to a service and is dropped.
                if (!address.isEmpty())
                    m_supervisor.frameReceived(address, name, Clock::now());
            });
    connect(&hub, &IntakeHub::quitReceived, this,
            [this](const QString &address, const QString &name) {
                if (address.isEmpty())
                    return;
                // addKnown runs before quitReceived so that a service first heard of through its
                // QUIT exists in the supervisor before its sign-off is recorded.
                m_supervisor.addKnown(address, name, Clock::now());
                m_supervisor.quitReceived(address, Clock::now());
            });
    connect(&hub.worker(), &SubscriptionWorker::outcome, this,
            [this](const QString &address, int, bool ok, const QString &text) {
                if (address.isEmpty())
                    return;
                // The worker goes on trying after a QUIT; once frames come again the service is
                // there whatever those attempts find.
                const std::optional<ServiceStatus> s = m_supervisor.service(address);
                // A failed attempt is ignored only for a known service that is neither signed off
                // nor unreachable. Successes, and failures for unknown, signed-off or unreachable
                // services, go on to the supervisor.
                if (!ok && s && s->state != ServiceState::SignedOff &&
                    s->state != ServiceState::Unreachable)
                    return;
                m_supervisor.subscriptionResult(address, ok, text, Clock::now());
            });
}

void ServiceWatch::addInstallationServices(const QStringList &computerNames)
{
    // Resolution runs on the resolver's thread; each address comes back later through the resolved
    // connection made in the constructor.
    m_resolver->resolve(computerNames);
}

void ServiceWatch::setSilenceLimits(const QHash<QString, int> &minutesByAddress)
{
    m_supervisor.setSilenceLimits(minutesByAddress);
}

void ServiceWatch::check()
{
    m_supervisor.checkSilence(Clock::now());
}

void ServiceWatch::stateChanged(const ServiceStatus &status, ServiceState from)
{
    trace(QStringLiteral("Nadzor: servis %1: %2 -> %3")
              .arg(supervisedName(status), serviceStateCaption(from),
                   serviceStateCaption(status.state)));
    if (!m_alarms)
        return;
    // A throwing sink must not escape into the supervisor's signal; the failure is only traced.
    try {
        m_alarms->raiseAlarm(
            supervisionAlarm(SupervisedKind::Service, status, m_workstation, status.since));
    } catch (const std::exception &e) {
        // The queue keeps what it can; the panel and the indicator still show the state.
        trace(QStringLiteral("Nadzor: alarm nije upisan: %1").arg(messageOf(e)));
    }
}

} // namespace tarnwick
