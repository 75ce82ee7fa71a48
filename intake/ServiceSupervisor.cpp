/*
 * Keeps one ServiceStatus per address, in the order first seen, and moves it between states as
 * frames, QUIT frames, subscription outcomes and silence checks arrive. Each path finds or creates
 * the entry through entry() and changes it. Through moveTo it emits stateChanged with the previous
 * state only when the state differs, and servicesChanged then follows for the panel.
 */
#include "intake/ServiceSupervisor.h"

#include "platform/catalogue/Translation.h"

namespace tarnwick {

QString serviceStateCaption(ServiceState state)
{
    switch (state) {
    case ServiceState::Active:
        return Tr::tr("aktivan");
    case ServiceState::Silent:
        return Tr::tr("tih");
    case ServiceState::SignedOff:
        return Tr::tr("odjavljen");
    case ServiceState::Unreachable:
        return Tr::tr("nedostupan");
    }
    return {};
}

ServiceSupervisor::ServiceSupervisor(QObject *parent) : QObject(parent)
{
    // Registration lets ServiceStatus travel through queued signal connections and QVariant.
    qRegisterMetaType<ServiceStatus>();
}

// Linear search for the address. A new entry starts Active, since now, with the address's silence
// limit or 0 when none is set. The reference returned points into m_services and holds only until
// the list changes.
ServiceStatus &ServiceSupervisor::entry(const QString &address, const QDateTime &now)
{
    for (ServiceStatus &s : m_services) {
        if (s.address == address)
            return s;
    }
    ServiceStatus s;
    s.address = address;
    s.since = now;
    s.silenceMinutes = m_limits.value(address, 0);
    m_services.append(s);
    return m_services.last();
}

void ServiceSupervisor::moveTo(ServiceStatus &s, ServiceState to, const QDateTime &at)
{
    if (s.state == to)
        return;
    const ServiceState from = s.state;
    s.state = to;
    s.since = at;
    const ServiceStatus copy = s; // the list may grow while the signal is handled
    Q_EMIT stateChanged(copy, from);
}

void ServiceSupervisor::addKnown(const QString &address, const QString &name, const QDateTime &now)
{
    if (address.isEmpty())
        return;
    ServiceStatus &s = entry(address, now);
    if (s.name.isEmpty())
        s.name = name;
    Q_EMIT servicesChanged();
}

void ServiceSupervisor::remove(const QString &address)
{
    if (m_services.removeIf([&](const ServiceStatus &s) { return s.address == address; }) > 0)
        Q_EMIT servicesChanged();
}

void ServiceSupervisor::setSilenceLimits(const QHash<QString, int> &minutesByAddress)
{
    m_limits = minutesByAddress;
    for (ServiceStatus &s : m_services)
        s.silenceMinutes = m_limits.value(s.address, 0);
    Q_EMIT servicesChanged();
}

void ServiceSupervisor::frameReceived(const QString &address, const QString &name,
                                      const QDateTime &at)
{
    ServiceStatus &s = entry(address, at);
    if (!name.isEmpty())
        s.name = name;
    // The daily count is reset only here, when a frame of a new day arrives: a count of 7 from
    // yesterday becomes 1 with today's first frame.
    if (s.lastFrame.isValid() && s.lastFrame.date() != at.date())
        s.framesToday = 0;
    ++s.framesToday;
    s.lastFrame = at;
    // Any frame proves the service is there, whatever it was before.
    moveTo(s, ServiceState::Active, at);
    Q_EMIT servicesChanged();
}

void ServiceSupervisor::quitReceived(const QString &address, const QDateTime &at)
{
    moveTo(entry(address, at), ServiceState::SignedOff, at);
    Q_EMIT servicesChanged();
}

void ServiceSupervisor::subscriptionResult(const QString &address, bool ok, const QString &answer,
                                           const QDateTime &at)
{
    ServiceStatus &s = entry(address, at);
    s.lastSubscription = at;
    s.subscriptionAnswer = answer;
    // A working subscription returns even a signed-off or unreachable service to active.
    moveTo(s, ok ? ServiceState::Active : ServiceState::Unreachable, at);
    Q_EMIT servicesChanged();
}

void ServiceSupervisor::checkSilence(const QDateTime &now)
{
    bool changed = false;
    // Indexed, with the size re-read on each pass, because stateChanged handlers may add services
    // while the loop runs.
    for (qsizetype i = 0; i < m_services.size(); ++i) {
        ServiceStatus &s = m_services[i];
        // Only active services can fall silent, so a silent one is not signalled again and a
        // signed-off or unreachable one keeps its state.
        if (s.silenceMinutes <= 0 || s.state != ServiceState::Active)
            continue;
        // A service never heard from is measured from when it became known.
        const QDateTime heard = s.lastFrame.isValid() ? s.lastFrame : s.since;
        // Strictly longer than the limit: with 5 minutes and the last frame at 10:00:00, 10:05:00
        // (300 seconds) stays active and 10:05:01 goes silent.
        if (heard.secsTo(now) > qint64(s.silenceMinutes) * 60) {
            moveTo(m_services[i], ServiceState::Silent, now);
            changed = true;
        }
    }
    if (changed)
        Q_EMIT servicesChanged();
}

QList<ServiceStatus> ServiceSupervisor::services() const
{
    return m_services;
}

std::optional<ServiceStatus> ServiceSupervisor::service(const QString &address) const
{
    for (const ServiceStatus &s : m_services) {
        if (s.address == address)
            return s;
    }
    return std::nullopt;
}

ServiceSupervisor::Health ServiceSupervisor::health() const
{
    Health h = Health::Good;
    // Any signed-off or unreachable service decides Bad at once; silent ones only lower Good to
    // Warning.
    for (const ServiceStatus &s : m_services) {
        if (s.state == ServiceState::SignedOff || s.state == ServiceState::Unreachable)
            return Health::Bad;
        if (s.state == ServiceState::Silent)
            h = Health::Warning;
    }
    return h;
}

QStringList ServiceSupervisor::troubleLines() const
{
    QStringList lines;
    for (const ServiceStatus &s : m_services) {
        if (s.state == ServiceState::Active)
            continue;
        const QString who =
            s.name.isEmpty() ? s.address : QStringLiteral("%1 (%2)").arg(s.address, s.name);
        lines << QStringLiteral("%1: %2").arg(who, serviceStateCaption(s.state));
    }
    return lines;
}

} // namespace tarnwick
