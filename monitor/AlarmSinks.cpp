#include "monitor/AlarmSinks.h"

#include <QObject>
#include <algorithm>

namespace tarnwick {

void AlarmSinks::addSink(AlarmSink *sink)
{
    if (!sink)
        return;
    QObject *object = dynamic_cast<QObject *>(sink);
    m_sinks.push_back({sink, object, object != nullptr});
}

void AlarmSinks::removeSink(AlarmSink *sink)
{
    std::erase_if(m_sinks, [sink](const Entry &e) { return e.sink == sink; });
}

void AlarmSinks::raiseAlarm(const Alarm &alarm)
{
    // A sink may add or remove sinks while it takes the alarm: go over a copy.
    const std::vector<Entry> sinks = m_sinks;
    for (const Entry &e : sinks) {
        if (e.tracked && !e.object)
            continue;
        if (std::none_of(m_sinks.cbegin(), m_sinks.cend(),
                         [&e](const Entry &now) { return now.sink == e.sink; }))
            continue; // removed by a sink before it
        e.sink->raiseAlarm(alarm);
    }
}

} // namespace tarnwick
