#pragma once

#include <QDate>
#include <QObject>
#include <QTime>
#include <functional>

class QAction;
class QDateEdit;
class QLabel;
class QMenu;
class QTimeEdit;
class QTimer;
class QToolBar;
class QWidget;

namespace tarnwick {

class DataGrid;
class FormStorage;
class QueryDataset;
class ReportView;

// The report's remembered range: the date parts of the date pickers, the time parts of the time
// pickers.
struct ReportRange
{
    QDate dateFrom;
    QDate dateTo;
    QTime timeFrom;
    QTime timeTo;
    bool operator==(const ReportRange &) const = default;
};

// The main window's controls that belong to the report: the four pickers with their labels, the
// report toolbar and the three menu entries that are enabled only while the report is shown.
struct ReportControls
{
    QDateEdit *dtDateFrom = nullptr;
    QDateEdit *dtDateTo = nullptr;
    QTimeEdit *dtTimeFrom = nullptr;
    QTimeEdit *dtTimeTo = nullptr;
    QLabel *lblFrom = nullptr;
    QLabel *lblTo = nullptr;
    QToolBar *tbReport = nullptr;
    QAction *Izvestaj1 = nullptr;
    QAction *IzvozuExcel1 = nullptr;
    QAction *Panelzagrupisanje1 = nullptr;
};

// The report's commands: the range and its pickers, running the report, the export, the column
// chooser, the grouping panel and the report grid's pop-up menu. The main window connects its
// menu entries to these handlers; the toolbar buttons and the pop-up are built and connected here.
class ReportCommands : public QObject
{
    Q_OBJECT
public:
    // The window is the parent of the dialogs the commands open.
    ReportCommands(const ReportControls &controls, ReportView *report, QWidget *window);
    ~ReportCommands() override;

    ReportRange savedRange() const { return m_savedRange; }
    bool firstReportSwitch() const { return m_firstReportSwitch; }
    QMenu *popGridRep() const { return m_popGridRep; }

    // Both ends of the range at the given minute, so that the first view switch puts the current
    // month into the pickers.
    void setPickersTo(const QDateTime &now);
    // The pickers' stored properties (their dates and times).
    void declareStoredPickers(FormStorage &storForm);
    // Copies the pickers into the remembered range.
    void rememberPickers() { pickersToRange(m_savedRange); }
    void pickersToRange(ReportRange &range) const;
    void rangeToPickers(const ReportRange &range);

    void ShowReportControls(bool show);
    // The report's part of the view switch: its controls, and the current month or the remembered
    // range in the pickers.
    void tabMainChange(bool report);

    // Runs the report on its worker; the window goes on meanwhile. A range whose start is after
    // its end is refused with a notice instead of an empty list.
    void btnRepClick();
    // Gives the running report up; the grid keeps its rows ("Prekini", Escape).
    void cancelReport();
    // Puts a preset range into the pickers and runs the report.
    void applyPreset(int preset);
    // The report over the hour around a moment (half an hour either side, to the minute), with
    // the row that findRow picks in the result focused once it is shown (none: the first row).
    using RowFinder = std::function<int(const QueryDataset &rows)>;
    void showAround(const QDateTime &at, RowFinder findRow);
    void btnExcelClick();
    // Asks for a file name and exports the grid as the operator sees it.
    void exportGrid(DataGrid *grid);
    void actColumnsExecute();
    void Grupisanje1Click();
    void popGridRepPopup();

Q_SIGNALS:
    // The grouping panel was shown or hidden by a command (the View menu's check mark follows).
    void groupPanelToggled();
    // "Kreiranje izveštaja" was chosen: emitted before the run, so that the window can show
    // the report's view first.
    void reportRequested();

private:
    void createToolbar();
    void createPopupMenu();
    void reportFinished(bool ok, const QString &error);
    void showStatus(const QString &text);
    void showRowCount();

    ReportControls m_controls;
    ReportView *m_report;
    DataGrid *gridRep;
    QWidget *m_window;
    QMenu *m_popGridRep = nullptr;
    QAction *m_cancel = nullptr;
    QLabel *m_rowCount = nullptr;
    QTimer *m_progress = nullptr;
    ReportRange m_savedRange;
    bool m_firstReportSwitch = true;
    RowFinder m_focusAfterRun; // for the run started last, when showAround started it
};

} // namespace tarnwick
