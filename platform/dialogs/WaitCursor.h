#pragma once

#include <QApplication>

namespace tarnwick {

// The hourglass for as long as a command holds the window (a report, an export); restored on
// every way out, an exception included.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace tarnwick
