#pragma once

#include <functional>

class QAction;
class QBoxLayout;
class QMenu;
class QTabBar;
class QToolBar;
class QWidget;

namespace tarnwick {

class DataGrid;
class FormStorage;
class LiveMonitor;
class LiveView;
class ReportCommands;
class TADOConnectionMSSQL;

// What the live view is wired into: the window's parts, passed in so that a test can build them.
struct LiveViewParts
{
    QWidget *window = nullptr;
    QTabBar *tabMain = nullptr;      // "Uživo" (0) and "Izveštaj" (1)
    DataGrid *gridRegs = nullptr;    // the live list, already attached to the monitor
    QBoxLayout *layClient = nullptr; // where gridRegs sits; the live view takes its place
    QWidget *pnlImage = nullptr;     // the picture panel: the report's pictures or the photo check
    QWidget *reportImage = nullptr;  // the report's picture in it, hidden in the live view
    QToolBar *toolBar = nullptr;     // "Pauza" goes to its end
    QMenu *viewMenu = nullptr;       // "Prikaz": "Uživo" and "Izveštaj" go to its top
    QAction *runReport = nullptr;    // "Kreiranje izveštaja": F5, from either view
    FormStorage *storage = nullptr;  // the chosen view, the followed doors
    LiveMonitor *monitor = nullptr;
    ReportCommands *reportCommands = nullptr;
    std::function<TADOConnectionMSSQL *()> connection; // for the holders' photos
};

// The live view "Uživo" beside the report's view "Izveštaj": shown by tabs and by "Prikaz" →
// "Uživo" (Ctrl+1) and "Izveštaj" (Ctrl+2); the chosen view is stored, and the first start
// shows the live view (the window switches to it once the report's first view switch has set
// the pickers). "Kreiranje izveštaja" (also F5) switches to the report and runs it. A double
// click on a live row runs the report over the hour around that registration and focuses its
// row there.
LiveView *setUpLiveView(const LiveViewParts &parts);

} // namespace tarnwick
