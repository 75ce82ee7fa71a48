#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace tarnwick {

// The health of one communication service, as the operator sees it.
enum class ServiceState
{
    Active,      // "aktivan": it sends, or nothing says otherwise
    Silent,      // "tih": no frame for longer than its silence limit
    SignedOff,   // "odjavljen": it sent QUIT, until its next frame or a subscription that works
    Unreachable, // "nedostupan": a subscription to it failed
};

// The state's caption in the interface's language.
QString serviceStateCaption(ServiceState state);

struct ServiceStatus
{
    QString address; // the computer its frames come from: what identifies a service
    QString name;    // its computer name, when known
    ServiceState state = ServiceState::Active;
    QDateTime since;     // when it entered this state
    QDateTime lastFrame; // invalid before its first frame
    int framesToday = 0;
    QDateTime lastSubscription; // the last subscription sent to it, and its outcome
    QString subscriptionAnswer;
    int silenceMinutes = 0; // 0: never silent
};

// Keeps the list of communication services and the state of each: every address that has sent
// frames, and the ones the installation lists, which may not have sent yet. Each change of state
// is signalled once, so that the alarm console raises a supervision alarm for the change into
// silent, signed off or unreachable, and marks it normal at the return to active.
//
// Driven from the window's thread: the times are passed in (the clock is the caller's), and
// checkSilence() is called by a timer.
class ServiceSupervisor : public QObject
{
    Q_OBJECT
public:
    explicit ServiceSupervisor(QObject *parent = nullptr);

    // A service the installation lists: watched from now, as if it had just been heard from.
    void addKnown(const QString &address, const QString &name, const QDateTime &now);
    // No longer watched (a workstation that ended its run in order): it leaves the list, with
    // no change of state signalled.
    void remove(const QString &address);
    // Silence limits per address, in minutes (0 or missing: off). Replaces the previous ones.
    void setSilenceLimits(const QHash<QString, int> &minutesByAddress);

    void frameReceived(const QString &address, const QString &name, const QDateTime &at);
    void quitReceived(const QString &address, const QDateTime &at);
    void subscriptionResult(const QString &address, bool ok, const QString &answer,
                            const QDateTime &at);
    // Every service whose limit has passed since its last frame goes silent.
    void checkSilence(const QDateTime &now);

    QList<ServiceStatus> services() const; // in the order they became known
    std::optional<ServiceStatus> service(const QString &address) const;

    enum class Health
    {
        Good,    // every service active (or none known)
        Warning, // one or more silent
        Bad,     // one or more unreachable or signed off
    };
    Health health() const;
    // One line per service that is not active: "10.0.0.5 (porvik1): tih".
    QStringList troubleLines() const;

Q_SIGNALS:
    void stateChanged(const ServiceStatus &service, tarnwick::ServiceState from);
    // Any change of a listed value, for the services panel.
    void servicesChanged();

private:
    ServiceStatus &entry(const QString &address, const QDateTime &now);
    void moveTo(ServiceStatus &s, ServiceState to, const QDateTime &at);

    QList<ServiceStatus> m_services;
    QHash<QString, int> m_limits;
};

} // namespace tarnwick

Q_DECLARE_METATYPE(tarnwick::ServiceStatus)
