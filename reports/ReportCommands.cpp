#include "reports/ReportCommands.h"

#include "i18n/Translation.h"
#include "platform/core/Clock.h"
#include "platform/core/Error.h"
#include "platform/dialogs/FileDialogs.h"
#include "platform/dialogs/Hints.h"
#include "platform/dialogs/MessageBoxes.h"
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
#include <QMenu>
#include <QTimeEdit>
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
}

ReportCommands::~ReportCommands() = default;

void ReportCommands::createToolbar()
{
    // The report toolbar: three image buttons, 18 pixels apart.
    QToolBar *tbReport = m_controls.tbReport;
    auto gap = [tbReport] {
        auto *spacer = new QWidget(tbReport);
        spacer->setFixedWidth(18);
        tbReport->addWidget(spacer);
    };
    auto button = [this, tbReport](const char *name, const char *icon, const QString &hint,
                                   void (ReportCommands::*handler)()) {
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
    grupisanje1->setCheckable(true);
    connect(menuItem1, &QAction::triggered, this, &ReportCommands::btnExcelClick);
    connect(menuItem2, &QAction::triggered, this, &ReportCommands::actColumnsExecute);
    connect(grupisanje1, &QAction::triggered, this, &ReportCommands::Grupisanje1Click);
    connect(m_popGridRep, &QMenu::aboutToShow, this, &ReportCommands::popGridRepPopup);
    connect(gridRep, &DataGrid::contextMenuRequested, this,
            [this](const QPoint &at) { m_popGridRep->popup(at); });
}

void ReportCommands::setPickersTo(const QDateTime &now)
{
    for (QDateEdit *d : {m_controls.dtDateFrom, m_controls.dtDateTo}) {
        d->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
        d->setDate(now.date());
    }
    m_controls.dtTimeFrom->setTime(now.time());
    m_controls.dtTimeTo->setTime(now.time());
}

void ReportCommands::declareStoredPickers(FormStorage &storForm)
{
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
    for (QWidget *w : std::initializer_list<QWidget *>{
             m_controls.dtDateFrom, m_controls.dtDateTo, m_controls.dtTimeFrom, m_controls.dtTimeTo,
             m_controls.lblFrom, m_controls.lblTo, m_controls.tbReport})
        w->setVisible(show);
}

void ReportCommands::tabMainChange(bool report)
{
    ShowReportControls(report);
    if (!report)
        return;
    const QString fromText =
        report::RangeText(m_controls.dtDateFrom->date(), m_controls.dtTimeFrom->time());
    const QString toText =
        report::RangeText(m_controls.dtDateTo->date(), m_controls.dtTimeTo->time());
    if (fromText == toText) {
        const QDate today = Clock::now().date();
        const QDateTime first = report::startOfMonth(today), last = report::endOfMonth(today);
        m_controls.dtDateFrom->setDate(first.date());
        m_controls.dtTimeFrom->setTime(first.time());
        m_controls.dtDateTo->setDate(last.date());
        m_controls.dtTimeTo->setTime(last.time());
    }
    if (m_firstReportSwitch) {
        pickersToRange(m_savedRange);
        m_firstReportSwitch = false;
    } else {
        rangeToPickers(m_savedRange);
    }
}

namespace {
// The report and the export hold the window for as long as they take.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

void ReportCommands::btnRepClick()
{
    m_report->img()->clear();
    pickersToRange(m_savedRange);
    try {
        WaitCursor wait;
        m_report->run(
            report::RangeText(m_controls.dtDateFrom->date(), m_controls.dtTimeFrom->time()),
            report::RangeText(m_controls.dtDateTo->date(), m_controls.dtTimeTo->time()));
    } catch (const std::exception &e) {
        ShowMessageBox(Tr::tr("Greška"), messageOf(e), IconError, detailsOf(e));
    }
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
    gridRep->setGroupPanelVisible(!gridRep->isGroupPanelVisible());
    Q_EMIT groupPanelToggled();
}

void ReportCommands::popGridRepPopup()
{
    m_popGridRep->findChild<QAction *>(QStringLiteral("Grupisanje1"))
        ->setChecked(gridRep->isGroupPanelVisible());
}

} // namespace tarnwick
