#pragma once

#include "intake/TRegistration.h"
#include "monitor/DisplayPacer.h"

#include <QObject>
#include <QPointer>
#include <functional>

namespace tarnwick {

class IntakeHub;
class LiveMonitor;
class LookupStage;
struct LiveEvent;

// The live path from the intake's ring to the list: a registration leaves the ring only when
// the lookup stage has room for it (the ring, and behind it the listener, hold the rest in
// order), and each answer of the stage is listed by the monitor on this thread, in arrival
// order. Nothing here waits for the database. The rows listed while the display is held
// (DisplayPacer: at most one showing per 50 ms) are shown together: the grid is rebuilt and
// scrolled once for them, not once per row.
class LiveFeed : public QObject
{
    Q_OBJECT
public:
    // hub, stage and monitor must outlive the feed (the hub may go first: it is left alone then).
    LiveFeed(IntakeHub *hub, LookupStage *stage, LiveMonitor *monitor, QObject *parent = nullptr);
    ~LiveFeed() override;

    // The hub's processor: hands the registration to the stage.
    void submit(const TRegistration &registration);

    // How each registration's listing is run: the guard calls list and deals with what it
    // throws (the window's problems list). Without one, a failure is emitted as failed().
    using Guard = std::function<void(const TRegistration &, const std::function<void()> &list)>;
    void setGuard(Guard guard) { m_guard = std::move(guard); }

    LookupStage *stage() const { return m_stage; }

Q_SIGNALS:
    // A registration listed with an error (a text that does not read, a database error), when
    // no guard is set: the message.
    void failed(const QString &message);

private:
    void list(const LiveEvent &event);

    QPointer<IntakeHub> m_hub;
    LookupStage *m_stage;
    LiveMonitor *m_monitor;
    DisplayPacer m_pacer;
    Guard m_guard;
};

} // namespace tarnwick
