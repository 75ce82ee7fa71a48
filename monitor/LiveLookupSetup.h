#pragma once

#include "monitor/LiveFeed.h"

#include <QLabel>
#include <chrono>

class QObject;
class QStatusBar;

namespace tarnwick {

class FormStorage;
class IntakeHub;
class LiveMonitor;
class LookupStage;
class ProblemsSetup;
class TADOConnectionMSSQL;

// The stored time limit of one lookup (LookupTimeLimit, seconds), within its bounds.
std::chrono::milliseconds storedLookupTimeLimit(const FormStorage &storage);

// The status bar's notice while the database does not answer lookups in time, with how many
// registrations were listed without its data meanwhile; hidden while it answers.
class LookupStatusLabel : public QLabel
{
    Q_OBJECT
public:
    explicit LookupStatusLabel(LookupStage *stage, QWidget *parent = nullptr);

private:
    void refresh(bool slow, int unanswered);
};

struct LiveLookupParts
{
    IntakeHub *hub = nullptr;
    LiveMonitor *monitor = nullptr;
    TADOConnectionMSSQL *connection = nullptr; // connMain: the lookups follow its string
    const FormStorage *storage = nullptr;      // the time limit
    QStatusBar *statusBar = nullptr;
    QObject *owner = nullptr;
    // Where a registration that fails goes (the list of problems, the bar of a lost database);
    // without it, the general error box.
    ProblemsSetup *problems = nullptr;
};

// The live lookup as the main window runs it: the lookup stage following the window's
// connection, the feed from the hub's ring through the stage to the monitor, failures to the
// problems, and the notice in the status bar. Returns the feed (a child of owner, with
// the stage as its child): deleting it joins the stage's workers.
LiveFeed *setUpLiveLookup(const LiveLookupParts &parts);

} // namespace tarnwick
