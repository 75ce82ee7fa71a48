// The live view: pause with arrivals and trimming, the filter summary, and the photo check for a
// known and an unknown card, its photos read and decoded on the loader's thread from a real
// SQLite file (the report fixture): a placeholder first, the newest person only, and a database
// that another process holds locked.

#include "liveview/LivePhotoPanel.h"
#include "liveview/LiveView.h"
#include "liveview/PhotoLoader.h"
#include "platform/dataset/MemDataset.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridColumn.h"
#include "tests/fixtures/Checked.h"
#include "tests/fixtures/LockHolder.h"
#include "tests/fixtures/ReportFixture.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace tarnwick;
using fixtures::LockHolder;
using fixtures::ReportFixture;

namespace {

const QString loading = QStringLiteral("Učitavanje fotografije…");
const QString noPhoto = QStringLiteral("Nema fotografije");

// The people of the report fixture: E001 has a photo, E002 and E003 have none.
PersonAtDoor personAt(const QString &empId, const QString &lastName, const QString &doorId)
{
    return {empId,
            lastName,
            QStringLiteral("Ime"),
            QStringLiteral("12345678"),
            doorId,
            QStringLiteral("Ulaz"),
            QStringLiteral("T1"),
            QDateTime(QDate(2026, 12, 13), QTime(22, 5, 1))};
}

PersonAtDoor ana()
{
    PersonAtDoor p =
        personAt(QStringLiteral("E001"), QStringLiteral("Petrović"), QStringLiteral("D1"));
    p.firstName = QStringLiteral("Ana");
    return p;
}

// The colour of the panel's frame as it is painted.
QColor frameOf(LivePhotoPanel &panel)
{
    return panel.grab().toImage().pixelColor(2, 2);
}

QString connectionString(const QString &file)
{
    return QStringLiteral("Provider=SQLite;Data Source=") + file;
}

// The panel with the loader, wired as the live view's setup wires them.
struct PhotoCheck
{
    PhotoLoader loader;
    LivePhotoPanel panel;
    explicit PhotoCheck(const QString &connection, PhotoLoader::Options options = {})
        : loader(options), panel([this](quint64 number, const QString &id, const QSize &size) {
              loader.request(number, id, size);
          })
    {
        QObject::connect(&loader, &PhotoLoader::photoReady, &panel, &LivePhotoPanel::showPhoto);
        loader.setConnectionString(connection);
        panel.resize(300, 420);
        panel.show();
    }
};

} // namespace

class TestLiveView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void pauseCountsArrivalsThroughTrimming();
    void filterSummaryClears();
    void photoFollowsKnownAndUnknownCards();
    void photoMissing_data();
    void photoMissing();
    void overtakenAnswerIsIgnored();
    void burstHoldsOnlyTheNewestPicture();
    void lockedDatabaseKeepsTheWindowTurning();
    void stopJoinsWhileTheDatabaseIsHeld();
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

    // A new copy of the fixture, in the rollback journal until the program opens it.
    QString freshFile(const QString &name)
    {
        const QString file = m_dir.filePath(name);
        QFile::remove(file);
        ReportFixture::createSqlite(file);
        return file;
    }

    QTemporaryDir m_dir;
    QString m_fixture;
};

void TestLiveView::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_fixture = freshFile(QStringLiteral("fixture.db"));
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
    PhotoCheck check(connectionString(m_fixture));
    LivePhotoPanel &panel = check.panel;
    // Nothing shown yet: neither colour of a verdict.
    QVERIFY(frameOf(panel) != QColor(0x1f, 0x9d, 0x3a) &&
            frameOf(panel) != QColor(0xd0, 0x1c, 0x1c));
    panel.setFollowedDoors({QStringLiteral("D1"), QStringLiteral("D2")});

    const PersonAtDoor known = ana();
    panel.offerNewest(known);
    // At once: the name, the place, the time and the frame; the photo is on its way.
    QVERIFY(panel.showsKnownPerson());
    QVERIFY(!panel.hasPhoto());
    QCOMPARE(panel.placeholder(), loading);
    QVERIFY(panel.caption().contains(QStringLiteral("Petrović Ana")));
    QVERIFY(panel.caption().contains(QStringLiteral("Ulaz")));
    QVERIFY(panel.caption().contains(QStringLiteral("13.12.2026. 22:05:01")));
    QCOMPARE(frameOf(panel), QColor(0x1f, 0x9d, 0x3a));
    QTRY_VERIFY_WITH_TIMEOUT(panel.hasPhoto(), 10000);
    QVERIFY(panel.placeholder().isEmpty());

    PersonAtDoor unknown = known;
    unknown.empId.clear();
    unknown.mediaId = QStringLiteral("F00DCAFE");
    unknown.doorId = QStringLiteral("D2");
    panel.offerNewest(unknown);
    QVERIFY(!panel.showsKnownPerson());
    QVERIFY2(!panel.hasPhoto(), "the previous person's photo must not stay");
    QCOMPARE(panel.placeholder(), QStringLiteral("Nepoznata kartica"));
    QVERIFY(panel.caption().contains(QStringLiteral("F00DCAFE")));
    QCOMPARE(frameOf(panel), QColor(0xd0, 0x1c, 0x1c));

    // A door that is not followed leaves the panel as it is.
    panel.offerNewest(known);
    QTRY_VERIFY_WITH_TIMEOUT(panel.hasPhoto(), 10000);
    PersonAtDoor elsewhere = unknown;
    elsewhere.doorId = QStringLiteral("D9");
    panel.offerNewest(elsewhere);
    QVERIFY(panel.showsKnownPerson() && panel.hasPhoto());
}

void TestLiveView::photoMissing_data()
{
    QTest::addColumn<QString>("empId");
    QTest::addColumn<QString>("database"); // a file in the test's folder; empty: none
    QTest::newRow("person without a photo") << "E002"
                                            << "fixture.db";
    QTest::newRow("person not among the employees") << "E404"
                                                    << "fixture.db";
    QTest::newRow("database closed") << "E001"
                                     << "";
    QTest::newRow("file that is no database") << "E001"
                                              << "garbage.db";
}

void TestLiveView::photoMissing()
{
    QFETCH(QString, empId);
    QFETCH(QString, database);
    const QString file = database.isEmpty() ? QString() : m_dir.filePath(database);
    if (database == QLatin1String("garbage.db")) {
        QFile garbage(file);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'x'));
    }
    PhotoCheck check(file.isEmpty() ? QString() : connectionString(file));
    QSignalSpy answers(&check.loader, &PhotoLoader::photoReady);
    check.panel.showPerson(personAt(empId, QStringLiteral("Đorđević"), QStringLiteral("D1")));
    QCOMPARE(check.panel.placeholder(), loading);
    QTRY_COMPARE_WITH_TIMEOUT(check.panel.placeholder(), noPhoto, 10000);
    QVERIFY(check.panel.showsKnownPerson() && !check.panel.hasPhoto());
    QCOMPARE(answers.size(), 1);
}

void TestLiveView::overtakenAnswerIsIgnored()
{
    const QString file = freshFile(QStringLiteral("overtaken.db"));
    LockHolder holder;
    QVERIFY(holder.start(file));
    // Held while the worker opens the file: it stays in the rollback journal, where an
    // exclusive lock stops readers.
    QVERIFY(holder.command("read"));
    PhotoCheck check(connectionString(file), {3000});
    const PersonAtDoor dordevic =
        personAt(QStringLiteral("E002"), QStringLiteral("Đorđević"), QStringLiteral("D1"));
    check.panel.showPerson(dordevic);
    QTRY_COMPARE_WITH_TIMEOUT(check.panel.placeholder(), noPhoto, 15000);
    QVERIFY(holder.command("exclusive"));

    QSignalSpy answers(&check.loader, &PhotoLoader::photoReady);
    // What the panel shows right after each answer (it has taken the answer by then).
    QList<bool> photoShown;
    connect(&check.loader, &PhotoLoader::photoReady, this,
            [&] { photoShown << check.panel.hasPhoto(); });
    check.panel.showPerson(ana());
    const quint64 first = check.panel.requestNumber();
    QTRY_COMPARE_WITH_TIMEOUT(check.loader.working(), first, 10000); // waiting for the lock
    check.panel.showPerson(
        personAt(QStringLiteral("E003"), QStringLiteral("Šćekić"), QStringLiteral("D1")));
    check.panel.showPerson(dordevic);
    const quint64 newest = check.panel.requestNumber();
    QCOMPARE(check.loader.overtaken(), quint64(1));
    QVERIFY(holder.command("release"));

    QTRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty() && answers.last()[0].toULongLong() == newest,
                             10000);
    // Ana's photo came after the panel had moved on (unless the newest answer replaced it before
    // the window's thread looked): it does not stand for the newest person. The one in between
    // was never read.
    QVERIFY(answers.size() <= 2);
    if (answers.size() == 2) {
        QCOMPARE(answers[0][0].toULongLong(), first);
        QVERIFY(!answers[0][1].value<QImage>().isNull());
    }
    QCOMPARE(photoShown, QList<bool>(answers.size(), false));
    QCOMPARE(check.panel.placeholder(), noPhoto);
    QVERIFY(check.panel.caption().contains(QStringLiteral("Đorđević")));
}

void TestLiveView::burstHoldsOnlyTheNewestPicture()
{
    // The window's thread lists a burst of card reads without returning to its loop: it asks for
    // one photo after another, and the worker answers each before the next comes. The answers
    // waiting for the window must not gather a decoded picture apiece.
    PhotoCheck check(connectionString(freshFile(QStringLiteral("burst.db"))));
    QSignalSpy answers(&check.loader, &PhotoLoader::photoReady);
    constexpr quint64 burst = 40;
    for (quint64 n = 1; n <= burst; ++n) {
        check.loader.request(n, QStringLiteral("E001"), QSize(320, 400));
        QDeadlineTimer bound(10000);
        while (check.loader.answered() < n && !bound.hasExpired())
            QThread::msleep(1);
        QCOMPARE(check.loader.answered(), n);
    }
    QCOMPARE(check.loader.overtaken(), quint64(0)); // every one was read and decoded
    QTRY_COMPARE(answers.size(), 1);
    QCOMPARE(answers[0][0].toULongLong(), burst);
    QVERIFY(!answers[0][1].value<QImage>().isNull());
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(answers.size(), 1);
}

void TestLiveView::lockedDatabaseKeepsTheWindowTurning()
{
    const QString file = freshFile(QStringLiteral("locked.db"));
    LockHolder holder;
    QVERIFY(holder.start(file));
    QVERIFY(holder.command("exclusive"));
    PhotoCheck check(connectionString(file));

    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(20);
    check.panel.showPerson(ana());
    QCOMPARE(check.panel.placeholder(), loading);
    QVERIFY(check.panel.caption().contains(QStringLiteral("Petrović Ana")));
    QTRY_COMPARE_WITH_TIMEOUT(check.panel.placeholder(), noPhoto, 15000);
    ticker.stop();
    // The worker waited for the lock at the journal mode and at the schema: a window that
    // waited with it would not have turned meanwhile.
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));

    // Once the lock is gone, the next request opens the database and reads the photo.
    QVERIFY(holder.command("release"));
    check.panel.showPerson(ana());
    QTRY_VERIFY_WITH_TIMEOUT(check.panel.hasPhoto(), 10000);
}

void TestLiveView::stopJoinsWhileTheDatabaseIsHeld()
{
    const QString file = freshFile(QStringLiteral("held.db"));
    LockHolder holder;
    QVERIFY(holder.start(file));
    QVERIFY(holder.command("exclusive"));
    const int connections = int(QSqlDatabase::connectionNames().size());

    PhotoLoader loader;
    QSignalSpy answers(&loader, &PhotoLoader::photoReady);
    loader.setConnectionString(connectionString(file));
    loader.request(1, QStringLiteral("E001"), {320, 400});
    QTRY_COMPARE_WITH_TIMEOUT(loader.working(), quint64(1), 10000);
    QVERIFY2(loader.stop(), "the worker did not end within its bound");
    // Its connection ended on its thread with it.
    QCOMPARE(int(QSqlDatabase::connectionNames().size()), connections);
    // Nothing is read or answered after the end, not even what was under way.
    loader.request(2, QStringLiteral("E001"), {320, 400});
    QCoreApplication::processEvents();
    QCOMPARE(answers.size(), 0);
    QCOMPARE(loader.working(), quint64(0));
}

void TestLiveView::notFollowingShowsTheFocusedRow()
{
    int asked = 0;
    LivePhotoPanel panel([&asked](quint64, const QString &, const QSize &) { ++asked; });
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
