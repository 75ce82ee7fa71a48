#include "monitor/LiveFeed.h"

#include "intake/IntakeHub.h"
#include "monitor/LiveMonitor.h"
#include "monitor/LookupStage.h"
#include "platform/core/Error.h"

namespace tarnwick {

LiveFeed::LiveFeed(IntakeHub *hub, LookupStage *stage, LiveMonitor *monitor, QObject *parent)
    : QObject(parent), m_hub(hub), m_stage(stage), m_monitor(monitor),
      m_pacer([monitor] { monitor->holdDisplay(); }, [monitor] { monitor->releaseDisplay(); })
{
    if (m_hub) {
        m_hub->setReady([stage] { return stage->hasRoom(); });
        connect(stage, &LookupStage::roomAvailable, m_hub.data(), &IntakeHub::resume);
    }
    connect(stage, &LookupStage::lookedUp, this, &LiveFeed::list);
}

LiveFeed::~LiveFeed()
{
    if (m_hub)
        m_hub->setReady({});
}

void LiveFeed::submit(const TRegistration &registration)
{
    m_stage->submit(registration);
}

void LiveFeed::list(const LiveEvent &event)
{
    m_pacer.rowArriving();
    // The row is in the list whatever list() throws, and the stage has let it go: whoever
    // deals with the failure may run an event loop, in which the rows behind it are listed.
    if (m_guard) {
        m_guard(event.registration, [this, &event] { m_monitor->list(event); });
        return;
    }
    try {
        m_monitor->list(event);
    } catch (const std::exception &e) {
        Q_EMIT failed(messageOf(e));
    }
}

} // namespace tarnwick
