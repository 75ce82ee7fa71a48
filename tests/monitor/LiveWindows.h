#pragma once

#include "app/uTarnwick.h"
#include "db/DataSourceLocator.h"
#include "monitor/uAlertForm.h"
#include "platform/core/Trace.h"
#include "platform/dialogs/MessageBoxes.h"

#include <memory>

namespace tarnwick::livetest {

// Ends a test's windows as the program ends them (the alert window the main window reaches
// first) and takes back the hooks the test put in place of the operator.
inline void closeLiveWindows(std::unique_ptr<TfAlert> &alert, std::unique_ptr<TfTarnwick> &window)
{
    if (window && alert)
        window->alarmSinks().removeSink(alert.get());
    alert.reset();
    window.reset();
    setTraceListener({});
    MessageBoxes::setInterceptor({});
    TDataSourceLocator::setAnswerer({});
}

} // namespace tarnwick::livetest
