/*
 * Describes the live registration list in four parts: the fields of its in-memory table, the
 * conversion of one LiveEvent into a row of that table, the grid's columns and options with the
 * row colour rule, and the grid's context menu. liveListRow writes through the Field enum, so the
 * enum and liveListFields() must list the same fields in the same order. The columns and the
 * colour callback refer to fields only by their names, so a renamed field must be renamed in those
 * strings too.
 */
#include "monitor/LiveList.h"

#include "monitor/LiveEvent.h"
#include "monitor/RowColourRules.h"
#include "monitor/Styles.h"
#include "platform/catalogue/Translation.h"
#include "platform/dialogs/Hints.h"
#include "platform/grid/DataGrid.h"

#include <QMenu>
#include <QTreeView>

namespace tarnwick {

// The position of each entry is its index in a row. A field added or moved here needs the same
// change in the Field enum below, or liveListRow fills the wrong fields.
QList<FieldDef> liveListFields()
{
    using T = FieldType;
    return {
        {QStringLiteral("MediaID"), T::Text, 50},
        {QStringLiteral("Date"), T::Text, 50},
        {QStringLiteral("Time"), T::Text, 50},
        {QStringLiteral("EventID"), T::Integer},
        {QStringLiteral("EventName"), T::Text, 50},
        {QStringLiteral("EventDescription"), T::Text, 100},
        {QStringLiteral("TermID"), T::Integer},
        {QStringLiteral("TermName"), T::Text, 50},
        {QStringLiteral("ComPort"), T::Integer},
        {QStringLiteral("RemoteComputerName"), T::Text, 100},
        {QStringLiteral("RemoteComputerIP"), T::Text, 50},
        {QStringLiteral("DoorID"), T::Text, 50},
        {QStringLiteral("DoorName"), T::Text, 100},
        {QStringLiteral("LogActID"), T::Text, 10},
        {QStringLiteral("LogActName"), T::Text, 50},
        {QStringLiteral("EmpID"), T::Text, 50},
        {QStringLiteral("LastName"), T::Text, 50},
        {QStringLiteral("FirstName"), T::Text, 50},
        {QStringLiteral("NonID"), T::Boolean},
        {QStringLiteral("NonIDCode"), T::Integer},
        {QStringLiteral("RegType"), T::Integer},
        // Why the looked-up fields are empty when the database did not give them.
        {QStringLiteral("LookupNote"), T::Text, 50},
    };
}

namespace {

// The fields of adsRegs, in the order of liveListFields().
enum Field
{
    fMediaID,
    fDate,
    fTime,
    fEventID,
    fEventName,
    fEventDescription,
    fTermID,
    fTermName,
    fComPort,
    fRemoteComputerName,
    fRemoteComputerIP,
    fDoorID,
    fDoorName,
    fLogActID,
    fLogActName,
    fEmpID,
    fLastName,
    fFirstName,
    fNonID,
    fNonIDCode,
    fRegType,
    fLookupNote,
    fieldTotal
};

// Turns an empty text into a null value, so a blank and a missing text read the same to the grid's
// filters and to the colour rule.
QVariant textOrEmpty(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

QList<QVariant> liveListRow(const LiveEvent &event)
{
    // The row is sized to the enum's total, and each field nothing sets below stays a null value.
    QList<QVariant> row(fieldTotal);
    const TRegistration &reg = event.registration;
    row[fMediaID] = textOrEmpty(reg.mediaId);
    row[fDate] = textOrEmpty(reg.regDate);
    row[fTime] = textOrEmpty(reg.regTime);
    row[fRemoteComputerName] = textOrEmpty(reg.remoteComputerName);
    row[fRemoteComputerIP] = textOrEmpty(reg.remoteComputerIp);
    row[fRegType] = event.regType;
    // EventID and TermID are set only together: when either is missing, both fields stay empty.
    if (event.eventId && event.termId) {
        row[fEventID] = *event.eventId;
        row[fTermID] = *event.termId;
    }
    if (event.comPort)
        row[fComPort] = *event.comPort;

    const LookedUpFields &found = event.found;
    row[fEventName] = textOrEmpty(found.eventName);
    row[fTermName] = textOrEmpty(found.termName);
    row[fDoorID] = textOrEmpty(found.doorId);
    row[fDoorName] = textOrEmpty(found.doorName);
    row[fEmpID] = textOrEmpty(found.empId);
    row[fLastName] = textOrEmpty(found.lastName);
    row[fFirstName] = textOrEmpty(found.firstName);

    // A lookup over its time is marked both failed and timed out, so the timeout is checked first
    // and its note wins.
    if (event.lookupTimedOut)
        row[fLookupNote] = Tr::tr("Baza nije odgovorila na vreme");
    else if (event.lookupFailed)
        row[fLookupNote] = Tr::tr("Baza nije dostupna");

    // Without a classification (the frame did not decode, or a stage before it threw), these five
    // fields stay null, and the colour rule receives nulls for NonID and NonIDCode.
    if (const std::optional<EventClassification> &c = event.classification) {
        row[fNonID] = c->nonId;
        row[fNonIDCode] = c->nonIdCode;
        row[fLogActID] = textOrEmpty(c->logActId);
        row[fLogActName] = textOrEmpty(c->logActName);
        row[fEventDescription] = textOrEmpty(c->eventDescription);
    }
    return row;
}

QList<GridColumn> liveListColumns()
{
    // A width of 0 is passed on when none is given; the columns with an empty caption are the ones
    // that are never shown.
    auto c = [](const char *name, const char *field, const QString &caption, bool shown,
                int width = 0) {
        return GridColumn::make(QString::fromLatin1(name), QString::fromLatin1(field), caption,
                                shown, width);
    };
    // This order is the display order and differs from the field order; each column names its
    // field by the same text as in liveListFields().
    return {
        c("vwRegsMediaID", "MediaID", QString(), false, 64),
        c("vwRegsDate", "Date", Tr::tr("Datum"), true, 64),
        c("vwRegsTime", "Time", Tr::tr("Vreme"), true, 64),
        c("vwRegsEventID", "EventID", Tr::tr("ID događaja"), false, 64),
        c("vwRegsLastName", "LastName", Tr::tr("Prezime"), true, 80),
        c("vwRegsFirstName", "FirstName", Tr::tr("Ime"), true, 80),
        c("vwRegsEventName", "EventName", Tr::tr("Događaj"), false, 80),
        c("vwRegsTermID", "TermID", Tr::tr("ID kontrolera"), false, 64),
        c("vwRegsTermName", "TermName", Tr::tr("Kontroler"), false, 80),
        c("vwRegsComPort", "ComPort", Tr::tr("Com port"), false, 64),
        c("vwRegsRemoteComputerName", "RemoteComputerName", Tr::tr("Računar"), false, 140),
        c("vwRegsRemoteComputerIP", "RemoteComputerIP", Tr::tr("IP adresa"), false, 80),
        c("vwRegsLogActID", "LogActID", Tr::tr("ID aktivnosti"), false, 64),
        c("vwRegsLogActName", "LogActName", Tr::tr("Aktivnost"), true, 96),
        c("vwRegsDoorID", "DoorID", Tr::tr("ID vrata"), false, 64),
        c("vwRegsEventDescription", "EventDescription", Tr::tr("Opis aktivnosti"), true, 120),
        c("vwRegsDoorName", "DoorName", Tr::tr("Vrata"), true, 96),
        c("vwRegsEmpID", "EmpID", Tr::tr("ID zaposlenog"), false, 64),
        c("vwRegsNonID", "NonID", QString(), false),
        c("vwRegsNonIDCode", "NonIDCode", QString(), false),
        c("vwRegsRegType", "RegType", Tr::tr("Tip"), false),
        c("vwRegsLookupNote", "LookupNote", Tr::tr("Napomena"), true, 140),
    };
}

void setUpLiveListGrid(DataGrid &grid, const Styles &styles)
{
    grid.setViewName(QStringLiteral("vwRegs"));
    grid.setEditable(false);
    grid.setRowSelect(true);
    grid.setSortingEnabled(false);
    grid.setFilteringEnabled(true);
    grid.setColumnHidingEnabled(true);
    grid.setGroupingEnabled(false);
    grid.setGroupPanelVisible(false);
    grid.setColumns(liveListColumns());
    // Every row is one line of text: the view need not measure each one again whenever a
    // registration arrives and the newest row is scrolled into view.
    grid.view()->setUniformRowHeights(true);
    // The callback holds references to the grid and to styles, so styles must outlive the grid or
    // its callback.
    grid.setContentStyleCallback([&grid, &styles](int row) -> std::optional<QColor> {
        // A card read the database did not answer for is not known to be a stranger.
        const bool unanswered = !grid.value(row, QStringLiteral("vwRegsLookupNote")).isNull();
        return styles.classColour(
            liveRowColourClass(grid.value(row, QStringLiteral("vwRegsNonID")),
                               grid.value(row, QStringLiteral("vwRegsRegType")),
                               grid.value(row, QStringLiteral("vwRegsNonIDCode")),
                               unanswered ? QVariant(QStringLiteral("?"))
                                          : grid.value(row, QStringLiteral("vwRegsEmpID"))));
    });
}

QMenu *createLiveListMenu(DataGrid &grid, QWidget *owner, QAction *settings, QAction *columns,
                          std::function<void()> exportList)
{
    // The menu is a child of owner and is deleted with it.
    auto *menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("popGridRegs"));
    menu->addAction(settings);
    QAction *exportLive =
        menu->addAction(QIcon(QStringLiteral(":/icons/excel.svg")), Tr::tr("Izvoz u Excel..."));
    exportLive->setObjectName(QStringLiteral("IzvozuExcel2"));
    exportLive->setShortcut(Qt::Key_F2);
    // With a widget context, F2 works only while the widget the action belongs to has focus.
    exportLive->setShortcutContext(Qt::WidgetShortcut);
    // The menu is the connection's context, so exportList is dropped along with the menu.
    QObject::connect(exportLive, &QAction::triggered, menu, std::move(exportList));
    // The icon and text are copied from the columns action now; later changes to that action are
    // not followed.
    QAction *kolone2 = menu->addAction(columns->icon(), columns->text());
    kolone2->setObjectName(QStringLiteral("Kolone2"));
    applyHint(kolone2, Tr::tr("Kolone|Kolone"));
    // Forwarding the trigger means the window's columns action runs its own handler, so there is a
    // single place that opens the columns.
    QObject::connect(kolone2, &QAction::triggered, columns, &QAction::trigger);
    QObject::connect(&grid, &DataGrid::contextMenuRequested, menu,
                     [menu](const QPoint &at) { menu->popup(at); });
    return menu;
}

} // namespace tarnwick
