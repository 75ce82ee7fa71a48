/*
 * Drives the report view from the main window. It connects the menu actions, builds the report
 * toolbar and the grid's context menu, and keeps the four date and time pickers in step with the
 * report range. btnRepClick is the one path into a run: the presets and showAround set the pickers
 * and then call it. reportFinished undoes the running state (progress timer, cancel action,
 * optional focus on a row). m_savedRange carries the range across switches between the live view
 * and the report.
 */
#include "reports/ReportCommands.h"

#include "platform/catalogue/Translation.h"
#include "platform/core/Clock.h"
#include "platform/core/Error.h"
#include "platform/dataset/QueryDataset.h"
#include "platform/dialogs/FileDialogs.h"
#include "platform/dialogs/Hints.h"
#include "platform/dialogs/MessageBoxes.h"
#include "platform/dialogs/WaitCursor.h"
#include "platform/grid/DataGrid.h"
#include "reports/ExportCommand.h"
#include "reports/ImageBox.h"
#include "reports/ReportQuery.h"
#include "reports/ReportView.h"
#include "settings/FormStorage.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>

namespace tarnwick {

ReportCommands::ReportCommands(const ReportControls &controls, ReportView *report, QWidget *window)
    : QObject(window), m_controls(controls), m_report(report), gridRep(report->gridRep()),
      m_window(window)
{
    setObjectName(QStringLiteral("reportCommands"));
    connect(m_controls.Izvestaj1, &QAction::triggered, this, &ReportCommands::btnRepClick);
    connect(m_controls.IzvozuExcel1, &QAction::triggered, this, &ReportCommands::btnExcelClick);
    connect(m_controls.Panelzagrupisanje1, &QAction::triggered, this,
            &ReportCommands::Grupisanje1Click);
    createToolbar();
    createPopupMenu();
    connect(m_report, &ReportView::runFinished, this, &ReportCommands::reportFinished);
    // The row-count label is refreshed whenever the report's dataset opens or closes.
    connect(m_report->qryRepTW(), &Dataset::opened, this, &ReportCommands::showRowCount);
    connect(m_report->qryRepTW(), &Dataset::closed, this, &ReportCommands::showRowCount);
    // Polls fetchedRows every 200 ms while a report runs; btnRepClick starts it and reportFinished
    // stops it.
    m_progress = new QTimer(this);
    m_progress->setInterval(200);
    connect(m_progress, &QTimer::timeout, this, [this] {
        showStatus(Tr::tr("Učitano redova: %1").arg(QLocale().toString(m_report->fetchedRows())));
    });
}

ReportCommands::~ReportCommands() = default;

void ReportCommands::createToolbar()
{
    // The report toolbar: three image buttons, 18 pixels apart.
    QToolBar *tbReport = m_controls.tbReport;
    // Each call adds a new 18-pixel spacer owned by the toolbar, so the order of calls below is
    // the order on the toolbar.
    auto gap = [tbReport] {
        auto *spacer = new QWidget(tbReport);
        spacer->setFixedWidth(18);
        tbReport->addWidget(spacer);
    };
    auto button = [this, tbReport](const char *name, const char *icon, const QString &hint,
                                   void (ReportCommands::*handler)()) {
        // Actions are parented to the window rather than the toolbar, and the tool button made for
        // each one gets the same object name so it can be found by that name.
        auto *action = new QAction(QIcon(QString::fromLatin1(icon)), QString(), m_window);
        action->setObjectName(QString::fromLatin1(name));
        applyHint(action, hint);
        tbReport->addAction(action);
        tbReport->widgetForAction(action)->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    button("btnRep", ":/icons/report.svg", Tr::tr("Kreiranje izveštaja"),
           &ReportCommands::btnRepClick);
    gap();
    button("btnExcel", ":/icons/excel.svg", Tr::tr("Izvoz u Excel"),
           &ReportCommands::btnExcelClick);
    gap();
    button("btnGroups", ":/icons/groups.svg", Tr::tr("Panel za grupisanje"),
           &ReportCommands::Grupisanje1Click);

    // After the three image buttons, so that they keep their places: the range presets, the
    // cancel of a running report and the row count.
    gap();
    // The preset travels as an int to applyPreset, which turns it back into the enum.
    auto preset = [this, tbReport](const char *name, const QString &caption,
                                   report::RangePreset which) {
        auto *action = new QAction(caption, m_window);
        action->setObjectName(QString::fromLatin1(name));
        tbReport->addAction(action);
        tbReport->widgetForAction(action)->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, which] { applyPreset(int(which)); });
    };
    preset("btnToday", Tr::tr("Danas"), report::RangePreset::Today);
    preset("btnYesterday", Tr::tr("Juče"), report::RangePreset::Yesterday);
    preset("btnNightShift", Tr::tr("Noćna smena"), report::RangePreset::NightShift);
    preset("btnLast24h", Tr::tr("Poslednja 24 h"), report::RangePreset::Last24h);
    gap();
    m_cancel = new QAction(Tr::tr("Prekini"), m_window);
    m_cancel->setObjectName(QStringLiteral("btnCancelReport"));
    // Escape belongs to the report only while one runs: the action is disabled otherwise.
    m_cancel->setShortcut(Qt::Key_Escape);
    // With the window as the context, Escape works anywhere in the window, but only while m_cancel
    // is enabled, between a successful start and reportFinished.
    m_cancel->setShortcutContext(Qt::WindowShortcut);
    m_cancel->setEnabled(false);
    tbReport->addAction(m_cancel);
    tbReport->widgetForAction(m_cancel)->setObjectName(QStringLiteral("btnCancelReport"));
    connect(m_cancel, &QAction::triggered, this, &ReportCommands::cancelReport);
    gap();
    m_rowCount = new QLabel(tbReport);
    m_rowCount->setObjectName(QStringLiteral("lblRowCount"));
    tbReport->addWidget(m_rowCount);
}

void ReportCommands::createPopupMenu()
{
    m_popGridRep = new QMenu(m_window);
    m_popGridRep->setObjectName(QStringLiteral("popGridRep"));
    QAction *menuItem1 = m_popGridRep->addAction(QIcon(QStringLiteral(":/icons/excel.svg")),
                                                 Tr::tr("Izvoz u Excel..."));
    menuItem1->setObjectName(QStringLiteral("MenuItem1"));
    menuItem1->setShortcut(Qt::Key_F2);
    menuItem1->setShortcutContext(Qt::WidgetShortcut); // F2 of the window is the File menu's
    applyHint(menuItem1, Tr::tr("Izvoz u Excel|Izvoz u Excel"));
    QAction *menuItem2 =
        m_popGridRep->addAction(QIcon(QStringLiteral(":/icons/columns.svg")), Tr::tr("Kolone..."));
    menuItem2->setObjectName(QStringLiteral("MenuItem2"));
    applyHint(menuItem2, Tr::tr("Kolone|Kolone"));
    QAction *grupisanje1 = m_popGridRep->addAction(QIcon(QStringLiteral(":/icons/groups.svg")),
                                                   Tr::tr("Panel za grupisanje"));
    grupisanje1->setObjectName(QStringLiteral("Grupisanje1"));
    // Its check state is read from the grid each time the menu is about to show (popGridRepPopup),
    // so it stays right after the toolbar button or the menu action toggles the panel.
    grupisanje1->setCheckable(true);
    connect(menuItem1, &QAction::triggered, this, &ReportCommands::btnExcelClick);
    connect(menuItem2, &QAction::triggered, this, &ReportCommands::actColumnsExecute);
    connect(grupisanje1, &QAction::triggered, this, &ReportCommands::Grupisanje1Click);
    connect(m_popGridRep, &QMenu::aboutToShow, this, &ReportCommands::popGridRepPopup);
    // The point is passed straight to QMenu::popup, which takes global coordinates, so the grid's
    // signal must deliver a global position.
    connect(gridRep, &DataGrid::contextMenuRequested, this,
            [this](const QPoint &at) { m_popGridRep->popup(at); });
}

void ReportCommands::setPickersTo(const QDateTime &now)
{
    // Both ends get the same date and time, so their range texts are equal, and tabMainChange
    // takes that as no range chosen.
    for (QDateEdit *d : {m_controls.dtDateFrom, m_controls.dtDateTo}) {
        d->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
        d->setDate(now.date());
    }
    m_controls.dtTimeFrom->setTime(now.time());
    m_controls.dtTimeTo->setTime(now.time());
}

void ReportCommands::declareStoredPickers(FormStorage &storForm)
{
    // Date pickers store a QDate and every other kind a QTime; the lambdas keep the edit pointer,
    // so the pickers must outlive storForm's use of them.
    auto picker = [&storForm](const QString &name, FormStorage::Kind kind, QDateTimeEdit *edit) {
        if (kind == FormStorage::Kind::PickerDate) {
            storForm.addStoredProperty(
                name, kind, [edit] { return QVariant(edit->date()); },
                [edit](const QVariant &v) { edit->setDate(v.toDate()); });
        } else {
            storForm.addStoredProperty(
                name, kind, [edit] { return QVariant(edit->time()); },
                [edit](const QVariant &v) { edit->setTime(v.toTime()); });
        }
    };
    picker(QStringLiteral("dtDateFrom_Date"), FormStorage::Kind::PickerDate, m_controls.dtDateFrom);
    picker(QStringLiteral("dtDateTo_Date"), FormStorage::Kind::PickerDate, m_controls.dtDateTo);
    picker(QStringLiteral("dtTimeFrom_Time"), FormStorage::Kind::PickerTime, m_controls.dtTimeFrom);
    picker(QStringLiteral("dtTimeTo_Time"), FormStorage::Kind::PickerTime, m_controls.dtTimeTo);
}

// This and rangeToPickers copy all four fields in opposite directions; btnRepClick and
// tabMainChange use them to move the range between the pickers and m_savedRange.
void ReportCommands::pickersToRange(ReportRange &range) const
{
    range.dateFrom = m_controls.dtDateFrom->date();
    range.dateTo = m_controls.dtDateTo->date();
    range.timeFrom = m_controls.dtTimeFrom->time();
    range.timeTo = m_controls.dtTimeTo->time();
}

void ReportCommands::rangeToPickers(const ReportRange &range)
{
    m_controls.dtDateFrom->setDate(range.dateFrom);
    m_controls.dtDateTo->setDate(range.dateTo);
    m_controls.dtTimeFrom->setTime(range.timeFrom);
    m_controls.dtTimeTo->setTime(range.timeTo);
}

void ReportCommands::ShowReportControls(bool show)
{
    m_controls.Izvestaj1->setEnabled(show);
    m_controls.IzvozuExcel1->setEnabled(show);
    m_controls.Panelzagrupisanje1->setEnabled(show);
    // The braced list mixes pointer types, so the element type is spelled out for it to compile.
    for (QWidget *w : std::initializer_list<QWidget *>{
             m_controls.dtDateFrom, m_controls.dtDateTo, m_controls.dtTimeFrom, m_controls.dtTimeTo,
             m_controls.lblFrom, m_controls.lblTo, m_controls.tbReport})
        w->setVisible(show);
}

void ReportCommands::tabMainChange(bool report)
{
    // The range and "Kreiranje izveštaja" stay at hand in the live view, where the button
    // switches to the report and runs it; what works on the report's grid waits for it.
    ShowReportControls(true);
    // Export and grouping are enabled only on the report tab; everything else stays on in both
    // views.
    m_controls.IzvozuExcel1->setEnabled(report);
    m_controls.Panelzagrupisanje1->setEnabled(report);
    if (!report)
        return;
    const QString fromText =
        report::RangeText(m_controls.dtDateFrom->date(), m_controls.dtTimeFrom->time());
    const QString toText =
        report::RangeText(m_controls.dtDateTo->date(), m_controls.dtTimeTo->time());
    // Equal ends mean no range was chosen, so the pickers take the current month, from
    // startOfMonth to endOfMonth of today.
    if (fromText == toText) {
        const QDate today = Clock::now().date();
        const QDateTime first = report::startOfMonth(today), last = report::endOfMonth(today);
        m_controls.dtDateFrom->setDate(first.date());
        m_controls.dtTimeFrom->setTime(first.time());
        m_controls.dtDateTo->setDate(last.date());
        m_controls.dtTimeTo->setTime(last.time());
    }
    // The first switch reads the pickers into m_savedRange, and later switches write m_savedRange
    // back. Because this runs after the month fill, a first switch with equal ends saves that
    // month.
    if (m_firstReportSwitch) {
        pickersToRange(m_savedRange);
        m_firstReportSwitch = false;
    } else {
        rangeToPickers(m_savedRange);
    }
}

void ReportCommands::btnRepClick()
{
    // A finder left by an earlier showAround is dropped; showAround sets it again only after this
    // returns with a run going.
    m_focusAfterRun = {};
    // Showing the report's view for the first time puts the remembered range into the pickers;
    // the range the operator set in the live view is the one to run.
    ReportRange chosen;
    pickersToRange(chosen);
    // Listeners may switch to the report tab, which rewrites the pickers; reading before and
    // writing back after keeps the range the operator set.
    Q_EMIT reportRequested();
    rangeToPickers(chosen);
    m_report->img()->clear();
    // Saved before validation, so even a range rejected below is what the next tab switch
    // restores.
    pickersToRange(m_savedRange);
    const QString from =
        report::RangeText(m_controls.dtDateFrom->date(), m_controls.dtTimeFrom->time());
    const QString to = report::RangeText(m_controls.dtDateTo->date(), m_controls.dtTimeTo->time());
    // The texts sort as the instants they name.
    if (from > to) {
        // Only a start later than the end is refused; equal ends still run.
        ShowMessageBox(Tr::tr("Obaveštenje"), Tr::tr("Početak opsega je posle njegovog kraja."),
                       IconInformation);
        return;
    }
    try {
        // If start throws, the cancel action and the timer stay off, because they are only
        // switched on after it returns.
        m_report->start(from, to);
    } catch (const std::exception &e) {
        ShowMessageBox(Tr::tr("Greška"), messageOf(e), IconError, detailsOf(e));
        return;
    }
    // The counter starts at a locale-formatted 0 until the first timer tick.
    m_cancel->setEnabled(true);
    showStatus(Tr::tr("Učitano redova: %1").arg(QLocale().toString(0)));
    m_progress->start();
}

void ReportCommands::cancelReport()
{
    m_report->cancel();
}

void ReportCommands::applyPreset(int preset)
{
    // The range is computed from Clock::now at the moment of the click, and the pickers are filled
    // before btnRepClick reads them.
    const report::RangeBounds range =
        report::presetRange(report::RangePreset(preset), Clock::now());
    m_controls.dtDateFrom->setDate(range.from.date());
    m_controls.dtTimeFrom->setTime(range.from.time());
    m_controls.dtDateTo->setDate(range.to.date());
    m_controls.dtTimeTo->setTime(range.to.time());
    btnRepClick();
}

void ReportCommands::showAround(const QDateTime &at, RowFinder findRow)
{
    // A bound is the first instant of its minute: the stop half an hour later, cut to its
    // minute, still takes the moment itself.
    const auto toMinute = [](const QDateTime &t) {
        // Seconds and milliseconds are dropped: a moment of 10:47:35 gives a range from 10:17 to
        // 11:17, and the moment lies inside it.
        return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute()));
    };
    const QDateTime from = toMinute(at.addSecs(-30 * 60)), to = toMinute(at.addSecs(30 * 60));
    m_controls.dtDateFrom->setDate(from.date());
    m_controls.dtTimeFrom->setTime(from.time());
    m_controls.dtDateTo->setDate(to.date());
    m_controls.dtTimeTo->setTime(to.time());
    btnRepClick();
    // The finder is kept only when a run actually started; after a rejected or failed start it
    // stays empty, so no later run focuses a row for this moment.
    if (m_report->isRunning())
        m_focusAfterRun = std::move(findRow);
}

void ReportCommands::reportFinished(bool ok, const QString &error)
{
    m_progress->stop();
    m_cancel->setEnabled(false);
    // std::exchange empties m_focusAfterRun on every ending, so a finder serves one run only. The
    // finder gets the dataset and returns a source row; a negative row, or one the grid cannot
    // focus, leaves the focus where it was.
    if (const RowFinder findRow = std::exchange(m_focusAfterRun, {}); ok && findRow) {
        const int row = findRow(*m_report->qryRepTW());
        if (row >= 0 && gridRep->focusSourceRow(row))
            gridRep->setFocus(Qt::OtherFocusReason);
    }
    // A failure with no error text is taken as a cancel and says so in the status bar; any other
    // failure clears the status and opens an error box.
    if (ok) {
        showStatus(QString());
    } else if (error.isEmpty()) {
        showStatus(Tr::tr("Izveštaj je prekinut."));
    } else {
        showStatus(QString());
        ShowMessageBox(Tr::tr("Greška"), error, IconError);
    }
}

void ReportCommands::showStatus(const QString &text)
{
    // Only a QMainWindow has a status bar here; with any other window the text is dropped.
    if (auto *window = qobject_cast<QMainWindow *>(m_window))
        window->statusBar()->showMessage(text);
}

void ReportCommands::showRowCount()
{
    const QueryDataset *q = m_report->qryRepTW();
    // A closed dataset leaves the label empty, which is how showRowCount clears it on the closed
    // signal.
    m_rowCount->setText(q->isOpen() ? Tr::tr("Redova: %1").arg(QLocale().toString(q->rowCount()))
                                    : QString());
}

void ReportCommands::btnExcelClick()
{
    exportGrid(gridRep);
}

void ReportCommands::exportGrid(DataGrid *grid)
{
    ExportCommand::run(m_window, *grid);
}

void ReportCommands::actColumnsExecute()
{
    gridRep->showColumnChooser();
}

void ReportCommands::Grupisanje1Click()
{
    // The new state is read from the grid itself, so the toolbar button, the menu action and the
    // context item cannot drift apart; groupPanelToggled is emitted after the change.
    gridRep->setGroupPanelVisible(!gridRep->isGroupPanelVisible());
    Q_EMIT groupPanelToggled();
}

void ReportCommands::popGridRepPopup()
{
    // The lookup depends on the object name "Grupisanje1" set in createPopupMenu; renaming it
    // there leaves this with a null pointer.
    m_popGridRep->findChild<QAction *>(QStringLiteral("Grupisanje1"))
        ->setChecked(gridRep->isGroupPanelVisible());
}

} // namespace tarnwick
