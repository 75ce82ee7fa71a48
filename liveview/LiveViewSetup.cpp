#include "liveview/LiveViewSetup.h"

#include "liveview/LivePhotoPanel.h"
#include "liveview/LiveView.h"
#include "liveview/PersonPhotos.h"
#include "monitor/LiveEvent.h"
#include "monitor/LiveMonitor.h"
#include "platform/catalogue/Translation.h"
#include "platform/dataset/MemDataset.h"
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

} // namespace

LiveView *setUpLiveView(const LiveViewParts &p)
{
    auto photos = std::make_shared<PersonPhotos>(p.connection);
    auto *photo = new LivePhotoPanel([photos](const QString &id) { return photos->photo(id); });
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

    // "Kreiranje izveštaja" from the live view: to the report first, then the run.
    p.runReport->setShortcut(Qt::Key_F5);
    QObject::connect(p.reportCommands, &ReportCommands::reportRequested, tabs,
                     [tabs] { tabs->setCurrentIndex(1); });
    return view;
}

} // namespace tarnwick
