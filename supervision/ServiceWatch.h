#pragma once

#include "intake/ServiceSupervisor.h"
#include "supervision/SupervisionAlarms.h"

#include <QObject>
#include <QTimer>

namespace tarnwick {

class AlarmSink;
class HostResolver;
class IntakeHub;

// The communication services watched through the intake: every registration and QUIT frame
// and every subscription's outcome moves its sender's state (ServiceSupervisor), a timer finds
// the services that fell silent, and each change of state goes to the alarm sink as a
// supervision alarm (a change into "tih", "odjavljen" or "nedostupan" raises one, the return to
// "aktivan" closes them). The times are the program's clock (Clock), so a test can move it.
class ServiceWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int checkIntervalMs = 5000;

    // alarms may be null (nothing raised); workstation names this computer in the alarms.
    ServiceWatch(AlarmSink *alarms, const QString &workstation, QObject *parent = nullptr);
    ~ServiceWatch() override;

    ServiceSupervisor *supervisor() { return &m_supervisor; }
    const ServiceSupervisor *supervisor() const { return &m_supervisor; }

    // Listens to the hub's registrations and QUIT frames and to its worker's subscriptions.
    void attach(IntakeHub &hub);
    // The services the installation lists by computer name: each one whose name resolves is
    // watched by its address from then on.
    void addInstallationServices(const QStringList &computerNames);
    // Silence limits by address, in minutes (0 or none: off).
    void setSilenceLimits(const QHash<QString, int> &minutesByAddress);

    // Every service whose limit has passed goes silent (the timer calls it).
    void check();
    void setCheckInterval(int ms) { m_timer.setInterval(ms); }

private:
    void stateChanged(const ServiceStatus &status, ServiceState from);

    ServiceSupervisor m_supervisor;
    AlarmSink *m_alarms;
    QString m_workstation;
    HostResolver *m_resolver;
    QTimer m_timer;
};

} // namespace tarnwick
