#include "liveview/LiveViewSetup.h"

#include "liveview/LivePhotoPanel.h"
#include "liveview/LiveView.h"
#include "liveview/PhotoLoader.h"
#include "monitor/EventDecoding.h"
#include "monitor/LiveEvent.h"
#include "monitor/LiveMonitor.h"
#include "platform/catalogue/Translation.h"
#include "platform/core/Trace.h"
#include "platform/dataset/MemDataset.h"
#include "platform/dataset/QueryDataset.h"
#include "reports/ReportCommands.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"

#include <QAction>
#include <QBoxLayout>
#include <QLayout>
#include <QMenu>
#include <QTabBar>
#include <QToolBar>

#include <memory>

namespace tarnwick {

namespace {

// Empty: every door (the stored value lists door ids joined by ";").
QSet<QString> followedDoors(const FormStorage &storage)
{
    const QStringList ids =
        storedvalues::storedList(storage.readValue(storedvalues::FollowedDoors).toString());
    return QSet<QString>(ids.begin(), ids.end());
}

PersonAtDoor personOf(const LiveEvent &e)
{
    return {e.found.empId,  e.found.lastName, e.found.firstName, e.registration.mediaId,
            e.found.doorId, e.found.doorName, e.found.termName,  e.eventDateTime};
}

PersonAtDoor personOfRow(const MemDataset &rows, int row)
{
    const auto text = [&](const char *field) {
        return rows.value(row, QString::fromLatin1(field)).toString();
    };
    // The frame's own texts: day.month.two-digit year, this century's.
    QDate day = QDate::fromString(text("Date"), QStringLiteral("dd.MM.yy"));
    if (day.isValid() && day.year() < 2000)
        day = day.addYears(100);
    const QDateTime when(day, QTime::fromString(text("Time"), QStringLiteral("HH:mm:ss")));
    return {text("EmpID"),  text("LastName"), text("FirstName"), text("MediaID"),
            text("DoorID"), text("DoorName"), text("TermName"),  when};
}

// What finds a live row among the report's: the same card (as the report trims it, in any
// case), the same controller time to the second, and the same terminal and event where the
// live row has them.
struct LiveRowKey
{
    QString card;
    QDateTime at;
    QVariant termId;
    QVariant eventId;
};

// The first matching row, the newest, as the report lists newest first; -1 when none.
int reportRowOf(const LiveRowKey &key, const QueryDataset &rep)
{
    for (int r = 0; r < rep.rowCount(); ++r) {
        const QDateTime when =
            rep.value(r, QStringLiteral("TerminalskoVremeRegistracije")).toDateTime();
        if (when.date() != key.at.date() || when.time() != key.at.time() ||
            rep.value(r, QStringLiteral("MediaID"))
                    .toString()
                    .trimmed()
                    .compare(key.card, Qt::CaseInsensitive) != 0)
            continue;
        if (!key.termId.isNull() &&
            rep.value(r, QStringLiteral("TermID")).toInt() != key.termId.toInt())
            continue;
        if (!key.eventId.isNull() &&
            rep.value(r, QStringLiteral("EventID")).toInt() != key.eventId.toInt())
            continue;
        return r;
    }
    return -1;
}

// A double click on a live row: the report over the hour around it, that row focused.
void openReportAround(const MemDataset &live, int row, ReportCommands &commands)
{
    LiveRowKey key;
    try {
        key.at = decoding::eventDateTime(live.value(row, QStringLiteral("Date")).toString(),
                                         live.value(row, QStringLiteral("Time")).toString());
    } catch (const std::exception &) {
        trace(QStringLiteral("Uživo: red %1 nema ispravno vreme za izveštaj").arg(row));
        return; // a registration without a readable time has no hour to show
    }
    // Taken now: the live list may have moved on when the report comes back.
    key.card = live.value(row, QStringLiteral("MediaID")).toString().trimmed();
    key.termId = live.value(row, QStringLiteral("TermID"));
    key.eventId = live.value(row, QStringLiteral("EventID"));
    commands.showAround(key.at, [key](const QueryDataset &rep) { return reportRowOf(key, rep); });
}

} // namespace

LiveView *setUpLiveView(const LiveViewParts &p)
{
    // The photos are read and decoded on a thread of their own, with a connection of its own on
    // the window's connection string; the window's connection exists only once the data module
    // is made, after this, so it is taken up at the first request.
    auto *loader = new PhotoLoader;
    auto *photo = new LivePhotoPanel(
        [loader, connection = p.connection](quint64 number, const QString &id, const QSize &size) {
            if (!loader->isFollowing() && connection)
                loader->follow(connection());
            loader->request(number, id, size);
        });
    // A child of the panel: the window's end joins its thread.
    loader->setParent(photo);
    QObject::connect(loader, &PhotoLoader::photoReady, photo, &LivePhotoPanel::showPhoto);
    const int at = p.layClient->indexOf(p.gridRegs);
    // The picture panel beside the lists shows the report's pictures or the photo check, so
    // that both views keep one place and one stored width for it.
    auto *view = new LiveView(p.gridRegs, nullptr);
    if (QLayout *pictures = p.pnlImage->layout())
        pictures->addWidget(photo);
    p.layClient->insertWidget(at < 0 ? 0 : at, view, 1);

    // The newest card read (not a controller event) is the one the operator compares with
    // the face at the door.
    QObject::connect(p.monitor, &LiveMonitor::eventListed, photo,
                     [photo, storage = p.storage](const LiveEvent &e) {
                         if (!e.classification || e.classification->nonId)
                             return;
                         photo->setFollowedDoors(followedDoors(*storage));
                         photo->offerNewest(personOf(e));
                     });
    QObject::connect(p.gridRegs, &DataGrid::focusedRowChanged, photo,
                     [photo, monitor = p.monitor](int row) {
                         if (row >= 0 && row < monitor->adsRegs()->recordCount())
                             photo->offerFocused(personOfRow(*monitor->adsRegs(), row));
                     });
    QObject::connect(view, &LiveView::followNewestChanged, p.monitor,
                     &LiveMonitor::setFollowNewest);
    p.toolBar->addAction(view->pauseAction());

    // The views: the Part's hidden selector becomes the operator's tabs.
    p.tabMain->setTabText(0, Tr::tr("Uživo"));
    p.tabMain->show();
    auto *showLive = new QAction(Tr::tr("Uživo"), p.window);
    showLive->setObjectName(QStringLiteral("actViewLive"));
    showLive->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    auto *showReport = new QAction(Tr::tr("Izveštaj"), p.window);
    showReport->setObjectName(QStringLiteral("actViewReport"));
    showReport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    for (QAction *a : {showLive, showReport}) {
        a->setCheckable(true);
        p.window->addAction(a); // the shortcuts work with the menu closed
    }
    QAction *first = p.viewMenu->actions().value(0);
    p.viewMenu->insertActions(first, {showLive, showReport});
    p.viewMenu->insertSeparator(first);
    QTabBar *tabs = p.tabMain;
    QObject::connect(showLive, &QAction::triggered, tabs, [tabs] { tabs->setCurrentIndex(0); });
    QObject::connect(showReport, &QAction::triggered, tabs, [tabs] { tabs->setCurrentIndex(1); });
    QWidget *reportImage = p.reportImage;
    const auto follow = [tabs, showLive, showReport, view, photo, reportImage] {
        const bool live = tabs->currentIndex() == 0;
        showLive->setChecked(live);
        showReport->setChecked(!live);
        view->setVisible(live);
        photo->setVisible(live);
        reportImage->setVisible(!live);
    };
    QObject::connect(tabs, &QTabBar::currentChanged, view, follow);
    p.storage->addStoredProperty(
        QStringLiteral("tabMain_TabIndex"), FormStorage::Kind::Integer,
        [tabs] { return QVariant(tabs->currentIndex()); },
        [tabs](const QVariant &v) { tabs->setCurrentIndex(qBound(0, v.toInt(), 1)); });
    follow();

    // F2 exports the live list while the list has the focus: its menu's entry is also the
    // list's own (the window's F2 belongs to the report and is off in the live view).
    if (auto *exportLive = p.window->findChild<QAction *>(QStringLiteral("IzvozuExcel2"))) {
        exportLive->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        p.gridRegs->addAction(exportLive);
    }

    QObject::connect(p.gridRegs, &DataGrid::rowDoubleClicked, p.reportCommands,
                     [monitor = p.monitor, commands = p.reportCommands](int row) {
                         const MemDataset *rows = monitor->adsRegs();
                         if (row >= 0 && row < rows->recordCount())
                             openReportAround(*rows, row, *commands);
                     });

    // "Kreiranje izveštaja" from the live view: to the report first, then the run.
    p.runReport->setShortcut(Qt::Key_F5);
    QObject::connect(p.reportCommands, &ReportCommands::reportRequested, tabs,
                     [tabs] { tabs->setCurrentIndex(1); });
    return view;
}

} // namespace tarnwick
