#pragma once

#include "intake/IntakeHub.h"
#include "monitor/AlarmSinks.h"
#include "platform/dialogs/Hints.h"
#include "platform/sound/WavePlayer.h"
#include "reports/ReportCommands.h"

#include <QMainWindow>
#include <functional>
#include <memory>

namespace Ui {
class TfTarnwick;
}

class QTabBar;
class QMenu;
class QLabel;

namespace tarnwick {

class AlarmSoundGate;
class DataGrid;
class LiveView;
class FormStorage;
class LiveMonitor;
class ProblemsSetup;
struct TRegistration;
class MemDataset;
class RegistryStore;
class ReportView;
class Styles;
class TDataSourceLocator;
class TdmMain;
class TdmTarnwick;

// What the main window uses but does not make itself, so that tests can hand in their own.
struct MainWindowServices
{
    std::unique_ptr<WavePlayer> player;
    // The intake opened at start-up, before the window; without one the window makes its own
    // and opens it at its first showing.
    std::unique_ptr<IntakeHub> intake;

    // The services of a real run: the wave player on the desktop's sound system.
    static MainWindowServices standard();
};

// The main window: home of the report, the live list, the settings and the database connection
// for the whole run.
class TfTarnwick : public QMainWindow
{
    Q_OBJECT
public:
    // The language code is the program-wide one: read at start, changed by the language
    // entries, written back at the end of the run. The services have no default, so that a
    // test never plays on the real sound card without asking for it.
    TfTarnwick(RegistryStore *store, QString *languageCode, MainWindowServices services,
               QWidget *parent = nullptr);
    ~TfTarnwick() override;

    // The first showing: stored settings restored, then the database connection obtained.
    void showFirstTime();

    FormStorage *storForm() const { return m_storForm; }
    TdmMain *dataModule() const { return dmMain; }
    TdmTarnwick *serviceModule() const { return dmTarnwick; }
    Styles *styles() const { return m_styles; }
    ReportView *report() const { return m_report; }
    MemDataset *liveList() const;
    LiveMonitor *liveMonitor() const { return m_liveMonitor; }
    WavePlayer *player() const { return m_player.get(); }
    ReportCommands *reportCommands() const { return m_reportCommands; }
    ReportRange savedRange() const { return m_reportCommands->savedRange(); }
    bool firstReportSwitch() const { return m_reportCommands->firstReportSwitch(); }

    // The view switch and the report's controls.
    void tabMainChange();
    void ShowReportControls(bool show) { m_reportCommands->ShowReportControls(show); }

    // Registration intake: the port listened on (0 when not listening), and the processing that
    // each registration is handed to on the user-interface thread (unset: the registration is
    // simply taken).
    int listenerPort() const { return m_intake ? m_intake->port() : 0; }
    void setRegistrationProcessor(std::function<void(const TRegistration &)> processor)
    {
        m_processRegistration = std::move(processor);
    }
    // The intake: its problems (dropped frames, refused senders) and its status.
    IntakeHub *intake() const { return m_intake.get(); }
    // What remote senders and a lost database cause, listed and shown without a box.
    ProblemsSetup *problems() const { return m_problems; }

    // Where the class reactions' alarms go: the alert window and whatever else is added.
    AlarmSinks &alarmSinks() { return m_alarmSinks; }

Q_SIGNALS:
    // The first showing has finished (stored settings applied, connection attempted).
    void firstShowDone();
    // The settings dialog stored another listener port: the listener is to reopen on it.
    void listenerPortChanged(int port);
    // The operator accepted the settings dialog: its values are the window's now.
    void settingsAccepted();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void FormDestroy();
    void setupActions();
    void setupTabs();
    void setupLiveList();
    void setupLiveMonitor();
    void setupLiveView();
    void setupReport();
    void setupDataModules();
    void setupSettingsCommand();
    void restoreGridLayouts();
    void setupMessageBoxes();
    void declareStoredProperties();
    void storFormRestorePlacement();
    void actDatabaseExecute();
    void Prikaz1Click();
    void evAppHint(const QString &hint);
    void actAboutExecute();
    void setupIntake();

    // Components that the Parts name keep their names; where the window hands one out through
    // an accessor of that name, the member carries m_ as everything else does.
    std::unique_ptr<Ui::TfTarnwick> ui;
    RegistryStore *m_store;
    QString *m_language;
    FormStorage *m_storForm = nullptr;
    TdmMain *dmMain = nullptr;
    TdmTarnwick *dmTarnwick = nullptr;
    Styles *m_styles = nullptr;
    std::unique_ptr<WavePlayer> m_player;
    TDataSourceLocator *dsLoc = nullptr;
    QTabBar *tabMain = nullptr;
    AlarmSinks m_alarmSinks;
    std::unique_ptr<AlarmSoundGate> m_soundGate; // the live sound, as the alarm console decides
    LiveMonitor *m_liveMonitor = nullptr;
    LiveView *m_liveView = nullptr;
    DataGrid *gridRegs = nullptr;
    ReportView *m_report = nullptr;
    ReportCommands *m_reportCommands = nullptr;
    DataGrid *gridRep = nullptr;
    QMenu *popGridRegs = nullptr;
    bool m_firstShown = false;
    std::unique_ptr<IntakeHub> m_intake; // the ring with ringLock, serv and thConnect
    std::function<void(const TRegistration &)> m_processRegistration;
    ProblemsSetup *m_problems = nullptr;
    QLabel *lblListener = nullptr;
};

} // namespace tarnwick
