// The live view: pause with arrivals and trimming, the filter summary, and the photo check for a
// known and an unknown card (photos read from a real demo database).

#include "db/ADOConnectionMSSQL.h"
#include "liveview/LivePhotoPanel.h"
#include "liveview/LiveView.h"
#include "liveview/PersonPhotos.h"
#include "platform/dataset/MemDataset.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridColumn.h"
#include "tests/fixtures/Checked.h"
#include "tools/demodb/DemoDatabase.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarnwick;

class TestLiveView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void pauseCountsArrivalsThroughTrimming();
    void filterSummaryClears();
    void photoFollowsKnownAndUnknownCards();
    void notFollowingShowsTheFocusedRow();

private:
    struct Live
    {
        MemDataset rows{{{QStringLiteral("MediaID"), FieldType::Text, 16},
                         {QStringLiteral("DoorName"), FieldType::Text, 100}}};
        DataGrid &grid = *new DataGrid; // the view takes it, with the photo panel
        LivePhotoPanel *photo = new LivePhotoPanel({});
        std::unique_ptr<LiveView> view;
        Live()
        {
            rows.open();
            grid.setModel(&rows);
            grid.setColumns({GridColumn::make(QStringLiteral("vwMedia"), QStringLiteral("MediaID"),
                                              QStringLiteral("Kartica")),
                             GridColumn::make(QStringLiteral("vwDoor"), QStringLiteral("DoorName"),
                                              QStringLiteral("Vrata"))});
            grid.setFilteringEnabled(true);
            view = std::make_unique<LiveView>(&grid, photo);
            view->resize(800, 400);
            view->show();
        }
        void add(int n)
        {
            for (int i = 0; i < n; ++i)
                rows.appendValues({QString::number(rows.recordCount()), QStringLiteral("Ulaz")});
        }
    };

    QTemporaryDir m_dir;
    QString m_db;
    QString m_knownWithPhoto;
};

void TestLiveView::initTestCase()
{
    QVERIFY(m_dir.isValid());
    demo::DemoOptions o;
    o.outputFile = m_dir.filePath(QStringLiteral("demo.db"));
    o.people = 5;
    o.registrations = 20;
    o.months = 1;
    o.until = QDate(2024, 3, 31);
    demo::buildDemoDatabase(o);
    m_db = o.outputFile;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
    db.setDatabaseName(m_db);
    QVERIFY(db.open());
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral(
        "SELECT IDZaposlenog FROM Zaposleni WHERE Fotografija IS NOT NULL LIMIT 1")));
    QVERIFY(q.next());
    m_knownWithPhoto = q.value(0).toString();
    q.finish();
    db.close();
    db = {};
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
}

void TestLiveView::pauseCountsArrivalsThroughTrimming()
{
    Live live;
    QSignalSpy follow(live.view.get(), &LiveView::followNewestChanged);
    FIND_CHILD(counter, live.view.get(), QLabel, QStringLiteral("lblNewRows"));
    live.add(5);
    QVERIFY(!counter->isVisible());

    live.view->pauseAction()->trigger();
    QVERIFY(live.view->isPaused());
    QCOMPARE(follow.takeFirst().at(0).toBool(), false);
    live.add(3);
    live.rows.removeFirst(2); // the list keeps its size limit while paused
    live.add(1);
    QCOMPARE(live.view->newWhilePaused(), 4);
    QVERIFY(counter->isVisible());
    QCOMPARE(counter->text(), QStringLiteral("4 novih"));
    QCOMPARE(live.rows.recordCount(), 7);

    live.view->pauseAction()->trigger();
    QCOMPARE(follow.takeFirst().at(0).toBool(), true);
    QVERIFY(!counter->isVisible());
    QCOMPARE(live.view->newWhilePaused(), 0);
}

void TestLiveView::filterSummaryClears()
{
    Live live;
    live.add(3);
    FIND_CHILD(summary, live.view.get(), QLabel, QStringLiteral("lblLiveFilter"));
    FIND_CHILD(clear, live.view.get(), QPushButton, QStringLiteral("btnClearLiveFilter"));
    QVERIFY(!summary->isVisible());
    live.grid.setFilter(QStringLiteral("vwDoor"), {QStringLiteral("Ulaz")});
    QVERIFY(summary->isVisible());
    QCOMPARE(summary->text(), QStringLiteral("Filter: Vrata"));
    QTest::mouseClick(clear, Qt::LeftButton);
    QVERIFY(live.grid.filteredColumns().isEmpty());
    QVERIFY(!summary->isVisible() && !clear->isVisible());
}

void TestLiveView::photoFollowsKnownAndUnknownCards()
{
    TADOConnectionMSSQL conn;
    conn.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + m_db);
    conn.open();
    PersonPhotos photos([&conn] { return &conn; });
    LivePhotoPanel panel([&photos](const QString &id) { return photos.photo(id); });
    panel.resize(300, 420);
    panel.show();
    panel.setFollowedDoors({QStringLiteral("D1"), QStringLiteral("D2")});

    PersonAtDoor known{m_knownWithPhoto,      QStringLiteral("Petrović"),
                       QStringLiteral("Ana"), QStringLiteral("1234ABCD"),
                       QStringLiteral("D1"),  QStringLiteral("Ulaz"),
                       QStringLiteral("T1"),  QDateTime(QDate(2026, 12, 13), QTime(22, 5, 1))};
    panel.offerNewest(known);
    QVERIFY(panel.showsKnownPerson());
    QVERIFY(panel.hasPhoto());
    QVERIFY(panel.caption().contains(QStringLiteral("Petrović Ana")));
    QVERIFY(panel.caption().contains(QStringLiteral("Ulaz")));
    QVERIFY(panel.caption().contains(QStringLiteral("13.12.2026. 22:05:01")));
    QVERIFY(panel.styleSheet().contains(QStringLiteral("#1f9d3a")));

    PersonAtDoor unknown = known;
    unknown.empId.clear();
    unknown.mediaId = QStringLiteral("F00DCAFE");
    unknown.doorId = QStringLiteral("D2");
    panel.offerNewest(unknown);
    QVERIFY(!panel.showsKnownPerson());
    QVERIFY2(!panel.hasPhoto(), "the previous person's photo must not stay");
    QVERIFY(panel.caption().contains(QStringLiteral("F00DCAFE")));
    QVERIFY(panel.styleSheet().contains(QStringLiteral("#d01c1c")));

    PersonAtDoor noPhoto = known;
    noPhoto.empId = QStringLiteral("no-such-person");
    panel.offerNewest(noPhoto);
    QVERIFY(panel.showsKnownPerson() && !panel.hasPhoto());

    // A door that is not followed leaves the panel as it is.
    panel.offerNewest(known);
    PersonAtDoor elsewhere = unknown;
    elsewhere.doorId = QStringLiteral("D9");
    panel.offerNewest(elsewhere);
    QVERIFY(panel.showsKnownPerson() && panel.hasPhoto());
}

void TestLiveView::notFollowingShowsTheFocusedRow()
{
    int asked = 0;
    LivePhotoPanel panel([&asked](const QString &) {
        ++asked;
        return QByteArray();
    });
    PersonAtDoor a{
        QStringLiteral("7"),         QStringLiteral("A"), QStringLiteral("B"), {}, {}, {}, {},
        QDateTime::currentDateTime()};
    QVERIFY(panel.isFollowing());
    panel.offerFocused(a);
    QCOMPARE(asked, 0);
    panel.setFollowing(false);
    panel.offerNewest(a);
    QCOMPARE(asked, 0);
    panel.offerFocused(a);
    QCOMPARE(asked, 1);
    QVERIFY(panel.caption().contains(QStringLiteral("A B")));
}

QTEST_MAIN(TestLiveView)
#include "tst_LiveView.moc"
