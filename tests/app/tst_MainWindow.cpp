/*
 * Tests the program's main window, TfTarnwick, through the widgets and actions it creates and the
 * settings file it saves. init gives each test function, and each data row, a fresh temporary
 * directory with a settings store on a free port, an SQLite site database, and hooks that record
 * every message box and answer the database prompt. cleanup removes those hooks along with the
 * fixed clock and version override. makeWindow builds the window on the shared store and language
 * string. Tests then drive showFirstTime, find children by object name, and read the store file
 * again to see what reached the disk.
 */
#include "app/VersionText.h"
#include "app/uDlgAboutTW.h"
#include "app/uTarnwick.h"
#include "db/ADOConnectionMSSQL.h"
#include "db/DataSourceLocator.h"
#include "db/uDMMain.h"
#include "monitor/LiveEvent.h"
#include "monitor/LiveMonitor.h"
#include "monitor/Styles.h"
#include "platform/core/Clock.h"
#include "platform/dialogs/MessageBoxes.h"
#include "platform/grid/DataGrid.h"
#include "platform/store/RegistryStore.h"
#include "reports/ReportView.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"
#include "tests/fixtures/Checked.h"
#include "tests/fixtures/ReportFixture.h"
#include "tests/fixtures/WindowServices.h"
#include "tests/intake/IntakeTestSupport.h"

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QSqlDatabase>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QToolBar>
#include <QtTest>

using namespace tarnwick;

class TestMainWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void firstStartPromptsForDatabase();
    void cancellingTheFirstPromptEnds();
    void storedStringOpensWithoutPrompt();
    void storedStringThatFailsShowsOneBox();
    void switchingDatabasesEmptiesTheReport();
    void reportViewAtStart();
    void servicesAreHandedIn();
    void menusAndShortcuts();
    void statusBarShowsLongHint();
    void currentMonth_data();
    void currentMonth();
    void storedPickersWinAtFirstShow();
    void firstRunSavesEverything();
    void storedGeometryKeptOnScreen_data();
    void storedGeometryKeptOnScreen();
    void languageEntries();
    void versionText_data();
    void versionText();
    void aboutDialog();
    void followedDoorsLimitThePhotoCheck();

private:
    // The window gets the store and the language string by pointer, so m_store must outlive every
    // window a test makes; a window's language choice shows up in m_language, and changes made to
    // m_language reach the window.
    std::unique_ptr<TfTarnwick> makeWindow();
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RegistryStore> m_store;
    // Reset to "en" in init; languageEntries reads back what the window wrote here and overwrites
    // it to test the exact comparison.
    QString m_language = QStringLiteral("en");
    // One "caption|text|icon" record per message box, filled by the interceptor installed in init.
    QStringList m_boxes;
    QString m_database;
    // Counts calls of the database prompt; a test that expects no prompt compares it with 0.
    int m_prompts = 0;
    // What the prompt returns; std::nullopt stands for a cancelled prompt, as
    // cancellingTheFirstPromptEnds shows.
    std::optional<QString> m_answer;
};

void TestMainWindow::init()
{
    // Replacing the previous test's directory deletes it and its files, so no stored value carries
    // over between tests.
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<RegistryStore>(m_dir->filePath(QStringLiteral("Tarnwick.reg")));
    // A free port: the default 1972 may be taken by another test or program on the machine (and
    // a stored 0 is refused, not taken as any port).
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("LocalIPPort"),
                      RegValue::number(quint32(intaketest::freePort())));
    m_language = QStringLiteral("en");
    m_boxes.clear();
    MessageBoxes::setInterceptor([this](const QString &caption, const QString &text, int icon) {
        m_boxes << QStringLiteral("%1|%2|%3").arg(caption, text).arg(icon);
    });
    // An embedded database with the installation's tables, which the prompt is answered with.
    const QString file = m_dir->filePath(QStringLiteral("demo.db"));
    QVERIFY(fixtures::createSiteDatabase(file));
    // The connection string form used throughout: "Provider=SQLite;Data Source=" followed by the
    // file path.
    m_database = QStringLiteral("Provider=SQLite;Data Source=") + file;
    m_prompts = 0;
    m_answer = m_database;
    // The answerer ignores the value it is given and only counts the call and returns m_answer,
    // which starts as the demo database.
    TDataSourceLocator::setAnswerer([this](const std::optional<QString> &) {
        ++m_prompts;
        return m_answer;
    });
}

// Each hook refers to this fixture or to the test's state, so every one is cleared before the next
// test; the fixed clock and the version override would otherwise change later tests' results.
void TestMainWindow::cleanup()
{
    MessageBoxes::setInterceptor({});
    TDataSourceLocator::setAnswerer({});
    Clock::setFixed({});
    setFileVersionOverride({});
}

// With no stored string the first show prompts once, opens the answered SQLite database, and the
// string is saved under fTarnwick.
void TestMainWindow::firstStartPromptsForDatabase()
{
    {
        auto w = makeWindow();
        QSignalSpy done(w.get(), &TfTarnwick::firstShowDone);
        w->showFirstTime();
        QVERIFY(done.wait());
        QCOMPARE(m_prompts, 1);
        QVERIFY(w->dataModule()->connMain->isOpen());
        QCOMPARE(w->dataModule()->connMain->dialect(), QStringLiteral("sqlite"));
        w->close();
    }
    RegistryStore reread(m_store->filePath());
    reread.load();
    REQUIRE_VALUE(stored1,
                  reread.value(QStringLiteral("fTarnwick"), QStringLiteral("ConnectionString")));
    QCOMPARE(stored1.text, m_database);
    QVERIFY(m_boxes.isEmpty());
}

void TestMainWindow::cancellingTheFirstPromptEnds()
{
    // A cancelled first prompt closes the window, leaves the connection closed and shows no box.
    m_answer = std::nullopt;
    auto w = makeWindow();
    QSignalSpy done(w.get(), &TfTarnwick::firstShowDone);
    w->showFirstTime();
    QVERIFY(done.wait());
    QCOMPARE(m_prompts, 1);
    QTRY_VERIFY(!w->isVisible()); // closed: the program ends
    QVERIFY(!w->dataModule()->connMain->isOpen());
    QVERIFY(m_boxes.isEmpty()); // no attempt to open an empty string
}

// A stored connection string opens at first show with no prompt at all.
void TestMainWindow::storedStringOpensWithoutPrompt()
{
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("ConnectionString"),
                      RegValue::string(m_database));
    auto w = makeWindow();
    QSignalSpy done(w.get(), &TfTarnwick::firstShowDone);
    w->showFirstTime();
    QVERIFY(done.wait());
    QCOMPARE(m_prompts, 0);
    QVERIFY(w->dataModule()->connMain->isOpen());

    // "Baza podataka..." confirmed without a change: nothing reopened, nothing stored anew.
    QSignalSpy reopened(w->dataModule()->connMain, &TADOConnectionMSSQL::opened);
    m_answer = std::nullopt;
    FIND_CHILD(actDatabase, w, QAction, QStringLiteral("actDatabase"));
    actDatabase->trigger();
    // The action does prompt once more; with no answer the connection that is already open stays
    // open and no opened signal is emitted.
    QCOMPARE(m_prompts, 1);
    QCOMPARE(reopened.count(), 0);
    QVERIFY(w->dataModule()->connMain->isOpen());
}

std::unique_ptr<TfTarnwick> TestMainWindow::makeWindow()
{
    auto w =
        std::make_unique<TfTarnwick>(m_store.get(), &m_language, fixtures::recordingServices());
    return w;
}

// A stored string that points at a missing SQLite file must give one box naming the path, keep the
// window open with the connection closed, and leave no file created at that path.
void TestMainWindow::storedStringThatFailsShowsOneBox()
{
    const QString missing = m_dir->filePath(QStringLiteral("gone.db"));
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("ConnectionString"),
                      RegValue::string(QStringLiteral("Provider=SQLite;Data Source=") + missing));
    auto w = makeWindow();
    QSignalSpy done(w.get(), &TfTarnwick::firstShowDone);
    w->showFirstTime();
    QVERIFY(done.wait());
    QCOMPARE(m_prompts, 0);
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY2(m_boxes[0].startsWith(QStringLiteral("Tarnwick|")) && m_boxes[0].contains(missing),
             qPrintable(m_boxes[0]));
    QVERIFY(w->isVisible());
    QVERIFY(!w->dataModule()->connMain->isOpen());
    QVERIFY(!QFile::exists(missing)); // nothing created in its place
}

// The fixture database yields report rows for March 2024; switching to the demo database must
// clear those rows and the database label.
void TestMainWindow::switchingDatabasesEmptiesTheReport()
{
    const QString fixture = m_dir->filePath(QStringLiteral("fixture.db"));
    fixtures::ReportFixture::createSqlite(fixture);
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("ConnectionString"),
                      RegValue::string(QStringLiteral("Provider=SQLite;Data Source=") + fixture));
    auto w = makeWindow();
    QSignalSpy done(w.get(), &TfTarnwick::firstShowDone);
    w->showFirstTime();
    QVERIFY(done.wait());
    auto *status = w->findChild<QLabel *>(QStringLiteral("lblDatabase"));
    QVERIFY(status);
    QCOMPARE(status->text(), QStringLiteral("Baza podataka: fixture.db"));
    FIND_CHILD(dateFrom, w, QDateEdit, QStringLiteral("dtDateFrom"));
    FIND_CHILD(timeFrom, w, QTimeEdit, QStringLiteral("dtTimeFrom"));
    FIND_CHILD(dateTo, w, QDateEdit, QStringLiteral("dtDateTo"));
    FIND_CHILD(timeTo, w, QTimeEdit, QStringLiteral("dtTimeTo"));
    FIND_CHILD(btnRep, w, QAction, QStringLiteral("btnRep"));
    dateFrom->setDate(QDate(2024, 3, 1));
    timeFrom->setTime(QTime(0, 0));
    dateTo->setDate(QDate(2024, 3, 31));
    timeTo->setTime(QTime(23, 59));
    // The report runs asynchronously: the test waits up to 30 seconds for it to stop, and then
    // requires no boxes and at least one row.
    btnRep->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!w->report()->isRunning(), 30000);
    // All recorded boxes are joined into the failure message so a failing run shows what was
    // reported.
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(u'\n')));
    QVERIFY(w->report()->gridRep()->displayedRowCount() > 0);

    // "Baza podataka..." to another database: nothing of the first one stays on screen.
    m_answer = m_database;
    FIND_CHILD(actDatabase, w, QAction, QStringLiteral("actDatabase"));
    actDatabase->trigger();
    QVERIFY(w->dataModule()->connMain->isOpen());
    QCOMPARE(w->report()->gridRep()->displayedRowCount(), 0);
    QCOMPARE(status->text(), QStringLiteral("Baza podataka: demo.db"));
}

// At the first start the live view is shown at tab 0 with gridRegs, while the range pickers and
// the report toolbar stay visible and export waits for the report view.
void TestMainWindow::reportViewAtStart()
{
    auto w = makeWindow();
    w->showFirstTime();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    FIND_CHILD(tab, w, QTabBar, QStringLiteral("tabMain"));
    // The first start shows the live view; the tabs choose between the two views.
    QVERIFY(tab->isVisible());
    QCOMPARE(tab->currentIndex(), 0);
    QCOMPARE(tab->tabText(0), QStringLiteral("Uživo"));
    QCOMPARE(tab->tabText(1), QStringLiteral("Izveštaj"));
    FIND_CHILD(gridRegs, w, QWidget, QStringLiteral("gridRegs"));
    FIND_CHILD(gridRep, w, QWidget, QStringLiteral("gridRep"));
    QVERIFY(gridRegs->isVisible());
    QVERIFY(!gridRep->isVisible());
    // The range and "Kreiranje izveštaja" stay at hand; what works on the report's grid waits.
    for (const char *name :
         {"dtDateFrom", "dtTimeFrom", "dtDateTo", "dtTimeTo", "lblFrom", "lblTo", "tbReport"}) {
        FIND_CHILD(widget, w, QWidget, QString::fromLatin1(name));
        QVERIFY2(widget->isVisible(), name);
    }
    FIND_CHILD(izvestaj1, w, QAction, QStringLiteral("Izvestaj1"));
    QVERIFY(izvestaj1->isEnabled());
    QCOMPARE(izvestaj1->shortcut(), QKeySequence(Qt::Key_F5));
    FIND_CHILD(izvozuExcel1, w, QAction, QStringLiteral("IzvozuExcel1"));
    QVERIFY(!izvozuExcel1->isEnabled());

    // Ctrl+2 shows the report's view with every entry of it.
    QTest::keyClick(w.get(), Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(tab->currentIndex(), 1);
    QVERIFY(gridRep->isVisible());
    QVERIFY(!gridRegs->isVisible());
    for (const char *name : {"Izvestaj1", "IzvozuExcel1", "Panelzagrupisanje1"}) {
        FIND_CHILD(action, w, QAction, QString::fromLatin1(name));
        QVERIFY2(action->isEnabled(), name);
    }
    FIND_CHILD(pnlTop, w, QWidget, QStringLiteral("pnlTop"));
    QCOMPARE(pnlTop->height(), 34);
    FIND_CHILD(dtTimeFrom, w, QTimeEdit, QStringLiteral("dtTimeFrom"));
    QCOMPARE(dtTimeFrom->displayFormat(), QStringLiteral("HH:mm"));
    // No placement is stored on a first run, so the window comes up maximized.
    QVERIFY(w->windowState() & Qt::WindowMaximized); // first run: no placement stored

    // Ctrl+1 goes back; the chosen view is what the next start shows.
    QTest::keyClick(w.get(), Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(tab->currentIndex(), 0);
    // The tab is left at 1 before closing, so the next window's index 1 can only come from the
    // saved choice, not from the default 0.
    QTest::keyClick(w.get(), Qt::Key_2, Qt::ControlModifier);
    w->close();
    w.reset();
    auto again = makeWindow();
    again->showFirstTime();
    FIND_CHILD(tab2, again, QTabBar, QStringLiteral("tabMain"));
    QCOMPARE(tab2->currentIndex(), 1);
}

void TestMainWindow::servicesAreHandedIn()
{
    // A raw pointer is kept before the player is moved into the services, so the test can still
    // check that the window holds this very object.
    auto player = std::make_unique<fixtures::RecordingPlayer>();
    fixtures::RecordingPlayer *handedIn = player.get();
    MainWindowServices services;
    services.player = std::move(player);
    TfTarnwick w(m_store.get(), &m_language, std::move(services));
    // The cast is needed because player() returns a WavePlayer pointer and QCOMPARE compares the
    // two values as they are.
    QCOMPARE(w.player(), static_cast<WavePlayer *>(handedIn));
    // The report's commands are the window's own, not a second set.
    QVERIFY(w.reportCommands());
    // Exactly one ReportCommands child, so the report view uses the window's own set.
    QCOMPARE(w.findChildren<ReportCommands *>().size(), 1);
}

void TestMainWindow::menusAndShortcuts()
{
    auto w = makeWindow();
    const QList<QAction *> top = w->menuBar()->actions();
    QStringList titles;
    for (QAction *a : top)
        titles << a->text();
    // The & marks the mnemonic letter, so it is part of each expected title.
    QCOMPARE(titles, (QStringList{QStringLiteral("&Fajl"), QStringLiteral("&Prikaz"),
                                  QStringLiteral("P&omoć")}));

    // Turns a menu into its entry texts, with "-" for each separator, so a whole menu can be
    // compared in one QCOMPARE.
    auto entries = [](QAction *menuAction) {
        QStringList out;
        for (QAction *a : menuAction->menu()->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    };
    QCOMPARE(entries(top[0]),
             (QStringList{QStringLiteral("Prijava operatera..."),
                          QStringLiteral("Baza podataka..."), QStringLiteral("Podešavanja..."),
                          QStringLiteral("Kreiranje izveštaja"), QStringLiteral("Izvoz u Excel..."),
                          QStringLiteral("-"), QStringLiteral("Kraj")}));
    QCOMPARE(entries(top[1]),
             (QStringList{QStringLiteral("Alarmi"), QStringLiteral("Servisi"),
                          QStringLiteral("Uživo"), QStringLiteral("Izveštaj"), QStringLiteral("-"),
                          QStringLiteral("Kolone..."), QStringLiteral("Panel za grupisanje"),
                          QStringLiteral("-"), QStringLiteral("Jezik")}));
    QCOMPARE(entries(top[2]), QStringList{QStringLiteral("O programu...")});
    FIND_CHILD(izvozuExcel1, w, QAction, QStringLiteral("IzvozuExcel1"));
    QCOMPARE(izvozuExcel1->shortcut(), QKeySequence(Qt::Key_F2));
    FIND_CHILD(panelzagrupisanje1, w, QAction, QStringLiteral("Panelzagrupisanje1"));
    QVERIFY(panelzagrupisanje1->isCheckable());
    FIND_CHILD(actClose, w, QAction, QStringLiteral("actClose"));
    QCOMPARE(actClose->toolTip(), QStringLiteral("Kraj rada"));
    FIND_CHILD(actSettings, w, QAction, QStringLiteral("actSettings"));
    QCOMPARE(actSettings->text(), QStringLiteral("Podesavanja..."));
    FIND_CHILD(toolbar, w, QToolBar, QStringLiteral("tbReport"));
    QStringList tips;
    for (QAction *a : toolbar->actions()) {
        // Only actions with both a tooltip and an icon are counted, which leaves out separators
        // and entries without an icon.
        if (!a->toolTip().isEmpty() && !a->icon().isNull())
            tips << a->toolTip();
    }
    QCOMPARE(tips, (QStringList{
                       QStringLiteral("Kreiranje izveštaja"), QStringLiteral("Izvoz u Excel"),
                       QStringLiteral("Panel za grupisanje"),
                       QStringLiteral("Pauza: lista uživo prestaje da se pomera (Scroll Lock)")}));
}

// Opening the Fajl menu and hovering an entry must put that entry's long hint into the status bar,
// replacing the previous hint as the mouse moves on.
void TestMainWindow::statusBarShowsLongHint()
{
    auto w = makeWindow();
    w->showFirstTime();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QMenu *file = w->menuBar()->actions().at(0)->menu();
    // setActiveAction opens the menu the way a click on its title would, without depending on
    // where the title sits on screen.
    w->menuBar()->setActiveAction(w->menuBar()->actions().at(0));
    QTRY_VERIFY(file->isVisible());
    FIND_CHILD(close, w, QAction, QStringLiteral("actClose"));
    QTest::mouseMove(file, file->actionGeometry(close).center());
    QTRY_COMPARE(w->statusBar()->currentMessage(), QStringLiteral("Kraj rada"));
    FIND_CHILD(database, w, QAction, QStringLiteral("actDatabase"));
    QTest::mouseMove(file, file->actionGeometry(database).center());
    QTRY_COMPARE(w->statusBar()->currentMessage(), QStringLiteral("Baza podataka"));
    file->close();
}

void TestMainWindow::currentMonth_data()
{
    // Each row gives the fixed current time and the first and last day the range must cover.
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    // 2024 is a leap year, so February ends on the 29th; 2023 ends on the 28th even when "now" is
    // that day at midnight.
    QTest::newRow("leap February")
        << QDateTime(QDate(2024, 2, 15), QTime(10, 30)) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    QTest::newRow("plain February")
        << QDateTime(QDate(2023, 2, 28), QTime(0, 0)) << QDate(2023, 2, 1) << QDate(2023, 2, 28);
    // The last minute of 31 December must stay in December and not roll into the next year.
    QTest::newRow("December") << QDateTime(QDate(2026, 12, 31), QTime(23, 59)) << QDate(2026, 12, 1)
                              << QDate(2026, 12, 31);
}

void TestMainWindow::currentMonth()
{
    QFETCH(QDateTime, now);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    // Fixed before the window is built, because the range is filled in at construction; no show is
    // needed for this test.
    Clock::setFixed(now);
    auto w = makeWindow();
    FIND_CHILD(dtDateFrom, w, QDateEdit, QStringLiteral("dtDateFrom"));
    FIND_CHILD(dtTimeFrom, w, QTimeEdit, QStringLiteral("dtTimeFrom"));
    FIND_CHILD(dtDateTo, w, QDateEdit, QStringLiteral("dtDateTo"));
    FIND_CHILD(dtTimeTo, w, QTimeEdit, QStringLiteral("dtTimeTo"));
    QCOMPARE(dtDateFrom->date(), first);
    QCOMPARE(dtTimeFrom->time(), QTime(0, 0));
    QCOMPARE(dtDateTo->date(), last);
    // Compared through "HH:mm", so only the hour and minute of the end time count.
    QCOMPARE(dtTimeTo->time().toString(QStringLiteral("HH:mm")), QStringLiteral("23:59"));
    QCOMPARE(w->savedRange().dateFrom, first);
    QCOMPARE(w->savedRange().dateTo, last);
    // No switch to the report view has happened yet.
    QVERIFY(!w->firstReportSwitch());
}

// The first window saves picker values of 2010-02-01 and 08:15 on close; a second window must show
// those pickers and read both a named and a numeric stored colour.
void TestMainWindow::storedPickersWinAtFirstShow()
{
    Clock::setFixed(QDateTime(QDate(2024, 2, 15), QTime(10, 30)));
    {
        auto w = makeWindow();
        w->showFirstTime();
        FIND_CHILD(dtDateFrom, w, QDateEdit, QStringLiteral("dtDateFrom"));
        FIND_CHILD(dtTimeTo, w, QTimeEdit, QStringLiteral("dtTimeTo"));
        dtDateFrom->setDate(QDate(2010, 2, 1));
        dtTimeTo->setTime(QTime(8, 15));
        w->close();
    }
    // A colour can be stored as a name such as "clRed" or as a number; both forms are written
    // here.
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("stSensor_Color"),
                      RegValue::string(QStringLiteral("clRed")));
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("stEgress_Color"),
                      RegValue::number(0x123456));
    auto w = makeWindow();
    w->showFirstTime();
    QCOMPARE(w->styles()->colour(QStringLiteral("stSensor")), QColor(255, 0, 0));
    // The number is read with its lowest byte as red: 0x123456 gives red 0x56, green 0x34 and blue
    // 0x12.
    QCOMPARE(w->styles()->colour(QStringLiteral("stEgress")), QColor(0x56, 0x34, 0x12));
    FIND_CHILD(dtDateFrom, w, QDateEdit, QStringLiteral("dtDateFrom"));
    FIND_CHILD(dtTimeTo, w, QTimeEdit, QStringLiteral("dtTimeTo"));
    QCOMPARE(dtDateFrom->date(), QDate(2010, 2, 1));
    QCOMPARE(dtTimeTo->time(), QTime(8, 15));
    // The remembered range stays the current month until the first report run.
    QCOMPARE(w->savedRange().dateFrom, QDate(2024, 2, 1));
    // A later switch back to the report view puts the remembered range into the pickers.
    FIND_CHILD(tab, w, QTabBar, QStringLiteral("tabMain"));
    FIND_CHILD(tbReport, w, QWidget, QStringLiteral("tbReport"));
    // Moving to the live view and back to the report view is what copies the remembered range into
    // the pickers, replacing the stored 2010-02-01.
    tab->setCurrentIndex(0);
    QVERIFY(tbReport->isVisibleTo(w.get())); // "Kreiranje izveštaja" works from the live view
    tab->setCurrentIndex(1);
    QCOMPARE(dtDateFrom->date(), QDate(2024, 2, 1));
}

// After one first run, the saved fTarnwick values must be exactly this list in this order, and a
// few must hold their default values.
void TestMainWindow::firstRunSavesEverything()
{
    // A first run indeed: nothing stored, so the default port is what is saved.
    m_store->removeValue(QStringLiteral("fTarnwick"), QStringLiteral("LocalIPPort"));
    {
        auto w = makeWindow();
        w->showFirstTime();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->close();
    }
    RegistryStore reread(m_store->filePath());
    QCOMPARE(reread.load(), RegistryStore::LoadResult::Loaded);
    const QStringList names = reread.valueNames(QStringLiteral("fTarnwick"));
    QStringList expected = {QStringLiteral("FormVersion"), QStringLiteral("ShowCmd"),
                            QStringLiteral("Flags"),       QStringLiteral("PixelsPerInch"),
                            QStringLiteral("MinMaxPos"),   QStringLiteral("NormPos")};
    expected << QStringLiteral("tabMain_TabIndex"); // the chosen view
    // The alarm panel's placement.
    expected << QStringLiteral("pnlAlarms_Visible") << QStringLiteral("pnlAlarms_Area")
             << QStringLiteral("pnlAlarms_Floating") << QStringLiteral("pnlAlarms_Geometry");
    // The services panel's placement.
    expected << QStringLiteral("pnlServices_Visible") << QStringLiteral("pnlServices_Area")
             << QStringLiteral("pnlServices_Floating");
    for (const char *style : {"stAlarm", "stBoxCover", "stDirectCmd", "stDoorTooLong", "stEgress",
                              "stEven", "stForcedEntry", "stOdd", "stSensor", "stTimeEvent",
                              "stUnknownPerson", "stVoltageFail", "stVoltageOK"})
        expected << QLatin1String(style) + QStringLiteral("_Color");
    expected << QStringLiteral("dtDateFrom_Date") << QStringLiteral("dtDateTo_Date")
             << QStringLiteral("dtTimeFrom_Time") << QStringLiteral("dtTimeTo_Time")
             << QStringLiteral("pnlImage_Width");
    expected << QStringLiteral("MaxListItems") << QStringLiteral("LocalIPPort")
             << QStringLiteral("ConnectionString");
    for (const char *s : {"Unknown", "Sensor", "Egress", "DOTL", "ForcedEntry", "TimeEvent",
                          "DirCmd", "VoltageFail", "VoltageOK", "CoverOpen", "Alarm"})
        expected << QStringLiteral("edtSoundFile") + QLatin1String(s);
    for (const char *s : {"Unknown", "Sensor", "Egress", "DOTL", "ForcedEntry", "TimeEvent",
                          "DirCmd", "VoltageFail", "VoltageOK", "CoverOpen", "Alarm"})
        expected << QStringLiteral("chkAlert") + QLatin1String(s);
    expected << QStringLiteral("DirImages") << QStringLiteral("IntakeMaxConnections")
             << QStringLiteral("IntakeMaxPerAddress") << QStringLiteral("IntakeReadLimit")
             << QStringLiteral("AllowedSenders") << QStringLiteral("ListenAddress");
    // The alarm console's values.
    for (const char *s :
         {"Unknown", "Sensor", "Egress", "DOTL", "ForcedEntry", "TimeEvent", "DirCmd",
          "VoltageFail", "VoltageOK", "CoverOpen", "Alarm", "Supervision"})
        expected << QStringLiteral("cmbPriority") + QLatin1String(s)
                 << QStringLiteral("cmbSoundRepeat") + QLatin1String(s)
                 << QStringLiteral("chkNoteRequired") + QLatin1String(s)
                 << QStringLiteral("edtInstruction") + QLatin1String(s);
    expected << QStringLiteral("AlarmRetentionDays") << QStringLiteral("OperatorOnDuty")
             << QStringLiteral("SilenceLimits") << QStringLiteral("LookupTimeLimit")
             << QStringLiteral("FollowedDoors");
    // Lists compare in order, so a value added, dropped or written in a different order fails
    // here.
    QCOMPARE(names, expected);
    REQUIRE_VALUE(stored2,
                  reread.value(QStringLiteral("fTarnwick"), QStringLiteral("pnlImage_Width")));
    // The image panel's default width is saved as the number 185.
    QCOMPARE(stored2.dword, 185u);
    REQUIRE_VALUE(stored3, reread.value(QStringLiteral("fTarnwick"),
                                        QStringLiteral("stUnknownPerson_Color")));
    QCOMPARE(stored3.text, QStringLiteral("clGray"));
    REQUIRE_VALUE(stored4,
                  reread.value(QStringLiteral("fTarnwick"), QStringLiteral("stForcedEntry_Color")));
    QCOMPARE(stored4.text, QStringLiteral("clRed"));
    REQUIRE_VALUE(stored5,
                  reread.value(QStringLiteral("fTarnwick"), QStringLiteral("stBoxCover_Color")));
    // This colour is saved as a number rather than a name.
    QCOMPARE(stored5.dword, 0x00B7B7u);
    REQUIRE_VALUE(stored7,
                  reread.value(QStringLiteral("fTarnwick"), QStringLiteral("stAlarm_Color")));
    QCOMPARE(stored7.text, QStringLiteral("clRed"));
    REQUIRE_VALUE(stored6,
                  reread.value(QStringLiteral("fTarnwick"), QStringLiteral("LocalIPPort")));
    // With the stored port removed, the default 1972 is what gets saved.
    QCOMPARE(stored6.dword, 1972u);
}

void TestMainWindow::storedGeometryKeptOnScreen_data()
{
    QTest::addColumn<quint32>("panelWidth");
    QTest::addColumn<QString>("normPos");
    // 0x7fffffff is the largest signed 32-bit number; 0x80000000 is the smallest when read as
    // signed, which gives the negative width the row's name describes.
    QTest::newRow("largest positive numbers") << 0x7fffffffu << "0,0,2147483647,2147483647";
    QTest::newRow("negative width, far off to the left")
        << 0x80000000u << "-2147483648,-2147483648,-2147483000,-2147483000";
    // The stored position lies far beyond any real screen.
    QTest::newRow("past the right edge") << 5000u << "100000,100000,100400,100300";
}

void TestMainWindow::storedGeometryKeptOnScreen()
{
    QFETCH(quint32, panelWidth);
    QFETCH(QString, normPos);
    const QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    const QRect area = screen->availableGeometry();
    const QString key = QStringLiteral("fTarnwick");
    m_store->setValue(key, QStringLiteral("pnlImage_Width"), RegValue::number(panelWidth));
    m_store->setValue(key, QStringLiteral("NormPos"), RegValue::string(normPos));
    // PixelsPerInch is set to the screen's own logical DPI, rounded, so the stored values match
    // the screen the test runs on.
    m_store->setValue(key, QStringLiteral("ShowCmd"), RegValue::number(1));
    m_store->setValue(key, QStringLiteral("PixelsPerInch"),
                      RegValue::number(quint32(std::lround(screen->logicalDotsPerInch()))));
    auto w = makeWindow();
    w->showFirstTime();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // On the screen, and no larger than it unless the window's own minimum needs more.
    const QRect g = w->geometry();
    // The window may be larger than the available area only as far as this least size requires,
    // which is the larger of its size hint and its set minimum.
    const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
    // Geometry, area and least size put into one line, shown if any of the checks below fail.
    const QString seen = QStringLiteral("%1,%2 %3x%4 in %5x%6, least %7x%8")
                             .arg(g.x())
                             .arg(g.y())
                             .arg(g.width())
                             .arg(g.height())
                             .arg(area.width())
                             .arg(area.height())
                             .arg(least.width())
                             .arg(least.height());
    QVERIFY2(area.contains(g.topLeft()), qPrintable(seen));
    QVERIFY2(g.width() <= std::max(area.width(), least.width()), qPrintable(seen));
    QVERIFY2(g.height() <= std::max(area.height(), least.height()), qPrintable(seen));
    auto *splitter = w->findChild<QSplitter *>(QStringLiteral("splMain"));
    QVERIFY(splitter);
    const QList<int> sizes = splitter->sizes();
    QCOMPARE(sizes.size(), 2);
    // Even with an extreme stored panel width, neither part of the splitter may be negative and
    // the second may not be wider than the screen.
    QVERIFY(sizes[0] >= 0 && sizes[1] >= 0);
    QVERIFY2(sizes[1] <= area.width(), qPrintable(QString::number(sizes[1])));
}

// The entry for the current language is disabled; choosing Serbian stores "sr", asks for a
// restart, and swaps which entry is disabled.
void TestMainWindow::languageEntries()
{
    auto w = makeWindow();
    FIND_CHILD(english, w, QAction, QStringLiteral("langEnglish"));
    FIND_CHILD(serbian, w, QAction, QStringLiteral("langSerbian"));
    FIND_CHILD(jezik1, w, QMenu, QStringLiteral("Jezik1"));
    QVERIFY(!english->isEnabled());
    QVERIFY(serbian->isEnabled());
    serbian->trigger();
    QCOMPARE(m_language, QStringLiteral("sr"));
    QCOMPARE(m_boxes, QStringList{QStringLiteral("Obaveštenje|Morate restartovati aplikaciju|64")});
    QVERIFY(english->isEnabled());
    QVERIFY(!serbian->isEnabled());
    m_language = QStringLiteral("EN"); // compared exactly: both entries enabled
    // Opening the menu brings the entries up to date with m_language; "EN" matches neither entry
    // exactly, so both come up enabled.
    jezik1->popup(QPoint(0, 0));
    QVERIFY(english->isEnabled());
    QVERIFY(serbian->isEnabled());
    jezik1->close();
}

void TestMainWindow::versionText_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("shown");
    QTest::newRow("2.3.1.45") << QStringLiteral("2.3.1.45") << QStringLiteral("2.3.1");
    QTest::newRow("leading zeros") << QStringLiteral("02.010.0.7") << QStringLiteral("2.10.0");
    QTest::newRow("large") << QStringLiteral("65535.65535.65535.65535")
                           << QStringLiteral("65535.65535.65535");
}

void TestMainWindow::versionText()
{
    QFETCH(QString, file);
    QFETCH(QString, shown);
    QCOMPARE(tarnwick::versionText(file), shown);
}

void TestMainWindow::aboutDialog()
{
    // A program whose file version is 2.3.1.45 shows 2.3.1.
    setFileVersionOverride(QStringLiteral("2.3.1.45"));
    QCOMPARE(VersionText(), QStringLiteral("2.3.1"));
    auto w = makeWindow();
    w->showFirstTime();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Both Escape and Return must close the dialog; a new dialog is built for each key.
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
        TDlgAboutTW dialog(m_store.get(), w.get());
        QString version, button;
        QSize size;
        QPoint centre;
        // A zero-delay timer runs only once exec() has started its event loop, so the dialog is
        // shown when the texts, size and centre are read and the key is sent.
        QTimer::singleShot(0, &dialog, [&] {
            // A missing part leaves its text null, which the checks below report.
            if (auto *label = dialog.findChild<QLabel *>(QStringLiteral("lblVersion")))
                version = label->text();
            if (auto *close = dialog.findChild<QPushButton *>(QStringLiteral("btnClose")))
                button = close->text();
            size = dialog.size();
            centre = dialog.geometry().center();
            QTest::keyClick(&dialog, Qt::Key(key));
        });
        dialog.exec();
        // exec() has returned, so the key closed the dialog.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(version, QStringLiteral("2.3.1"));
        QCOMPARE(button, QStringLiteral("Zatvori"));
        QCOMPARE(size, QSize(264, 118));
        // Centred over the main window (give or take the window frame).
        QVERIFY((centre - w->geometry().center()).manhattanLength() <= 8);
    }
    // Its placement is kept under its own key.
    QVERIFY(m_store->value(QStringLiteral("DlgAboutTW"), QStringLiteral("NormPos")).has_value());
    // The program's own version: four numbers, of which the About dialog shows three.
    setFileVersionOverride({});
    // Without the override the real file version is read: three dots in it, two in the shown text,
    // and the shown text is its start.
    QCOMPARE(fileVersion().count(u'.'), 3);
    QCOMPARE(VersionText().count(u'.'), 2);
    QVERIFY(fileVersion().startsWith(VersionText() + u'.'));
}

// Generates this test program's main(), which creates the application and runs every slot of
// TestMainWindow.
QTEST_MAIN(TestMainWindow)
void TestMainWindow::followedDoorsLimitThePhotoCheck()
{
    // With FollowedDoors set, only card reads at the listed doors update the photo caption; an
    // empty value follows every door.
    auto w = makeWindow();
    FIND_CHILD(caption, w, QLabel, QStringLiteral("lblLivePhoto"));
    // A card read as the live monitor hands it on, at a door.
    const auto read = [&w](const char *lastName, const char *door) {
        LiveEvent e;
        e.classification = EventClassification{};
        // The employee id is "E-" followed by the last name, so each reader gets a distinct id.
        e.found.empId = QStringLiteral("E-") + QLatin1String(lastName);
        e.found.lastName = QLatin1String(lastName);
        e.found.doorId = QLatin1String(door);
        e.found.doorName = QStringLiteral("Vrata ") + QLatin1String(door);
        Q_EMIT w->liveMonitor()->eventListed(e);
    };
    // Written through the form's storage after the window exists; the next read shows that the
    // window applies the new value at once.
    w->storForm()->writeValue(storedvalues::FollowedDoors, QStringLiteral("V2;V3"));
    read("Petrovic", "V2");
    // Petrovic read at V2, a followed door, so the caption now names Petrovic.
    QVERIFY2(caption->text().contains(QStringLiteral("Petrovic")), qPrintable(caption->text()));
    read("Jovanovic", "V1"); // a door not followed leaves the photo check as it was
    QVERIFY2(caption->text().contains(QStringLiteral("Petrovic")), qPrintable(caption->text()));
    w->storForm()->writeValue(storedvalues::FollowedDoors, QString()); // every door again
    read("Jovanovic", "V1");
    // With the list empty the V1 read is followed, and the caption moves to Jovanovic.
    QVERIFY2(caption->text().contains(QStringLiteral("Jovanovic")), qPrintable(caption->text()));
}

#include "tst_MainWindow.moc"
