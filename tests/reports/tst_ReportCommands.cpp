// The report's commands on controls of their own, without the main window: the view switch's
// report part, the remembered range, the report controls and the grouping panel commands.
#include "monitor/Styles.h"
#include "platform/core/Clock.h"
#include "platform/dataset/QueryDataset.h"
#include "platform/dialogs/MessageBoxes.h"
#include "platform/grid/DataGrid.h"
#include "platform/store/RegistryStore.h"
#include "reports/ReportCommands.h"
#include "reports/ReportQuery.h"
#include "reports/ReportView.h"
#include "settings/FormStorage.h"
#include "tests/fixtures/Checked.h"

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QToolBar>
#include <QtTest>

using namespace tarnwick;

// Tests ReportCommands and presetRange against controls placed on a plain widget, with a
// ReportView that has no database.
class TestReportCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void toolbarAndPopup();
    void firstSwitchTakesTheCurrentMonth();
    void laterSwitchesRestoreTheRememberedRange();
    void leavingTheReportHidesItsControls();
    void runRemembersThePickers();
    void presetRanges_data();
    void presetRanges();
    void reversedRangeIsSaid();
    void groupingPanelToggles();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<RegistryStore> m_store;
    // Parent of every control, the report view and the commands. Resetting it in cleanup deletes
    // them all, which leaves m_report and m_commands dangling until the next init.
    std::unique_ptr<QWidget> m_window;
    ReportControls m_controls;
    ReportView *m_report = nullptr;
    ReportCommands *m_commands = nullptr;
};

// Builds a fresh store, window and set of controls for each test. m_controls is reset first so no
// pointer from a deleted window survives.
void TestReportCommands::init()
{
    m_store = std::make_unique<RegistryStore>(m_dir.filePath(QStringLiteral("Tarnwick.reg")));
    m_window = std::make_unique<QWidget>();
    auto *storForm = new FormStorage(m_store.get(), QStringLiteral("fTarnwick\\"), m_window.get(),
                                     false, m_window.get());
    auto *styles = new Styles(m_window.get());
    m_controls = {};
    m_controls.dtDateFrom = new QDateEdit(m_window.get());
    m_controls.dtDateTo = new QDateEdit(m_window.get());
    m_controls.dtTimeFrom = new QTimeEdit(m_window.get());
    m_controls.dtTimeTo = new QTimeEdit(m_window.get());
    m_controls.lblFrom = new QLabel(m_window.get());
    m_controls.lblTo = new QLabel(m_window.get());
    m_controls.tbReport = new QToolBar(m_window.get());
    m_controls.Izvestaj1 = new QAction(m_window.get());
    m_controls.IzvozuExcel1 = new QAction(m_window.get());
    m_controls.Panelzagrupisanje1 = new QAction(m_window.get());
    // No database: a run fails with the closed-connection error, which is shown, not thrown.
    m_report = new ReportView(
        m_window.get(), m_window.get(), storForm, styles, [] { return nullptr; }, m_window.get());
    m_commands = new ReportCommands(m_controls, m_report, m_window.get());
}

// Deletes the window and its children. Clock::setFixed gets an empty QDateTime, undoing the fixed
// "now" that some tests set.
void TestReportCommands::cleanup()
{
    m_window.reset();
    Clock::setFixed({});
}

void TestReportCommands::toolbarAndPopup()
{
    QStringList buttons;
    // Only named actions are compared; actions without an object name are skipped.
    for (QAction *a : m_controls.tbReport->actions()) {
        if (!a->objectName().isEmpty())
            buttons << a->objectName();
    }
    // The three image buttons keep their places; the presets, the cancel and the row count
    // come after them.
    QCOMPARE(buttons,
             (QStringList{QStringLiteral("btnRep"), QStringLiteral("btnExcel"),
                          QStringLiteral("btnGroups"), QStringLiteral("btnToday"),
                          QStringLiteral("btnYesterday"), QStringLiteral("btnNightShift"),
                          QStringLiteral("btnLast24h"), QStringLiteral("btnCancelReport")}));
    QMenu *popup = m_commands->popGridRep();
    QVERIFY(popup);
    QStringList entries;
    for (QAction *a : popup->actions())
        entries << a->objectName();
    QCOMPARE(entries, (QStringList{QStringLiteral("MenuItem1"), QStringLiteral("MenuItem2"),
                                   QStringLiteral("Grupisanje1")}));
}

// On 10 Feb 2024 the first switch to the report sets 1 Feb 00:00 through 29 Feb 23:59, a leap
// year. It also saves that range. timeTo is checked only to the minute; the expected range takes
// its exact value from the picker.
void TestReportCommands::firstSwitchTakesTheCurrentMonth()
{
    Clock::setFixed(QDateTime(QDate(2024, 2, 10), QTime(12, 34)));
    m_commands->setPickersTo(Clock::now());
    // True until the first tabMainChange(true); false from then on.
    QVERIFY(m_commands->firstReportSwitch());
    m_commands->tabMainChange(true);
    QVERIFY(!m_commands->firstReportSwitch());
    QCOMPARE(m_controls.dtDateFrom->date(), QDate(2024, 2, 1));
    QCOMPARE(m_controls.dtTimeFrom->time(), QTime(0, 0));
    QCOMPARE(m_controls.dtDateTo->date(), QDate(2024, 2, 29));
    QCOMPARE(m_controls.dtTimeTo->time().toString(QStringLiteral("HH:mm")),
             QStringLiteral("23:59"));
    const ReportRange expected{QDate(2024, 2, 1), QDate(2024, 2, 29), QTime(0, 0),
                               m_controls.dtTimeTo->time()};
    QCOMPARE(m_commands->savedRange(), expected);
}

// Edits made to the pickers are overwritten with the remembered range on the next switch to the
// report. Leaving the report with tabMainChange(false) does not touch them.
void TestReportCommands::laterSwitchesRestoreTheRememberedRange()
{
    Clock::setFixed(QDateTime(QDate(2024, 2, 10), QTime(12, 34)));
    m_commands->setPickersTo(Clock::now());
    m_commands->tabMainChange(true);
    const ReportRange remembered = m_commands->savedRange();
    m_controls.dtDateFrom->setDate(QDate(2010, 1, 1));
    m_controls.dtTimeTo->setTime(QTime(8, 15));
    m_commands->tabMainChange(false);
    QCOMPARE(m_controls.dtDateFrom->date(), QDate(2010, 1, 1)); // left alone away from the report
    m_commands->tabMainChange(true);
    QCOMPARE(m_controls.dtDateFrom->date(), remembered.dateFrom);
    QCOMPARE(m_controls.dtTimeTo->time(), remembered.timeTo);
    QCOMPARE(m_commands->savedRange(), remembered);
}

void TestReportCommands::leavingTheReportHidesItsControls()
{
    m_window->resize(400, 300);
    m_window->show();
    // isVisible is only meaningful once the window is shown and exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_commands->ShowReportControls(true);
    for (QAction *a :
         {m_controls.Izvestaj1, m_controls.IzvozuExcel1, m_controls.Panelzagrupisanje1})
        QVERIFY(a->isEnabled());
    QVERIFY(m_controls.tbReport->isVisible());
    m_commands->ShowReportControls(false);
    for (QAction *a :
         {m_controls.Izvestaj1, m_controls.IzvozuExcel1, m_controls.Panelzagrupisanje1})
        QVERIFY(!a->isEnabled());
    for (QWidget *w : std::initializer_list<QWidget *>{
             m_controls.dtDateFrom, m_controls.dtDateTo, m_controls.dtTimeFrom, m_controls.dtTimeTo,
             m_controls.lblFrom, m_controls.lblTo, m_controls.tbReport})
        QVERIFY(!w->isVisible());
}

// Running the report saves the pickers' range even though the run then fails without a database.
// The failure shows one box that names the menu to choose. closedConnectionMessage() is kept as
// the box's details.
void TestReportCommands::runRemembersThePickers()
{
    QStringList boxes;
    MessageBoxes::setInterceptor([&boxes](const QString &caption, const QString &text, int) {
        boxes << caption + u'|' + text;
    });
    m_controls.dtDateFrom->setDate(QDate(2024, 3, 1));
    m_controls.dtTimeFrom->setTime(QTime(6, 0));
    m_controls.dtDateTo->setDate(QDate(2024, 3, 31));
    m_controls.dtTimeTo->setTime(QTime(22, 0));
    m_controls.Izvestaj1->trigger();
    MessageBoxes::setInterceptor({});
    const ReportRange expected{QDate(2024, 3, 1), QDate(2024, 3, 31), QTime(6, 0), QTime(22, 0)};
    QCOMPARE(m_commands->savedRange(), expected);
    // What happened and what to do; the library's own text only in the details.
    QCOMPARE(boxes, QStringList{QStringLiteral("Greška|Nema veze sa bazom podataka. Izaberite Fajl "
                                               "→ Baza podataka... i pokušajte ponovo.")});
    QCOMPARE(MessageBoxes::lastDetails(), closedConnectionMessage());
}

void TestReportCommands::presetRanges_data()
{
    QTest::addColumn<int>("preset");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    using P = report::RangePreset;
    // Builds times in March 2024 from day, hour, minute and an optional second.
    auto at = [](int d, int h, int m, int s = 0) {
        return QDateTime(QDate(2024, 3, d), QTime(h, m, s));
    };
    QTest::newRow("today") << int(P::Today) << at(5, 14, 7, 9) << at(5, 0, 0) << at(5, 23, 59);
    QTest::newRow("today just after midnight")
        << int(P::Today) << at(5, 0, 0) << at(5, 0, 0) << at(5, 23, 59);
    QTest::newRow("yesterday") << int(P::Yesterday) << at(5, 14, 7) << at(4, 0, 0) << at(4, 23, 59);
    // Yesterday on 1 Mar 2024 is 29 Feb, a leap day.
    QTest::newRow("yesterday across a month")
        << int(P::Yesterday) << at(1, 9, 0) << QDateTime(QDate(2024, 2, 29), QTime(0, 0))
        << QDateTime(QDate(2024, 2, 29), QTime(23, 59));
    // The night shift runs 22:00 to 06:00. From 06:00 until 21:59 the preset gives the last
    // finished shift. From 22:00 on it gives the shift just started, ending at 06:00 the next day.
    QTest::newRow("night shift, morning: the one just ended")
        << int(P::NightShift) << at(5, 9, 30) << at(4, 22, 0) << at(5, 6, 0);
    QTest::newRow("night shift, during it after midnight")
        << int(P::NightShift) << at(5, 3, 0) << at(4, 22, 0) << at(5, 6, 0);
    QTest::newRow("night shift, during it before midnight")
        << int(P::NightShift) << at(5, 22, 0) << at(5, 22, 0) << at(6, 6, 0);
    QTest::newRow("night shift, a minute before it")
        << int(P::NightShift) << at(5, 21, 59) << at(4, 22, 0) << at(5, 6, 0);
    // 14:07:09 rounds up to 14:08, and the range starts 24 h before that. A time exactly on the
    // minute is kept.
    QTest::newRow("last 24 h, seconds past the minute: up to the next one")
        << int(P::Last24h) << at(5, 14, 7, 9) << at(4, 14, 8) << at(5, 14, 8);
    QTest::newRow("last 24 h, on the minute")
        << int(P::Last24h) << at(5, 14, 7) << at(4, 14, 7) << at(5, 14, 7);
}

void TestReportCommands::presetRanges()
{
    QFETCH(int, preset);
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    // Also checks that the report::RangeText values built from the two ends compare in the same
    // order as the ends.
    const report::RangeBounds range = report::presetRange(report::RangePreset(preset), now);
    QCOMPARE(range.from, from);
    QCOMPARE(range.to, to);
    QVERIFY(report::RangeText(range.from.date(), range.from.time()) <
            report::RangeText(range.to.date(), range.to.time()));
}

// A start after the end gives an information box with icon 64 and no run, so the closed-connection
// box never appears.
void TestReportCommands::reversedRangeIsSaid()
{
    QStringList boxes;
    MessageBoxes::setInterceptor([&boxes](const QString &caption, const QString &text, int icon) {
        boxes << QStringLiteral("%1|%2|%3").arg(caption, text).arg(icon);
    });
    m_controls.dtDateFrom->setDate(QDate(2024, 3, 2));
    m_controls.dtTimeFrom->setTime(QTime(0, 0));
    m_controls.dtDateTo->setDate(QDate(2024, 3, 1));
    m_controls.dtTimeTo->setTime(QTime(23, 59));
    m_controls.Izvestaj1->trigger();
    MessageBoxes::setInterceptor({});
    // No query is tried (there is no connection here, which would say so instead).
    QCOMPARE(boxes, QStringList{QString::fromUtf8("Obaveštenje|Početak opsega je posle njegovog "
                                                  "kraja.|64")});
    QVERIFY(!m_report->isRunning());
}

// The panel action shows the grid's group panel and emits groupPanelToggled. The popup's
// Grupisanje1 takes its checked state from the grid on aboutToShow. That signal is emitted by hand
// because the menu is never opened. Triggering the entry hides the panel again.
void TestReportCommands::groupingPanelToggles()
{
    DataGrid *grid = m_report->gridRep();
    QSignalSpy toggled(m_commands, &ReportCommands::groupPanelToggled);
    QVERIFY(!grid->isGroupPanelVisible());
    m_controls.Panelzagrupisanje1->trigger();
    QVERIFY(grid->isGroupPanelVisible());
    QCOMPARE(toggled.count(), 1);
    FIND_CHILD(grupisanje1, m_commands->popGridRep(), QAction, QStringLiteral("Grupisanje1"));
    Q_EMIT m_commands->popGridRep()->aboutToShow();
    QVERIFY(grupisanje1->isChecked());
    grupisanje1->trigger();
    QVERIFY(!grid->isGroupPanelVisible());
    QCOMPARE(toggled.count(), 2);
    Q_EMIT m_commands->popGridRep()->aboutToShow();
    QVERIFY(!grupisanje1->isChecked());
}

QTEST_MAIN(TestReportCommands)
#include "tst_ReportCommands.moc"
