/*
 * Fills an AlarmConsoleContext from the main window's storage, styles, player, database connection
 * and the menus found by object name. It then creates the console and adds its queue as a sink of
 * the window's alarms. attachAlertWindow later finds that console among the window's children.
 */
#include "app/AlarmConsoleWiring.h"

#include "alarms/AlarmConsoleSetup.h"
#include "alarms/AlarmQueue.h"
#include "app/uTarnwick.h"
#include "db/uDMMain.h"
#include "platform/grid/DataGrid.h"
#include "reports/ExportCommand.h"

#include <QAbstractItemModel>
#include <QMenu>

namespace tarnwick {

AlarmConsole *wireAlarmConsole(TfTarnwick &window, AlarmSoundGate *gate)
{
    AlarmConsoleContext context;
    context.window = &window;
    context.storForm = window.storForm();
    context.styles = window.styles();
    context.player = window.player();
    context.soundGate = gate;
    // findChild gives null when no menu has that name, and the context then holds null.
    context.fileMenu = window.findChild<QMenu *>(QStringLiteral("Fajl1"));
    context.viewMenu = window.findChild<QMenu *>(QStringLiteral("Prikaz1"));
    // Without a data module there is no connection to hand on.
    context.connMain = window.dataModule() ? window.dataModule()->connMain : nullptr;
    context.exportList = [](QAbstractItemModel *model, QWidget *parent) {
        // The list as the panel shows it, one column per field, through the grids' exporter.
        DataGrid grid;
        grid.setViewName(QStringLiteral("gridAlarms"));
        grid.setModel(model);
        ExportCommand::run(parent, grid);
    };
    auto *console = new AlarmConsole(std::move(context));
    window.alarmSinks().addSink(console->queue());
    return console;
}

void attachAlertWindow(TfTarnwick &window, TfAlert &alert)
{
    // Without a console, the alert window is left unattached.
    if (auto *console = window.findChild<AlarmConsole *>())
        console->attachAlertWindow(&alert);
}

} // namespace tarnwick
