#pragma once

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

class AlertTarget;
class DataGrid;
class FormStorage;
class LiveMonitor;
class ProblemsSetup;
class RegistrationListener;
class RegistrationRing;
class SubscriptionWorker;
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
    // entries, written back at the end of the run.
    TfTarnwick(RegistryStore *store, QString *languageCode,
               MainWindowServices services = MainWindowServices::standard(),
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
    ProblemsSetup *problems() const { return m_problems; }
    ReportRange savedRange() const;
    bool firstReportSwitch() const;

    // The view switch and the report's controls.
    void tabMainChange();
    void ShowReportControls(bool show);

    // Registration intake: the listener on a new port (the settings dialog), the port listened
    // on (0 when not listening), and the processing that each registration is handed to on the
    // user-interface thread (unset: the registration is simply taken).
    void reopenListener(int port);
    int listenerPort() const;
    void setRegistrationProcessor(std::function<void(const TRegistration &)> processor);

Q_SIGNALS:
    // The first showing has finished (stored settings applied, connection attempted).
    void firstShowDone();
    // The settings dialog stored another listener port: the listener is to reopen on it.
    void listenerPortChanged(int port);

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    void FormCreate();
    void FormDestroy();
    void setupActions();
    void setupTabs();
    void setupLiveList();
    void setupLiveMonitor();
    void setupReport();
    void setupGridTexts();
    void setupDataModules();
    void restoreGridLayouts();
    void setupMessageBoxes();
    void declareStoredProperties();
    void storFormRestorePlacement();
    void actDatabaseExecute();
    void Prikaz1Click();
    void evAppHint(const QString &hint);
    void actAboutExecute();
    void setupSettings();
    void actSettingsExecute();
    void langEnglishExecute();
    void langSerbianExecute();
    void updateLanguageActions();
    void setupIntake();
    void closeIntake();
    void ProcessRegistration(int slot);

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
    std::unique_ptr<AlertTarget> m_alertTarget;
    LiveMonitor *m_liveMonitor = nullptr;
    DataGrid *gridRegs = nullptr;
    ReportView *m_report = nullptr;
    ReportCommands *m_reportCommands = nullptr;
    ProblemsSetup *m_problems = nullptr;
    DataGrid *gridRep = nullptr;
    QMenu *popGridRegs = nullptr;
    bool m_firstShown = false;
    std::unique_ptr<RegistrationRing> m_ring; // with ringLock
    std::unique_ptr<RegistrationListener> serv;
    SubscriptionWorker *thConnect = nullptr;
    QLabel *lblListener = nullptr;
    std::function<void(const TRegistration &)> m_processRegistration;
};

extern TfTarnwick *fTarnwick;

} // namespace tarnwick
