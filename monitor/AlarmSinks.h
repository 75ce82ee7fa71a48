#pragma once

#include "monitor/Alarm.h"

#include <QPointer>
#include <vector>

class QObject;

namespace tarnwick {

// Hands each alarm to every sink added, in the order they were added. A sink that is also a
// QObject (the alert window) may be destroyed before the list: it is skipped from then on.
class AlarmSinks : public AlarmSink
{
public:
    void addSink(AlarmSink *sink);
    void removeSink(AlarmSink *sink);
    void raiseAlarm(const Alarm &alarm) override;

private:
    struct Entry
    {
        AlarmSink *sink;
        QPointer<QObject> object; // the same sink as a QObject, when it is one
        bool tracked;             // object was set: null now means the sink is gone
    };
    std::vector<Entry> m_sinks;
};

} // namespace tarnwick
