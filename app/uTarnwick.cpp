#include "app/uTarnwick.h"

#include "ui_uTarnwick.h"

#include "alarms/AlarmSoundGate.h"
#include "app/AlarmConsoleWiring.h"
#include "app/IntakeSetup.h"
#include "app/SettingsNotice.h"
#include "app/SupervisionWiring.h"
#include "app/uDlgAboutTW.h"
#include "db/ADOConnectionMSSQL.h"
#include "db/ConnectionPrompts.h"
#include "db/DataSourceLocator.h"
#include "db/DatabaseStatusLabel.h"
#include "db/uDMMain.h"
#include "db/uDMTarnwick.h"
#include "i18n/ComponentTranslation.h"
#include "i18n/LanguageEntries.h"
#include "liveview/LiveViewSetup.h"
#include "monitor/LiveList.h"
#include "monitor/LiveMonitor.h"
#include "monitor/SoundStatusLabel.h"
#include "monitor/Styles.h"
#include "platform/catalogue/Translation.h"
#include "platform/core/Clock.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/dataset/QueryDataset.h"
#include "platform/dialogs/MessageBoxes.h"
#include "platform/grid/DataGrid.h"
#include "platform/sound/CanberraWavePlayer.h"
#include "platform/store/RegistryStore.h"
#include "problems/ProblemsSetup.h"
#include "reports/ImageBox.h"
#include "reports/PhotoPanelSplit.h"
#include "reports/ReportView.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"
#include "settingsdialog/SettingsCommand.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTimer>

namespace tarnwick {

MainWindowServices MainWindowServices::standard()
{
    MainWindowServices services;
    services.player = std::make_unique<CanberraWavePlayer>();
    return services;
}

TfTarnwick::TfTarnwick(RegistryStore *store, QString *languageCode, MainWindowServices services,
                       QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TfTarnwick>()), m_store(store),
      m_language(languageCode), m_player(std::move(services.player)),
      m_intake(std::move(services.intake))
{
    ui->setupUi(this);
    m_styles = new Styles(this);
    setWindowIcon(QIcon(QStringLiteral(":/icons/tarnwick.svg")));
    m_storForm = new FormStorage(m_store, QStringLiteral("fTarnwick\\"), this, true, this);
    storedvalues::declare(*m_storForm);
    sayStoredValueNotices(*m_storForm, this);
    m_storForm->setAfterRestore([this] {
        // The connection prompt is modal: it runs once the window is on screen.
        QTimer::singleShot(0, this, [this] {
            try {
                storFormRestorePlacement();
            } catch (const std::exception &e) {
                // The stored database could not be opened: the window goes on without one.
                MessageBoxes::showGeneralError(messageOf(e));
            }
            Q_EMIT firstShowDone();
        });
    });
    FormCreate();
}

TfTarnwick::~TfTarnwick()
{
    FormDestroy();
}

void TfTarnwick::setupActions()
{
    applyHint(ui->actClose, Tr::tr("Kraj rada|Kraj rada"));
    applyHint(ui->actSettings, Tr::tr("Podesavanja|Podesavanja"));
    applyHint(ui->Podesavanja1, Tr::tr("Podesavanja|Podesavanja"));
    applyHint(ui->actColumns, Tr::tr("Kolone|Kolone"));
    applyHint(ui->actDatabase, Tr::tr("Baza podataka|Baza podataka"));
    applyHint(ui->actAbout, Tr::tr("O programu|O programu"));
    applyHint(ui->Izvestaj1, Tr::tr("Izvestaj|Izvestaj"));
    applyHint(ui->IzvozuExcel1, Tr::tr("Izvoz u Excel|Izvoz u Excel"));
    applyHint(ui->Panelzagrupisanje1, Tr::tr("Panel za grupisanje"));

    connect(ui->actClose, &QAction::triggered, this, &QWidget::close);
    connect(ui->actAbout, &QAction::triggered, this, &TfTarnwick::actAboutExecute);
    connect(ui->actDatabase, &QAction::triggered, this, &TfTarnwick::actDatabaseExecute);
    connect(ui->Prikaz1, &QMenu::aboutToShow, this, &TfTarnwick::Prikaz1Click);
    i18n::setUpLanguageEntries(ui->langEnglish, ui->langSerbian, {ui->Jezik1, ui->Prikaz1},
                               m_language);
    connect(ui->Podesavanja1, &QAction::triggered, ui->actSettings, &QAction::trigger);
}

void TfTarnwick::setupTabs()
{
    tabMain = new QTabBar(ui->pnlClient);
    tabMain->setObjectName(QStringLiteral("tabMain"));
    tabMain->setShape(QTabBar::RoundedNorth);
    tabMain->setDrawBase(false);
    tabMain->setDocumentMode(true);
    tabMain->addTab(Tr::tr("Registracije"));
    tabMain->addTab(Tr::tr("Izveštaj"));
    tabMain->setCurrentIndex(1);
    tabMain->hide();
    ui->layClient->addWidget(tabMain);
    connect(tabMain, &QTabBar::currentChanged, this, [this] { tabMainChange(); });
}

namespace {
const QString gridLayoutKey = QStringLiteral("Grids\\GridEvents");
} // namespace

void TfTarnwick::setupLiveList()
{
    // The live list: kept in memory, never shown while the selector stands on the report. Its
    // rows and columns come with the live monitor (setupLiveMonitor).
    gridRegs = new DataGrid(ui->pnlClient);
    gridRegs->setObjectName(QStringLiteral("gridRegs"));
    ui->layClient->addWidget(gridRegs, 1);
    popGridRegs = createLiveListMenu(*gridRegs, this, ui->Podesavanja1, ui->actColumns,
                                     [this] { m_reportCommands->exportGrid(gridRegs); });
}

void TfTarnwick::setupReport()
{
    m_report = new ReportView(
        ui->pnlClient, ui->pnlImage, m_storForm, m_styles,
        [this] { return dmMain ? dmMain->connMain : nullptr; }, this);
    gridRep = m_report->gridRep();
    ui->layClient->addWidget(gridRep, 1);

    ReportControls controls;
    controls.dtDateFrom = ui->dtDateFrom;
    controls.dtDateTo = ui->dtDateTo;
    controls.dtTimeFrom = ui->dtTimeFrom;
    controls.dtTimeTo = ui->dtTimeTo;
    controls.lblFrom = ui->lblFrom;
    controls.lblTo = ui->lblTo;
    controls.tbReport = ui->tbReport;
    controls.Izvestaj1 = ui->Izvestaj1;
    controls.IzvozuExcel1 = ui->IzvozuExcel1;
    controls.Panelzagrupisanje1 = ui->Panelzagrupisanje1;
    m_reportCommands = new ReportCommands(controls, m_report, this);
    connect(ui->actColumns, &QAction::triggered, m_reportCommands,
            &ReportCommands::actColumnsExecute);
    // The View menu's check mark follows at once.
    connect(m_reportCommands, &ReportCommands::groupPanelToggled, this, &TfTarnwick::Prikaz1Click);

    // The pickers start with both ends at the same minute, so the first view switch puts the
    // current month into them.
    m_reportCommands->setPickersTo(Clock::now());
}

void TfTarnwick::declareStoredProperties()
{
    m_styles->declareStoredColours(*m_storForm);
    m_reportCommands->declareStoredPickers(*m_storForm);
    setUpPhotoPanelSplit(*ui->splMain, *m_storForm);
}

void TfTarnwick::FormCreate()
{
    setupActions();
    setupTabs();
    setupLiveList();
    setupReport();                     // 5. the report starts with its first view switch ahead
    setGridTexts({gridRegs, gridRep}); // 1.
    setupIntake();                     // 2-3. no socket layer to start here; the ring with ringLock
    setupLiveMonitor();                // 4. the live list, empty
    setupLiveView();
    setupDataModules(); // 6.
    setupSettingsCommand();
    wireSupervision(*this, wireAlarmConsole(*this, m_soundGate.get()));
    restoreGridLayouts(); // 7.
    declareStoredProperties();
    m_reportCommands->rememberPickers(); // 8.
    tabMainChange();                     // 9.
    tabMain->setCurrentIndex(0);         // the live view, unless the stored view says otherwise
    // 10. The window's own texts, from its declaration, in the interface language.
    i18n::translateComponent(this);
    setupMessageBoxes();
}

void TfTarnwick::setupDataModules()
{
    // The database connection is opened at the first showing.
    dmMain = new TdmMain(this);
    dmTarnwick = new TdmTarnwick(dmMain, this);
    dsLoc = new TDataSourceLocator(this);
    statusBar()->addPermanentWidget(new DatabaseStatusLabel(dmMain, statusBar()));
    connect(dmMain->connMain, &TADOConnectionMSSQL::opened, m_problems,
            &ProblemsSetup::databaseBack);
    // Rows of one database say nothing about the next one: the report empties when its
    // connection closes (a switch with "Baza podataka..." closes it first).
    connect(dmMain->connMain, &TADOConnectionMSSQL::closed, m_report, [this] {
        m_report->qryRepTW()->close();
        m_report->img()->clear();
    });
}

void TfTarnwick::setupSettingsCommand()
{
    SettingsDialogContext context;
    context.store = m_store;
    context.storForm = m_storForm;
    context.styles = m_styles;
    context.player = m_player.get();
    context.connMain = dmMain->connMain;
    context.tblPorvik = dmTarnwick->tblPorvik;
    context.listenerPortChanged = [this](int port) { Q_EMIT listenerPortChanged(port); };
    // The focused report row shows its snapshot from the new folder at once.
    context.photoFolderChanged = [this](const QString &) { m_report->showSnapshotAgain(); };
    setUpSettingsCommand(ui->actSettings, this, context, [this] { Q_EMIT settingsAccepted(); });
}

void TfTarnwick::restoreGridLayouts()
{
    gridRegs->restoreLayout(*m_store, gridLayoutKey);
    gridRep->restoreLayout(*m_store, gridLayoutKey);
}

void TfTarnwick::setupMessageBoxes()
{
    MessageBoxes::setOwner(this);
    MessageBoxes::setStatusLine([this](const QString &text) { statusBar()->showMessage(text); });
}

void TfTarnwick::setupLiveMonitor()
{
    m_soundGate = std::make_unique<AlarmSoundGate>(*m_player);
    // The player says when sounds cannot play; the status bar tells the operator why.
    auto *soundHealth = new SoundHealth(this);
    if (m_player)
        m_player->setHealth(soundHealth);
    statusBar()->addPermanentWidget(new SoundStatusLabel(soundHealth, statusBar()));
    m_liveMonitor = new LiveMonitor(
        *m_storForm, *m_styles, *m_soundGate, m_alarmSinks,
        [this] { return dmMain ? dmMain->connMain : nullptr; }, this);
    m_liveMonitor->attachView(gridRegs);
}

void TfTarnwick::setupLiveView()
{
    LiveViewParts parts;
    parts.window = this;
    parts.tabMain = tabMain;
    parts.gridRegs = gridRegs;
    parts.layClient = ui->layClient;
    parts.pnlImage = ui->pnlImage;
    parts.reportImage = m_report->img();
    parts.toolBar = ui->tbReport;
    parts.viewMenu = ui->Prikaz1;
    parts.runReport = ui->Izvestaj1;
    parts.storage = m_storForm;
    parts.monitor = m_liveMonitor;
    parts.reportCommands = m_reportCommands;
    parts.connection = [this] { return dmMain ? dmMain->connMain : nullptr; };
    m_liveView = setUpLiveView(parts);
}

MemDataset *TfTarnwick::liveList() const
{
    return m_liveMonitor ? m_liveMonitor->adsRegs() : nullptr;
}

void TfTarnwick::FormDestroy()
{
    // Settings first (when closing did not save them), then the grid layouts, then the data module.
    if (!m_storForm->hasSaved()) {
        try {
            m_storForm->save();
        } catch (const std::exception &e) {
            trace(QStringLiteral("Settings not saved: %1").arg(messageOf(e)));
        }
    }
    gridRegs->saveLayout(*m_store, gridLayoutKey);
    gridRep->saveLayout(*m_store, gridLayoutKey);
    m_intake->close(); // 2. no connection handler runs after this
    // The monitor holds the sound player and the alarm sinks by reference: as a child it would
    // be deleted after the members that own them, so it goes now, while both still exist.
    delete m_liveMonitor;
    m_liveMonitor = nullptr;
    delete dmTarnwick;
    dmTarnwick = nullptr;
    delete dmMain;
    dmMain = nullptr;
    m_intake.reset(); // 4. the ring with ringLock
    MessageBoxes::setStatusLine({});
    if (MessageBoxes::owner() == this)
        MessageBoxes::setOwner(nullptr);
}

void TfTarnwick::showFirstTime()
{
    if (m_firstShown) {
        show();
        return;
    }
    m_firstShown = true;
    bool restored = false;
    try {
        m_storForm->restore();
        restored = m_storForm->isRestored();
    } catch (const std::exception &e) {
        show();
        MessageBoxes::showGeneralError(messageOf(e));
        return;
    }
    show();
    if (!restored)
        Q_EMIT firstShowDone();
    trace(QStringLiteral("Glavni prozor prikazan"));
}

namespace {
StoredConnectionString storedConnectionString(FormStorage *storage)
{
    return {
        [storage] { return storage->readValue(storedvalues::ConnectionString).toString(); },
        [storage](const QString &s) { storage->writeValue(storedvalues::ConnectionString, s); }};
}
} // namespace

void TfTarnwick::storFormRestorePlacement()
{
    if (connectAtStartup(this, *dsLoc, *dmMain, storedConnectionString(m_storForm)))
        close(); // the operator gave up choosing a database: the program ends
}

void TfTarnwick::actDatabaseExecute()
{
    changeDatabaseConnection(this, *dsLoc, *dmMain, storedConnectionString(m_storForm));
}

void TfTarnwick::tabMainChange()
{
    const bool report = tabMain->currentIndex() == 1;
    m_reportCommands->tabMainChange(report);
    gridRegs->setVisible(!report);
    gridRep->setVisible(report);
}

bool TfTarnwick::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip) {
        evAppHint(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TfTarnwick::evAppHint(const QString &hint)
{
    statusBar()->showMessage(longHint(hint));
}

void TfTarnwick::closeEvent(QCloseEvent *event)
{
    MessageBoxes::runShowingErrors([this] { m_storForm->save(); });
    event->accept();
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void TfTarnwick::actAboutExecute()
{
    TDlgAboutTW dialog(m_store, this);
    dialog.exec();
}

void TfTarnwick::Prikaz1Click()
{
    ui->Panelzagrupisanje1->setChecked(tabMain->currentIndex() == 1 &&
                                       gridRep->isGroupPanelVisible());
}

void TfTarnwick::setupIntake()
{
    if (!m_intake)
        m_intake = std::make_unique<IntakeHub>();
    m_intake->setParent(nullptr);
    // Each registration goes to the live monitor (created in the next step).
    m_processRegistration = [this](const TRegistration &r) {
        if (m_liveMonitor)
            m_liveMonitor->process(r);
    };
    m_problems = new ProblemsSetup(this, ui->actDatabase);
    lblListener = wireIntake(*this, *m_intake, *m_problems, [this](const TRegistration &r) {
        if (m_processRegistration)
            m_processRegistration(r);
    });
}

} // namespace tarnwick
