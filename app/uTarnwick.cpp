#include "app/uTarnwick.h"

#include "ui_uTarnwick.h"

#include "app/SettingsNotice.h"
#include "app/uDlgAboutTW.h"
#include "db/ADOConnectionMSSQL.h"
#include "db/ConnectionPrompts.h"
#include "db/DataSourceLocator.h"
#include "db/DatabaseStatusLabel.h"
#include "db/uDMMain.h"
#include "db/uDMTarnwick.h"
#include "i18n/ComponentTranslation.h"
#include "i18n/Translation.h"
#include "intake/ListenerMessages.h"
#include "intake/RegistrationListener.h"
#include "intake/RegistrationRing.h"
#include "intake/SubscriptionWorker.h"
#include "monitor/LiveList.h"
#include "monitor/LiveMonitor.h"
#include "monitor/Styles.h"
#include "monitor/uAlertForm.h"
#include "platform/core/Clock.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/dataset/MemDataset.h"
#include "platform/dataset/QueryDataset.h"
#include "platform/dialogs/MessageBoxes.h"
#include "platform/grid/DataGrid.h"
#include "platform/sound/CanberraWavePlayer.h"
#include "platform/store/RegistryStore.h"
#include "problems/ProblemsSetup.h"
#include "reports/ImageBox.h"
#include "reports/ReportPhotos.h"
#include "reports/ReportView.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"
#include "settings/uDlgSettingsTW.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTimer>
#include <cerrno>

namespace tarnwick {

TfTarnwick *fTarnwick = nullptr;

MainWindowServices MainWindowServices::standard()
{
    MainWindowServices services;
    services.player = std::make_unique<CanberraWavePlayer>();
    return services;
}

TfTarnwick::TfTarnwick(RegistryStore *store, QString *languageCode, MainWindowServices services,
                       QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TfTarnwick>()), m_store(store),
      m_language(languageCode), m_player(std::move(services.player))
{
    fTarnwick = this;
    ui->setupUi(this);
    m_styles = new Styles(this);
    setWindowIcon(QIcon(QStringLiteral(":/icons/tarnwick.svg")));
    m_storForm = new FormStorage(m_store, QStringLiteral("fTarnwick\\"), this, true, this);
    storedvalues::declare(*m_storForm);
    // Stored values the restore could not take as they were: said once, after the window is up.
    connect(m_storForm, &FormStorage::restored, this, [this] {
        if (const QString notice = storedValuesNotice(m_storForm->restoreNotices());
            !notice.isEmpty())
            QTimer::singleShot(0, this, [notice] { showSettingsNotice(notice); });
    });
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
    if (fTarnwick == this)
        fTarnwick = nullptr;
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
    connect(ui->langEnglish, &QAction::triggered, this, &TfTarnwick::langEnglishExecute);
    connect(ui->langSerbian, &QAction::triggered, this, &TfTarnwick::langSerbianExecute);
    connect(ui->Jezik1, &QMenu::aboutToShow, this, &TfTarnwick::updateLanguageActions);
    connect(ui->Prikaz1, &QMenu::aboutToShow, this, &TfTarnwick::updateLanguageActions);
    setupSettings();
    updateLanguageActions();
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

    popGridRegs = new QMenu(this);
    popGridRegs->setObjectName(QStringLiteral("popGridRegs"));
    popGridRegs->addAction(ui->Podesavanja1);
    QAction *exportLive = popGridRegs->addAction(QIcon(QStringLiteral(":/icons/excel.svg")),
                                                 Tr::tr("Izvoz u Excel..."));
    exportLive->setObjectName(QStringLiteral("IzvozuExcel2"));
    exportLive->setShortcut(Qt::Key_F2);
    exportLive->setShortcutContext(Qt::WidgetShortcut);
    connect(exportLive, &QAction::triggered, this,
            [this] { m_reportCommands->exportGrid(gridRegs); });
    QAction *kolone2 = popGridRegs->addAction(ui->actColumns->icon(), ui->actColumns->text());
    kolone2->setObjectName(QStringLiteral("Kolone2"));
    applyHint(kolone2, Tr::tr("Kolone|Kolone"));
    connect(kolone2, &QAction::triggered, ui->actColumns, &QAction::trigger);
    connect(gridRegs, &DataGrid::contextMenuRequested, this,
            [this](const QPoint &at) { popGridRegs->popup(at); });
}

void TfTarnwick::setupReport()
{
    m_report = new ReportView(
        ui->pnlClient, ui->pnlImage, m_storForm, m_styles,
        [this] { return dmMain ? dmMain->connMain : nullptr; }, this);
    gridRep = m_report->gridRep();
    ui->layClient->addWidget(gridRep, 1);
    ui->splMain->setStretchFactor(0, 1);
    ui->splMain->setStretchFactor(1, 0);
    ui->splMain->setSizes({1000, 185});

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
    for (const QString &style : Styles::storedStyleNames()) {
        m_storForm->addStoredProperty(
            Styles::storedValueName(style), FormStorage::Kind::Colour,
            [this, style] { return QVariant(uint(m_styles->storedColour(style))); },
            [this, style](const QVariant &v) { m_styles->setStoredColour(style, v.toUInt()); });
    }
    m_reportCommands->declareStoredPickers(*m_storForm);
    m_storForm->addStoredProperty(
        QStringLiteral("pnlImage_Width"), FormStorage::Kind::Integer,
        [this] { return QVariant(ui->splMain->sizes().value(1, 185)); },
        [this](const QVariant &v) {
            // A stored width is only a wish: no wider than the screen (and no overflow below).
            const QScreen *screen = this->screen();
            const int widest = screen ? screen->availableGeometry().width() : 4096;
            const int width = std::clamp(v.toInt(), 0, widest);
            const QList<int> sizes = ui->splMain->sizes();
            const int total = std::max(sizes.value(0) + sizes.value(1), width + 100);
            ui->splMain->setSizes({total - width, width});
        });
}

void TfTarnwick::FormCreate()
{
    setupActions();
    setupTabs();
    setupLiveList();
    setupReport();        // 5. the report starts with its first view switch ahead
    setupGridTexts();     // 1.
    setupIntake();        // 2-3. no socket layer to start here; the ring with ringLock
    setupLiveMonitor();   // 4. the live list, empty
    setupDataModules();   // 6.
    restoreGridLayouts(); // 7.
    declareStoredProperties();
    m_reportCommands->rememberPickers(); // 8.
    tabMainChange();                     // 9.
    // 10. The window's own texts, from its declaration, in the interface language.
    i18n::translateComponent(this);
    setupMessageBoxes();
}

void TfTarnwick::setupGridTexts()
{
    for (DataGrid *grid : {gridRegs, gridRep}) {
        grid->setEmptyText(Tr::tr("Nema podataka za prikaz"));
        grid->setGroupPanelPrompt(
            Tr::tr("Ovde mišem dovucite kolone po kojima želite da grupišete podatke"));
        grid->setColumnChooserTitle(Tr::tr("Kolone"));
        grid->setFilterTexts(Tr::tr("(Sve)"), Tr::tr("(Ništa)"), Tr::tr("(prazno)"));
    }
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

namespace {

// The alert window is created after the main window and may be gone before it: alerts go to
// whichever one exists when they are raised.
class CurrentAlertWindow : public AlertTarget
{
public:
    void ShowAlert(const QString &title, const QString &text, const QDateTime &when) override
    {
        if (fAlert)
            fAlert->ShowAlert(title, text, when);
    }
};

} // namespace

void TfTarnwick::setupLiveMonitor()
{
    m_alertTarget = std::make_unique<CurrentAlertWindow>();
    m_liveMonitor = new LiveMonitor(
        *m_storForm, *m_styles, *m_player, *m_alertTarget,
        [this] { return dmMain ? dmMain->connMain : nullptr; }, this);
    m_liveMonitor->attachView(gridRegs);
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
    closeIntake(); // 2. no connection handler runs after this
    delete dmTarnwick;
    dmTarnwick = nullptr;
    delete dmMain;
    dmMain = nullptr;
    m_ring.reset(); // 4.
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

ReportRange TfTarnwick::savedRange() const
{
    return m_reportCommands->savedRange();
}

bool TfTarnwick::firstReportSwitch() const
{
    return m_reportCommands->firstReportSwitch();
}

void TfTarnwick::ShowReportControls(bool show)
{
    m_reportCommands->ShowReportControls(show);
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

void TfTarnwick::setupSettings()
{
    connect(ui->actSettings, &QAction::triggered, this, &TfTarnwick::actSettingsExecute);
    connect(ui->Podesavanja1, &QAction::triggered, ui->actSettings, &QAction::trigger);
}

void TfTarnwick::actSettingsExecute()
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
    context.photoFolderChanged = [this](const QString &) {
        const QueryDataset *rows = m_report->qryRepTW();
        if (rows->isOpen() && rows->currentRow() >= 0)
            m_report->img()->setImage(report::loadSnapshot(
                m_report->ReportPhotoFileName(),
                m_report->img()->size() * m_report->img()->devicePixelRatioF()));
    };
    TDlgSettingsTW dialog(context, this);
    dialog.exec();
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

void TfTarnwick::updateLanguageActions()
{
    ui->langEnglish->setEnabled(*m_language != QLatin1String("en"));
    ui->langSerbian->setEnabled(*m_language != QLatin1String("sr"));
}

void TfTarnwick::langEnglishExecute()
{
    *m_language = QStringLiteral("en");
    updateLanguageActions();
    ShowMessageBox(Tr::tr("Obaveštenje"), Tr::tr("Morate restartovati aplikaciju"),
                   IconInformation);
}

void TfTarnwick::langSerbianExecute()
{
    *m_language = QStringLiteral("sr");
    updateLanguageActions();
    ShowMessageBox(Tr::tr("Obaveštenje"), Tr::tr("Morate restartovati aplikaciju"),
                   IconInformation);
}

void TfTarnwick::setupIntake()
{
    m_ring = std::make_unique<RegistrationRing>();
    m_ring->setTarget(this);
    thConnect = new SubscriptionWorker(
        [storage = m_storForm] { return storage->readValue(storedvalues::LocalIPPort); }, this);
    // What a service or a frame causes is listed, never boxed.
    m_problems = new ProblemsSetup(this, ui->actDatabase);
    connect(thConnect, &SubscriptionWorker::failed, m_problems, &ProblemsSetup::subscriptionFailed);
    // Each registration goes to the live monitor (created in the next step).
    m_processRegistration = [this](const TRegistration &r) {
        if (m_liveMonitor)
            m_liveMonitor->process(r);
    };
    serv = std::make_unique<RegistrationListener>(
        *m_ring, [worker = thConnect](const SubscriptionRequest &r) { worker->run(r); });
    lblListener = new QLabel(this);
    lblListener->setObjectName(QStringLiteral("lblListener"));
    statusBar()->addPermanentWidget(lblListener);
    // The listener opens once the stored port is known and the database was attempted; a
    // window closed at that point (the operator gave up the database) never listens.
    // A new port accepted in the settings dialog takes effect at once.
    connect(this, &TfTarnwick::listenerPortChanged, this, &TfTarnwick::reopenListener);
    connect(this, &TfTarnwick::firstShowDone, this, [this] {
        if (isVisible() && !serv->isOpen())
            reopenListener(m_storForm->readValue(storedvalues::LocalIPPort).toInt());
    });
}

void TfTarnwick::reopenListener(int port)
{
    // A port nobody chose (0 would be a random one) or outside the range the settings allow is
    // not listened on; the status bar says why.
    if (const QString refused = refusedListenerPort(port); !refused.isEmpty()) {
        serv->close();
        lblListener->setText(refused);
        trace(refused);
        return;
    }
    try {
        serv->open(port);
        lblListener->setText(Tr::tr("Port %1").arg(serv->port()));
    } catch (const ListenError &e) {
        const QString text = listenerFailureText(port, e.code());
        lblListener->setText(text);
        ShowMessageBox(Tr::tr("Greška"), text, IconError, e.message());
    }
}

int TfTarnwick::listenerPort() const
{
    return serv && serv->isOpen() ? serv->port() : 0;
}

void TfTarnwick::setRegistrationProcessor(std::function<void(const TRegistration &)> processor)
{
    m_processRegistration = std::move(processor);
}

void TfTarnwick::closeIntake()
{
    serv->close();
    thConnect->stop();
}

void TfTarnwick::customEvent(QEvent *event)
{
    if (event->type() == RegistrationReady)
        ProcessRegistration(static_cast<RegistrationReadyEvent *>(event)->slot());
    else
        QMainWindow::customEvent(event);
}

void TfTarnwick::ProcessRegistration(int slot)
{
    // Under ringLock; the slot is marked handled and the lock released on every path, and an
    // error of the processing goes on to the general error box.
    if (m_ring)
        m_ring->take(slot, [this](const TRegistration &r) {
            if (m_processRegistration)
                m_problems->processRegistration(
                    r, [&] { m_processRegistration(r); },
                    [this] { return dmMain && dmMain->connMain->isOpen(); });
        });
}

} // namespace tarnwick
