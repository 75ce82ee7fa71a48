#include "monitor/DisplayPacer.h"

#include <algorithm>

namespace tarnwick {

DisplayPacer::DisplayPacer(std::function<void()> hold, std::function<void()> release,
                           int intervalMs, QObject *parent)
    : QObject(parent), m_hold(std::move(hold)), m_release(std::move(release)),
      m_intervalMs(intervalMs)
{
    m_timer.setSingleShot(true);
    // A coarse timer may come up to 5 % early, which would let two repaints closer than the
    // interval.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &DisplayPacer::releaseNow);
}

DisplayPacer::~DisplayPacer()
{
    if (m_held)
        m_release();
}

void DisplayPacer::rowArriving()
{
    if (m_held)
        return;
    m_held = true;
    m_hold();
    const qint64 since = m_sinceRelease.isValid() ? m_sinceRelease.elapsed() : m_intervalMs;
    m_timer.start(int(std::max<qint64>(0, m_intervalMs - since)));
}

void DisplayPacer::releaseNow()
{
    if (!m_held)
        return;
    m_held = false;
    m_release();
    // From the end of the showing (the grid's rebuild), so that the repaints it posts, not
    // only the releases, keep the interval.
    m_sinceRelease.start();
}

} // namespace tarnwick
