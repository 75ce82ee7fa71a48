#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

namespace tarnwick {

// Lets a list that takes hundreds of rows a second repaint at most once per interval: the
// first row after a quiet spell is shown on the next turn of the event loop, and while rows keep
// coming the display stays held until an interval has passed since it was last shown. Each
// release rebuilds the whole grid, so at 500 rows a second this, not the rows, bounds the
// window's work; and nobody can read a list that moves faster than this anyway.
class DisplayPacer : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultIntervalMs = 50;

    // hold and release are called in pairs, release at the latest when the pacer goes.
    DisplayPacer(std::function<void()> hold, std::function<void()> release,
                 int intervalMs = defaultIntervalMs, QObject *parent = nullptr);
    ~DisplayPacer() override;

    // A row is about to be listed: the display is held (if it is not) until its release is due.
    void rowArriving();
    bool isHeld() const { return m_held; }

private:
    void releaseNow();

    std::function<void()> m_hold;
    std::function<void()> m_release;
    int m_intervalMs;
    QTimer m_timer;
    QElapsedTimer m_sinceRelease;
    bool m_held = false;
};

} // namespace tarnwick
