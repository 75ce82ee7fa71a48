// The supervision in a main window (offscreen): "Prikaz" -> "Servisi" shows the dock with the
// services coloured by state, tblPorvik's computers are listed once the database opens, the
// status bar's indicator turns green, yellow and red with the services' health and lists them
// in its tooltip, the stored silence limits are read, and each change raises its alarm.
#include "db/ADOConnectionMSSQL.h"
#include "intake/ServiceListModel.h"
#include "platform/core/Clock.h"
#include "platform/store/RegistryStore.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"
#include "supervision/ServiceHealthLabel.h"
#include "supervision/ServiceWatch.h"
#include "supervision/ServicesPanel.h"
#include "supervision/SupervisionSetup.h"
#include "supervision/WorkstationWatch.h"
#include "tests/fixtures/Checked.h"
#include "tests/fixtures/ReportFixture.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarnwick;

namespace {
// Builds a supervision setup in an offscreen main window over a SQLite site database that holds
// one tblPorvik row, then drives that service through its states and checks the dock, the
// status-bar indicator and the raised alarms at each step. A Recorder collects the alarms so their
// order, texts and flags can be checked afterwards. The clock is fixed, so silence is reached by
// moving it forward and calling check() rather than by waiting. The order of steps matters: the
// service is listed only after the connection opens, and the stored limit must be read before the
// silence check.
const QDateTime t0(QDate(2026, 12, 13), QTime(10, 0, 0));

// An AlarmSink that keeps each raised alarm in arrival order, so the test can check how many came
// and the texts and closesPair flag of each.
struct Recorder : AlarmSink
{
    QList<Alarm> alarms;
    void raiseAlarm(const Alarm &alarm) override { alarms << alarm; }
};
} // namespace

class TestSupervisionSetup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void panelIndicatorAndAlarms();
};

// Clears the fixed clock after each test function, so no later one runs on the shifted time.
void TestSupervisionSetup::cleanup()
{
    Clock::setFixed({});
}

void TestSupervisionSetup::panelIndicatorAndAlarms()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("site.db"));
    QVERIFY(fixtures::createSiteDatabase(file));
    {
        // A named connection keeps this insert apart from the default connection. It lives inside
        // the block, so its handle is gone before removeDatabase below; otherwise Qt warns that
        // the connection is still in use.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // One computer, named localhost; the test later expects it listed under its resolved
        // address with localhost as its name.
        QVERIFY(q.exec(QStringLiteral(
            "INSERT INTO tblPorvik (Computer, IPPort, ComPort) VALUES ('localhost', 15027, 1)")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));

    // Fixed before the Supervision is built, so the times it records start at t0, and t0 plus 61
    // seconds later passes the one-minute limit.
    Clock::setFixed(t0);
    QMainWindow window;
    QMenu *view = window.menuBar()->addMenu(QStringLiteral("Prikaz"));
    view->setObjectName(QStringLiteral("Prikaz1"));
    RegistryStore store(dir.filePath(QStringLiteral("Tarnwick.reg")));
    FormStorage storForm(&store, QStringLiteral("fTarnwick\\"), &window, true);
    storedvalues::declare(storForm);
    TADOConnectionMSSQL conn;
    conn.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + file);
    Recorder alarms;

    SupervisionContext context;
    context.window = &window;
    context.viewMenu = view;
    context.storForm = &storForm;
    context.connMain = &conn;
    context.alarms = &alarms;
    context.workstation = QStringLiteral("WS-1");
    // Built before the window is shown; the dock, the indicator and the view-menu action looked up
    // below are all found among the window's children after this call.
    auto *supervision = new Supervision(context);
    window.resize(1000, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    FIND_CHILD(panel, &window, ServicesPanel, QStringLiteral("pnlServices"));
    FIND_CHILD(indicator, &window, ServiceHealthLabel, QStringLiteral("lblServices"));
    FIND_CHILD(lstServices, panel, QTableView, QStringLiteral("lstServices"));
    FIND_CHILD(lstWorkstations, panel, QTableView, QStringLiteral("lstWorkstations"));
    // The dock starts hidden; triggering actServices is what shows it.
    QVERIFY(!panel->isVisible());
    QVERIFY(view->actions().contains(supervision->actServices()));
    QCOMPARE(supervision->actServices()->text(), QStringLiteral("Servisi"));
    supervision->actServices()->trigger();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->windowTitle(), QStringLiteral("Servisi"));
    // Before any service has reported, the level is already Good, and the tooltip says that none
    // has reported yet.
    QCOMPARE(indicator->level(), ServiceHealthLabel::Level::Good);
    QCOMPARE(indicator->toolTip(), QStringLiteral("Još se nijedan servis nije javio"));

    // The database opens: tblPorvik's computer is watched by its address, and this workstation
    // beats.
    conn.open();
    // Polls until the row appears, because the service list fills only after conn.open() and does
    // not fill at once.
    QTRY_COMPARE(lstServices->model()->rowCount(), 1);
    QAbstractItemModel *model = lstServices->model();
    QCOMPARE(model->index(0, ServiceListModel::Address).data().toString(),
             QStringLiteral("127.0.0.1"));
    QCOMPARE(model->index(0, ServiceListModel::Name).data().toString(),
             QStringLiteral("localhost"));
    QVERIFY(supervision->workstations()->isOpen());
    QCOMPARE(lstWorkstations->model()->headerData(0, Qt::Horizontal).toString(),
             QStringLiteral("Radna stanica"));

    // The stored limit of one minute is read; the service falls silent: yellow.
    storForm.writeValue(storedvalues::SilenceLimits, QStringLiteral("127.0.0.1=1"));
    // Reads the value just written, which has the form address=minutes, here one minute for the
    // one service.
    supervision->readSilenceLimits();
    QCOMPARE(
        supervision->services()->supervisor()->service(QStringLiteral("127.0.0.1"))->silenceMinutes,
        1);
    // 61 seconds after t0 is past the one-minute limit, so check() moves the service to the silent
    // state and raises an alarm.
    Clock::setFixed(t0.addSecs(61));
    supervision->services()->check();
    QCOMPARE(model->index(0, ServiceListModel::State).data().toString(), QStringLiteral("tih"));
    QCOMPARE(model->index(0, ServiceListModel::State).data(Qt::BackgroundRole).value<QColor>(),
             QColor(0xff, 0xeb, 0x9c));
    // One silent service gives Warning; the tooltip shows address, name in brackets, and the state
    // caption.
    QCOMPARE(indicator->level(), ServiceHealthLabel::Level::Warning);
    QCOMPARE(indicator->toolTip(), QStringLiteral("127.0.0.1 (localhost): tih"));
    QCOMPARE(indicator->text(), QStringLiteral("Servisi"));
    // The dot left of the word is painted in the level's colour.
    const QImage painted = indicator->grab().toImage();
    // Samples the centre of the dot: x is 2 plus half the diameter, which is the label height
    // minus 4 capped at 10, and y is half the height. For example, a 20-pixel-high label gives x =
    // 2 + 10/2 = 7 and y = 10.
    QCOMPARE(painted.pixelColor(2 + qMin(10, indicator->height() - 4) / 2, indicator->height() / 2),
             QColor(0xe0, 0xa8, 0x00));

    // It signs off: red.
    ServiceSupervisor *services = supervision->services()->supervisor();
    // Called on the supervisor directly, with no network traffic, to sign the service off.
    services->quitReceived(QStringLiteral("127.0.0.1"), Clock::now());
    QCOMPARE(indicator->level(), ServiceHealthLabel::Level::Bad);
    QCOMPARE(indicator->toolTip(), QStringLiteral("127.0.0.1 (localhost): odjavljen"));
    QCOMPARE(model->index(0, ServiceListModel::State).data(Qt::BackgroundRole).value<QColor>(),
             QColor(0xff, 0xb4, 0xb4));

    // A frame: green again, and the alarms of both changes closed.
    services->frameReceived(QStringLiteral("127.0.0.1"), QString(), Clock::now());
    // With the only service active again, the level returns to Good and the tooltip says that all
    // services are active.
    QCOMPARE(indicator->level(), ServiceHealthLabel::Level::Good);
    QCOMPARE(indicator->toolTip(), QStringLiteral("Svi servisi su aktivni"));
    // Three alarms, one for each change of state (silent, signed off, active); the service was
    // already active at the start and no alarm is raised for that.
    QCOMPARE(alarms.alarms.size(), 3);
    const QStringList texts{alarms.alarms[0].text, alarms.alarms[1].text, alarms.alarms[2].text};
    QCOMPARE(texts, (QStringList{QStringLiteral("Servis 127.0.0.1 (localhost): tih"),
                                 QStringLiteral("Servis 127.0.0.1 (localhost): odjavljen"),
                                 QStringLiteral("Servis 127.0.0.1 (localhost): aktivan")}));
    for (const Alarm &alarm : alarms.alarms) {
        QCOMPARE(alarm.eventClass, QStringLiteral("Supervision"));
        QCOMPARE(alarm.priority, 1);
        QCOMPARE(alarm.source, QStringLiteral("127.0.0.1"));
        QCOMPARE(alarm.workstation, QStringLiteral("WS-1"));
    }
    // Only the alarm for the return to active has closesPair set; the two earlier alarms do not.
    QVERIFY(!alarms.alarms[0].closesPair && !alarms.alarms[1].closesPair);
    QVERIFY(alarms.alarms[2].closesPair);

    // A click on the indicator shows the dock when it was closed.
    panel->close();
    QVERIFY(!panel->isVisible());
    // Clicking the indicator shows the dock again after it was closed.
    QTest::mouseClick(indicator, Qt::LeftButton);
    QVERIFY(panel->isVisible());
}

QTEST_MAIN(TestSupervisionSetup)
#include "tst_SupervisionSetup.moc"
