// The live view in the main window on a demo site, fed by the test service over TCP (which
// stores what it sends, as an installation's services do): F2 exports the rows the live list
// shows (read back by xlrd), and a double click on a live row runs the report over the hour
// around it with that registration's row focused. The photo check reads a holder's photo on its
// own thread from the window's database.
#include "app/TarnwickApplication.h"
#include "app/uTarnwick.h"
#include "db/DataSourceLocator.h"
#include "intake/RegistrationListener.h"
#include "intake/RegistrationRing.h"
#include "liveview/LivePhotoPanel.h"
#include "monitor/EventDecoding.h"
#include "platform/dataset/MemDataset.h"
#include "platform/dataset/QueryDataset.h"
#include "platform/dialogs/FileDialogs.h"
#include "platform/dialogs/MessageBoxes.h"
#include "platform/grid/DataGrid.h"
#include "platform/store/RegistryStore.h"
#include "reports/ReportView.h"
#include "tests/fixtures/Checked.h"
#include "tests/fixtures/WindowServices.h"
#include "tools/demodb/DemoDatabase.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTreeView>
#include <QtTest>

using namespace tarnwick;

namespace {

QString testService()
{
    return qEnvironmentVariable("TARNWICK_BINARY_DIR") +
           QStringLiteral("/tools/testservice/tarnwick-testservice");
}

int freePort()
{
    RegistrationRing ring;
    RegistrationListener probe(ring, {});
    probe.open(0);
    return probe.port();
}

// The cells of the first sheet as xlrd reads them; a whole number as written without ".0".
QList<QStringList> readXls(const QString &path)
{
    const char *script = R"(
import json, sys, xlrd
sh = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
def text(c):
    if c.ctype == xlrd.XL_CELL_NUMBER and float(c.value).is_integer():
        return str(int(c.value))
    return str(c.value)
print(json.dumps([[text(sh.cell(r, c)) for c in range(sh.ncols)] for r in range(sh.nrows)]))
)";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromLatin1(script), path});
    QList<QStringList> rows;
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return rows;
    }
    for (const QJsonValue &row : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}

// What the grid lists: the shown columns' captions in their order, then each row's texts.
QList<QStringList> listed(DataGrid &grid)
{
    QTreeView *view = grid.view();
    QHeaderView *header = view->header();
    QAbstractItemModel *model = view->model();
    QList<int> columns;
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical))
            columns << logical;
    }
    QList<QStringList> rows;
    QStringList captions;
    for (int c : columns)
        captions << model->headerData(c, Qt::Horizontal).toString();
    rows << captions;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c : columns)
            cells << model->index(r, c).data().toString();
        rows << cells;
    }
    return rows;
}

} // namespace

class TestLiveWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void liveExportAndDoubleClick();

private:
    QTemporaryDir m_dir;
    QString m_db;
    QString m_withPhoto; // a holder whose photo the demo database has
    std::unique_ptr<RegistryStore> m_store;
    QString m_language = QStringLiteral("sr");
    QStringList m_boxes;
};

void TestLiveWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFile::exists(testService()), qPrintable(testService()));
    demo::DemoOptions o;
    o.outputFile = m_dir.filePath(QStringLiteral("demo.db"));
    o.people = 6;
    o.registrations = 30;
    o.months = 1;
    demo::buildDemoDatabase(o);
    m_db = o.outputFile;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(m_db);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral(
            "SELECT IDZaposlenog FROM Zaposleni WHERE Fotografija IS NOT NULL LIMIT 1")));
        QVERIFY(q.next());
        m_withPhoto = q.value(0).toString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    m_store = std::make_unique<RegistryStore>(m_dir.filePath(QStringLiteral("Tarnwick.reg")));
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("ConnectionString"),
                      RegValue::string(QStringLiteral("Provider=SQLite;Data Source=") + m_db));
    MessageBoxes::setInterceptor([this](const QString &caption, const QString &text, int) {
        m_boxes << caption + QLatin1Char('|') + text;
    });
    TDataSourceLocator::setAnswerer([](const std::optional<QString> &) { return std::nullopt; });
}

void TestLiveWindow::cleanupTestCase()
{
    MessageBoxes::setInterceptor({});
    TDataSourceLocator::setAnswerer({});
}

void TestLiveWindow::liveExportAndDoubleClick()
{
    const int port = freePort();
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("LocalIPPort"),
                      RegValue::number(quint32(port)));
    TfTarnwick w(m_store.get(), &m_language, fixtures::recordingServices());
    QSignalSpy done(&w, &TfTarnwick::firstShowDone);
    w.showFirstTime();
    QVERIFY(done.wait());
    QCOMPARE(w.listenerPort(), port);

    constexpr int count = 12;
    QProcess service;
    service.start(testService(),
                  {QStringLiteral("--port"), QString::number(port), QStringLiteral("--db"), m_db,
                   QStringLiteral("--count"), QString::number(count), QStringLiteral("--quiet")});
    QVERIFY(service.waitForFinished(30000));
    QCOMPARE(service.exitCode(), 0);
    QTRY_COMPARE(w.liveList()->recordCount(), count);

    // The photo check: the holder at once, the photo once its thread has read it.
    FIND_CHILD(photo, &w, LivePhotoPanel, QStringLiteral("pnlLivePhoto"));
    // An unknown card first: the holder may be the one the panel follows already.
    photo->showPerson({{}, {}, {}, QStringLiteral("F00DCAFE"), {}, {}, {}, {}});
    QVERIFY(!photo->hasPhoto());
    photo->showPerson({m_withPhoto,
                       QStringLiteral("Petrović"),
                       QStringLiteral("Ana"),
                       QStringLiteral("1234ABCD"),
                       {},
                       QStringLiteral("Ulaz"),
                       {},
                       QDateTime::currentDateTime()});
    QVERIFY(!photo->hasPhoto());
    QCOMPARE(photo->placeholder(), QStringLiteral("Učitavanje fotografije…"));
    QTRY_VERIFY(photo->hasPhoto());

    // F2 in the live view, with a header filter set: the file holds what the list shows.
    FIND_CHILD(gridRegs, &w, DataGrid, QStringLiteral("gridRegs"));
    QVERIFY(gridRegs->isVisible());
    const QVariant door = gridRegs->value(0, QStringLiteral("vwRegsDoorName"));
    gridRegs->setFilter(QStringLiteral("vwRegsDoorName"), {door});
    QVERIFY(gridRegs->displayedRowCount() >= 1);
    const QString path = m_dir.filePath(QStringLiteral("live.xls"));
    FileDialogs::answerNextSave(path);
    gridRegs->view()->setFocus();
    QTest::keyClick(gridRegs->view(), Qt::Key_F2);
    QTRY_VERIFY(QFile::exists(path));
    QTRY_COMPARE(gridRegs->view()->model()->rowCount(), gridRegs->displayedRowCount());
    const QList<QStringList> shown = listed(*gridRegs);
    QCOMPARE(shown.size(), gridRegs->displayedRowCount() + 1);
    QCOMPARE(readXls(path), shown);
    gridRegs->clearFilters();

    // A double click on a live row that is not the newest: the report over its hour, its row
    // focused.
    QSignalSpy doubled(gridRegs, &DataGrid::rowDoubleClicked);
    QTreeView *view = gridRegs->view();
    QTRY_COMPARE(view->model()->rowCount(), count); // the view follows the cleared filter
    int shownColumn = 0;
    while (view->header()->isSectionHidden(shownColumn))
        ++shownColumn;
    const QModelIndex newest = view->model()->index(view->model()->rowCount() - 1, shownColumn);
    view->scrollTo(newest);
    const QRect newestRect = view->visualRect(newest);
    const QPoint at = newestRect.center() - QPoint(0, 2 * newestRect.height());
    QVERIFY(view->indexAt(at).isValid() && view->indexAt(at).row() < newest.row());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(doubled.size(), 1);
    const int row = doubled[0][0].toInt();
    const MemDataset *live = w.liveList();
    const QString card = live->value(row, QStringLiteral("MediaID")).toString();
    const QDateTime when =
        decoding::eventDateTime(live->value(row, QStringLiteral("Date")).toString(),
                                live->value(row, QStringLiteral("Time")).toString());
    FIND_CHILD(tabMain, &w, QTabBar, QStringLiteral("tabMain"));
    QCOMPARE(tabMain->currentIndex(), 1);
    ReportView *report = w.report();
    QTRY_VERIFY(!report->isRunning() && report->qryRepTW()->isOpen());
    FIND_CHILD(dtTimeFrom, &w, QTimeEdit, QStringLiteral("dtTimeFrom"));
    FIND_CHILD(dtTimeTo, &w, QTimeEdit, QStringLiteral("dtTimeTo"));
    const QTime from = when.time().addSecs(-30 * 60), to = when.time().addSecs(30 * 60);
    QCOMPARE(dtTimeFrom->time(), QTime(from.hour(), from.minute()));
    QCOMPARE(dtTimeTo->time(), QTime(to.hour(), to.minute()));
    // Every registration sent was stored, and those of the hour are listed.
    QVERIFY(report->qryRepTW()->rowCount() >= 1);
    const int focused = report->gridRep()->focusedSourceRow();
    QVERIFY(focused >= 0);
    const QueryDataset *rep = report->qryRepTW();
    QCOMPARE(rep->value(focused, QStringLiteral("MediaID")).toString().trimmed().toUpper(),
             card.trimmed().toUpper());
    const QDateTime stored =
        rep->value(focused, QStringLiteral("TerminalskoVremeRegistracije")).toDateTime();
    QCOMPARE(stored.date(), when.date());
    QCOMPARE(stored.time(), when.time());
    QCOMPARE(rep->value(focused, QStringLiteral("TermID")).toInt(),
             live->value(row, QStringLiteral("TermID")).toInt());
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(u'\n')));
    w.close();
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TarnwickApplication app(argc, argv);
    TestLiveWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_LiveWindow.moc"
