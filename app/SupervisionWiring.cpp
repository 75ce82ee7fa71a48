#include "app/SupervisionWiring.h"

#include "alarms/AlarmConsoleSetup.h"
#include "alarms/AlarmQueue.h"
#include "app/uTarnwick.h"
#include "db/uDMMain.h"
#include "supervision/SupervisionSetup.h"

#include <QMenu>

namespace tarnwick {

Supervision *wireSupervision(TfTarnwick &window, AlarmConsole *console)
{
    SupervisionContext context;
    context.window = &window;
    context.viewMenu = window.findChild<QMenu *>(QStringLiteral("Prikaz1"));
    context.storForm = window.storForm();
    context.intake = window.intake();
    context.connMain = window.dataModule() ? window.dataModule()->connMain : nullptr;
    // Straight into the console's journal and list: a service's health is no event at a door,
    // so the alert window does not pop up for it.
    context.alarms = console ? console->queue() : nullptr;
    if (console)
        context.workstation = console->queue()->identity().workstation;
    return new Supervision(std::move(context));
}

} // namespace tarnwick
