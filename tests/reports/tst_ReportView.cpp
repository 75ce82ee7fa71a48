// The report as the operator uses it: the main window on a fixture database, its pickers, the
// report command, row texts and colours, the photo panel, double-click, export and the grid
// commands, and the layouts across a restart.
#include "app/uTarnwick.h"
#include "db/ADOConnectionMSSQL.h"
#include "db/uDMMain.h"
#include "monitor/Styles.h"
#include "platform/core/Clock.h"
#include "platform/dataset/MemDataset.h"
#include "platform/dataset/QueryDataset.h"
#include "platform/dialogs/FileDialogs.h"
#include "platform/dialogs/MessageBoxes.h"
#include "platform/grid/DataGrid.h"
#include "platform/store/RegistryStore.h"
#include "reports/ExportCommand.h"
#include "reports/ImageBox.h"
#include "reports/ReportPhotos.h"
#include "reports/ReportQuery.h"
#include "reports/ReportView.h"
#include "reports/ReportWorker.h"
#include "settings/FormStorage.h"
#include "tests/fixtures/Checked.h"
#include "tests/fixtures/ReportFixture.h"
#include "tests/fixtures/WindowServices.h"
#include "tests/intake/IntakeTestSupport.h"
#include "tools/demodb/SqlScript.h"

#include <QAction>
#include <QDateEdit>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

using namespace tarnwick;
using fixtures::ReportFixture;

// Drives the main window, TfTarnwick, against a SQLite fixture database written into a temporary
// directory, and checks the report's rows, texts, colours, photo panels, cancel, presets, errors,
// Excel export and grid commands, and that grid layouts outlive a restart. initTestCase builds the
// fixture and one snapshot picture once for the whole run. init rewrites the settings store before
// each test and routes message boxes and file opening into m_boxes and m_opened, which the tests
// then read; cleanup removes those hooks and the fixed clock. Each test opens its own window
// through openWindow, sets the range with setRange and runs the report with runReport, which waits
// for the worker to end. rowOf finds a dataset row by card and time, and readXls reads exported
// workbooks back through a Python process.
class TestReportView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    // Data functions feed the test of the same name row by row, through QFETCH.
    void logActNameMix_data();
    void logActNameMix();
    void photoFileName_data();
    void photoFileName();
    void runShowsRowsNewestFirst();
    void rowTextsAndColours_data();
    void rowTextsAndColours();
    void photoPanelFollowsFocus();
    void openReportPhoto();
    void snapshotKeptAcrossReruns();
    void picturesDecodedToThePanel();
    void columnsFitTheirTexts();
    void rerunUsesNewRangeAndFocusesFirstRow();
    void cancelKeepsTheRowsShown();
    void registrationsListedWhileTheReportRuns();
    void presetRunsItsRange();
    void errorsShowProviderMessage();
    void exportThroughSaveDialog();
    void exportFormatChoice_data();
    void exportFormatChoice();
    void groupingPanelCommands();
    void columnChooserNeedsTheGridOnScreen();
    void layoutsSurviveRestart();

private:
    // Null when the first showing did not finish.
    std::unique_ptr<TfTarnwick> openWindow(bool waitForConnection = true);
    // False when the window lacks one of the controls.
    [[nodiscard]] bool setRange(TfTarnwick &w, const QDateTime &from, const QDateTime &to);
    // Runs the report and waits for it to end (it runs on its worker).
    [[nodiscard]] bool runReport(TfTarnwick &w)
    {
        auto *btnRep = w.findChild<QToolButton *>(QStringLiteral("btnRep"));
        if (btnRep)
            btnRep->click();
        // qWaitFor polls while the event loop runs, so the worker's result can be delivered. The
        // limit is 30 seconds. Because && short-circuits, a missing button returns false at once
        // without waiting.
        return btnRep && QTest::qWaitFor([&w] { return !w.report()->isRunning(); }, 30000);
    }
    // Returns the index in qryRepTW of the first row whose MediaID and registration time match, or
    // -1.
    int rowOf(TfTarnwick &w, const QString &mediaId, const QString &time);
    // Returns an empty object when the Python process fails or runs past its time limit.
    QJsonObject readXls(const QString &path);

    // Holds the fixture database, the photos folder and the settings file for the whole run.
    // QTemporaryDir removes it when the test object is destroyed.
    QTemporaryDir m_dir;
    // Path of the SQLite fixture, set once in initTestCase.
    QString m_fixture;
    // Rebuilt by init for each test and handed to each window as a raw pointer. It is replaced
    // only after that window is gone, as layoutsSurviveRestart does.
    std::unique_ptr<RegistryStore> m_store;
    // Passed to each window by address, not by value.
    QString m_language = QStringLiteral("en");
    // Each intercepted message box, stored as "caption|text|icon". Tests compare these strings
    // verbatim.
    QStringList m_boxes;
    // Paths handed to the report's opener, in order.
    QStringList m_opened;
};

void TestReportView::initTestCase()
{
    // Registered twice: once as the embedded database reads, once on the Qt SQL path that every
    // SQL Server report takes.
    if (qEnvironmentVariable("TARNWICK_FETCH_PATH") == QLatin1String("qtsql"))
        QueryDataset::setDefaultFetchPath(QueryDataset::FetchPath::QtSql);
    // Built once for the whole run, so every test sees the same rows. A run over the whole month
    // must return exactly the rows that ReportFixture::expectedRows lists.
    m_fixture = m_dir.filePath(QStringLiteral("fixture.db"));
    ReportFixture::createSqlite(m_fixture);
    // One snapshot on disk: Ana's registration of 5 March 2024 08:00:00.
    QDir(m_dir.path()).mkpath(QStringLiteral("photos/2024-03-05"));
    // photoPanelFollowsFocus expects this 64 x 48 size back from the panel. The file name joins
    // the day folder, the time as yyyyMMdd-HHmmss, a dash and the card, which is the form
    // ReportPhotoFileName builds.
    QImage snapshot(64, 48, QImage::Format_RGB32);
    snapshot.fill(Qt::darkCyan);
    QVERIFY(snapshot.save(
        m_dir.filePath(QStringLiteral("photos/2024-03-05/20240305-080000-12345678.jpg")), "JPG"));
}

void TestReportView::init()
{
    // Removed first, so no settings file saved by an earlier test is left at the path the new
    // store uses.
    QFile::remove(m_dir.filePath(QStringLiteral("Tarnwick.reg")));
    m_store = std::make_unique<RegistryStore>(m_dir.filePath(QStringLiteral("Tarnwick.reg")));
    // Every window in these tests reads the fixture through this connection string, unless a test
    // overwrites it.
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("ConnectionString"),
                      RegValue::string(QStringLiteral("Provider=SQLite;Data Source=") + m_fixture));
    // The photo tests save and remove their pictures under this folder.
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("DirImages"),
                      RegValue::string(m_dir.filePath(QStringLiteral("photos"))));
    // A free port: the default 1972 is shared by every test and program on the machine (and a
    // stored 0 is refused, not taken as any port).
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("LocalIPPort"),
                      RegValue::number(quint32(intaketest::freePort())));
    // The operator's stored choice of the report's view, so that it is on screen from the start.
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("tabMain_TabIndex"),
                      RegValue::number(1));
    // Cleared for each test, so each test's checks see only its own boxes and opened paths.
    m_boxes.clear();
    m_opened.clear();
    // Each box is recorded as caption, text and icon number joined by '|'. The tests compare the
    // icon number along with the text.
    MessageBoxes::setInterceptor([this](const QString &caption, const QString &text, int icon) {
        m_boxes << QStringLiteral("%1|%2|%3").arg(caption, text).arg(icon);
    });
    // Paths the report asks to open are collected here.
    ReportView::setOpener([this](const QString &path) { m_opened << path; });
}

void TestReportView::cleanup()
{
    // Both hooks capture this. Clearing them, together with the fixed clock, keeps one test's
    // setup from reaching the next.
    MessageBoxes::setInterceptor({});
    ReportView::setOpener({});
    Clock::setFixed({});
}

std::unique_ptr<TfTarnwick> TestReportView::openWindow(bool waitForConnection)
{
    // The window gets the per-test store and the language by pointer, plus the recording services
    // from the fixtures.
    auto w =
        std::make_unique<TfTarnwick>(m_store.get(), &m_language, fixtures::recordingServices());
    QSignalSpy done(w.get(), &TfTarnwick::firstShowDone);
    w->showFirstTime();
    // With waitForConnection false, the window comes back at once, whatever its state. Otherwise a
    // timeout of QSignalSpy::wait gives null, which most callers check with QVERIFY(w).
    if (waitForConnection && !done.wait())
        return nullptr;
    return w;
}

bool TestReportView::setRange(TfTarnwick &w, const QDateTime &from, const QDateTime &to)
{
    auto *dtDateFrom = w.findChild<QDateEdit *>(QStringLiteral("dtDateFrom"));
    auto *dtTimeFrom = w.findChild<QTimeEdit *>(QStringLiteral("dtTimeFrom"));
    auto *dtDateTo = w.findChild<QDateEdit *>(QStringLiteral("dtDateTo"));
    auto *dtTimeTo = w.findChild<QTimeEdit *>(QStringLiteral("dtTimeTo"));
    // All four editors must exist before any is set, so a false return leaves the window
    // untouched.
    if (!dtDateFrom || !dtTimeFrom || !dtDateTo || !dtTimeTo)
        return false;
    dtDateFrom->setDate(from.date());
    dtTimeFrom->setTime(from.time());
    dtDateTo->setDate(to.date());
    dtTimeTo->setTime(to.time());
    return true;
}

int TestReportView::rowOf(TfTarnwick &w, const QString &mediaId, const QString &time)
{
    QueryDataset *q = w.report()->qryRepTW();
    // The format has whole seconds, like the fixture's times. A string in any other form parses to
    // an invalid QDateTime, and then no row matches.
    const QDateTime when = QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Scans the dataset, not the grid, so the index is a source row, the kind focusSourceRow
    // takes. The first match wins.
    for (int r = 0; r < q->rowCount(); ++r) {
        if (q->value(r, QStringLiteral("MediaID")).toString() == mediaId &&
            q->value(r, QStringLiteral("TerminalskoVremeRegistracije")).toDateTime() == when)
            return r;
    }
    return -1;
}

QJsonObject TestReportView::readXls(const QString &path)
{
    // An independent reader: xlrd, the sheets with every row's values and cell types.
    const char *script = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
out = {"sheets": []}
for sh in book.sheets():
    rows = []
    for r in range(sh.nrows):
        rows.append([{"t": sh.cell_type(r, c), "v": str(sh.cell_value(r, c))} for c in range(sh.ncols)])
    out["sheets"].append({"name": sh.name, "rows": rows})
print(json.dumps(out))
)";
    // python3 runs the script inline through -c, with the workbook path as sys.argv[1]. The JSON
    // printed on stdout holds each cell's xlrd type code as t and its value as a string as v.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromLatin1(script), path});
    // A timeout after 60 seconds and a non-zero exit both give an empty object. Its missing sheets
    // array then fails the caller's counts.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

void TestReportView::logActNameMix_data()
{
    QTest::addColumn<QVariant>("nonId");
    QTest::addColumn<QVariant>("regType");
    QTest::addColumn<QVariant>("code");
    QTest::addColumn<QString>("expected");
    // A null QVariant of string type, so the code is null rather than an empty string.
    const QVariant noCode = QVariant(QMetaType::fromType<QString>());
    // nonId 0 returns the activity argument whatever the code, and so does a null nonId in the
    // last row. nonId 1 reads the code as two hexadecimal digits. regType picks the name table: 1
    // gives REG2, while 0 and the -1 row give REG1.
    QTest::newRow("card read: the logical activity")
        << QVariant(0) << QVariant(0) << noCode << "Dolazak";
    // The REG2 rows show that the case of the hex digits does not matter.
    QTest::newRow("REG2 AE") << QVariant(1) << QVariant(1) << QVariant("AE") << "Alarm otvoren";
    QTest::newRow("REG2 lower case ae")
        << QVariant(1) << QVariant(1) << QVariant("ae") << "Alarm otvoren";
    QTest::newRow("REG1 B0") << QVariant(1) << QVariant(0) << QVariant("B0")
                             << "Direktna komanda 7";
    QTest::newRow("REG1 A6") << QVariant(1) << QVariant(0) << QVariant("A6")
                             << QString::fromUtf8("Slučajan događaj 1");
    // The two tables differ past their shared codes: B0 and B1 name commands in REG1 and nothing
    // in REG2.
    QTest::newRow("REG2 B0 has no name") << QVariant(1) << QVariant(1) << QVariant("B0") << "";
    QTest::newRow("REG2 B1 has no name") << QVariant(1) << QVariant(1) << QVariant("B1") << "";
    // B1 is the last name in REG1, so B2, one past it, gives an empty text.
    QTest::newRow("REG1 B1 last name")
        << QVariant(1) << QVariant(0) << QVariant("B1") << "Direktna komanda 8";
    QTest::newRow("REG1 B2 past the end") << QVariant(1) << QVariant(0) << QVariant("B2") << "";
    // Worked: 7F is 127 and 15 is 21, both below 128, so both give empty. 80 is 128, and under
    // regType -1 it reads the REG1 table.
    QTest::newRow("below 128: 7F") << QVariant(1) << QVariant(1) << QVariant("7F") << "";
    QTest::newRow("below 128: REG1 15") << QVariant(1) << QVariant(0) << QVariant("15") << "";
    QTest::newRow("other format reads REG1")
        << QVariant(1) << QVariant(-1) << QVariant("80") << "Senzor1 otvoren";
    // A code that is not hexadecimal, has one digit or is null gives an empty text rather than
    // failing.
    QTest::newRow("not hexadecimal: empty, not an error")
        << QVariant(1) << QVariant(0) << QVariant("zz") << "";
    QTest::newRow("one digit: empty") << QVariant(1) << QVariant(0) << QVariant("A") << "";
    QTest::newRow("null code: empty") << QVariant(1) << QVariant(0) << noCode << "";
    QTest::newRow("null NonID: activity")
        << QVariant() << QVariant(0) << QVariant("AE") << "Dolazak";
}

void TestReportView::logActNameMix()
{
    QFETCH(QVariant, nonId);
    QFETCH(QVariant, regType);
    QFETCH(QVariant, code);
    QFETCH(QString, expected);
    // The last argument is the text returned for a row that is not a non-ID event.
    QCOMPARE(report::LogActNameMix(nonId, regType, code, QStringLiteral("Dolazak")), expected);
}

void TestReportView::photoFileName_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QVariant>("card");
    QTest::addColumn<QString>("expected");
    // The folder is joined with a single '/' and not normalised. A trailing separator therefore
    // doubles, and an empty folder leaves the path starting at '/'.
    QTest::newRow("folder") << "/srv/foto" << QVariant("12345678")
                            << "/srv/foto/2010-02-19/20100219-095754-12345678.jpg";
    QTest::newRow("trailing separator doubles")
        << "/srv/foto/" << QVariant("12345678")
        << "/srv/foto//2010-02-19/20100219-095754-12345678.jpg";
    QTest::newRow("empty folder starts at the root")
        << "" << QVariant("12345678") << "/2010-02-19/20100219-095754-12345678.jpg";
    // A null card leaves nothing between the last dash and .jpg.
    QTest::newRow("null card") << "/f" << QVariant(QMetaType::fromType<QString>())
                               << "/f/2010-02-19/20100219-095754-.jpg";
}

void TestReportView::photoFileName()
{
    QFETCH(QString, folder);
    QFETCH(QVariant, card);
    QFETCH(QString, expected);
    // The day folder comes from the date as yyyy-MM-dd, and the file name from yyyyMMdd-HHmmss, a
    // dash and the card.
    QCOMPARE(
        report::ReportPhotoFileName(folder, QDateTime(QDate(2010, 2, 19), QTime(9, 57, 54)), card),
        expected);
}

void TestReportView::runShowsRowsNewestFirst()
{
    auto w = openWindow();
    QVERIFY(w);
    // The connection must already be open once the first showing is done.
    QVERIFY(w->dataModule()->connMain->isOpen());
    QVERIFY(setRange(*w, QDateTime(QDate(2024, 3, 1), QTime(0, 0)),
                     QDateTime(QDate(2024, 3, 31), QTime(23, 59))));
    QVERIFY(runReport(*w));
    // On failure, the recorded boxes are printed as the message.
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(u'\n')));
    QueryDataset *q = w->report()->qryRepTW();
    // The path this run of the tests was registered for.
    QCOMPARE(q->lastFetchPath(), QueryDataset::defaultFetchPath());
    const QList<fixtures::ReportRow> expected = ReportFixture::expectedRows();
    QCOMPARE(q->recordCount(), int(expected.size()));
    // Each row is compared with the one before it, so times never rise going down the list.
    for (int r = 1; r < q->rowCount(); ++r)
        QVERIFY(q->value(r - 1, QStringLiteral("TerminalskoVremeRegistracije")).toDateTime() >=
                q->value(r, QStringLiteral("TerminalskoVremeRegistracije")).toDateTime());
    // Every row was computed its activity text; the grid shows them all.
    QCOMPARE(w->report()->gridRep()->displayedRowCount(), int(expected.size()));
    // After a run, the dataset's current row and the grid's focus are both on row 0, the newest.
    QCOMPARE(q->currentRow(), 0);
    QCOMPARE(w->report()->gridRep()->focusedSourceRow(), 0);
    // The range is saved when the report is run.
    QCOMPARE(w->savedRange().dateTo, QDate(2024, 3, 31));

    // Start later than stop: said so, instead of an empty list; the rows stay.
    QVERIFY(setRange(*w, QDateTime(QDate(2024, 3, 31), QTime(0, 0)),
                     QDateTime(QDate(2024, 3, 1), QTime(0, 0))));
    QVERIFY(runReport(*w));
    // The box is compared verbatim, caption, text and icon number included.
    QCOMPARE(m_boxes, QStringList{QString::fromUtf8("Obaveštenje|Početak opsega je posle njegovog "
                                                    "kraja.|64")});
    // A reversed range runs nothing, so the month's rows are still in the dataset.
    QCOMPARE(q->recordCount(), int(expected.size()));
    // Equal ends are one minute, not a reversed range.
    m_boxes.clear();
    // Equal from and to, both whole minutes: accepted with no box, and the dataset ends open.
    QVERIFY(setRange(*w, QDateTime(QDate(2024, 3, 5), QTime(8, 0)),
                     QDateTime(QDate(2024, 3, 5), QTime(8, 0))));
    QVERIFY(runReport(*w));
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(q->isOpen());
}

void TestReportView::rowTextsAndColours_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("activity");
    QTest::addColumn<QString>("style"); // empty: the grid's own colours

    // card is the MediaID and time the registration time that rowOf looks up. style names a colour
    // in the window's styles.
    QTest::newRow("REG2 alarm AE") << "00000000"
                                   << "2024-03-25 22:10:00"
                                   << "Alarm otvoren"
                                   << "stAlarm";
    QTest::newRow("REG1 ...B0: no class colour") << "000000B0"
                                                 << "2024-03-12 12:00:00"
                                                 << "Direktna komanda 7"
                                                 << "";
    QTest::newRow("REG1 ...A6: direct-command colour")
        << "000000A6"
        << "2024-03-12 12:00:00" << QString::fromUtf8("Slučajan događaj 1") << "stDirectCmd";
    // An event below 128 has no name and no colour.
    QTest::newRow("REG1 event below 128") << "0000007F"
                                          << "2024-03-13 13:00:00"
                                          << ""
                                          << "";
    QTest::newRow("REG2 code 178 is a card read of nobody") << "00000000"
                                                            << "2024-03-27 03:00:00"
                                                            << ""
                                                            << "stUnknownPerson";
    // A card that belongs to no person still gets the activity text, but in the unknown-person
    // colour.
    QTest::newRow("unknown card") << "55556666"
                                  << "2024-03-06 12:00:00"
                                  << "Dolazak"
                                  << "stUnknownPerson";
    QTest::newRow("known person") << "12345678"
                                  << "2024-03-05 08:00:00"
                                  << "Dolazak"
                                  << "";
}

void TestReportView::rowTextsAndColours()
{
    QFETCH(QString, card);
    QFETCH(QString, time);
    QFETCH(QString, activity);
    QFETCH(QString, style);
    auto w = openWindow();
    QVERIFY(w);
    QVERIFY(setRange(*w, QDateTime(QDate(2024, 3, 1), QTime(0, 0)),
                     QDateTime(QDate(2024, 3, 31), QTime(23, 59))));
    QVERIFY(runReport(*w));
    const int row = rowOf(*w, card, time);
    QVERIFY(row >= 0);
    QCOMPARE(w->report()->qryRepTW()->value(row, QStringLiteral("LogActNameMix")).toString(),
             activity);
    // Gives no value for rows painted in the grid's own colours. Otherwise it gives the colour of
    // the named style.
    const std::optional<QColor> colour = w->report()->vwRepStylesGetContentStyle(row);
    if (style.isEmpty())
        QVERIFY(!colour.has_value());
    else
        QCOMPARE(colour, std::optional<QColor>(w->styles()->colour(style)));
    // A colour changed in the styles is what the next paint uses.
    if (!style.isEmpty()) {
        // The style is changed after the run, and the same row then returns the new colour. So the
        // colour is looked up at each call, not fixed when the report ran.
        w->styles()->setColour(style, QColor(1, 2, 3));
        QCOMPARE(w->report()->vwRepStylesGetContentStyle(row),
                 std::optional<QColor>(QColor(1, 2, 3)));
    }
}

void TestReportView::photoPanelFollowsFocus()
{
    auto w = openWindow();
    QVERIFY(w);
    ReportView *report = w->report();
    // Before any run, the snapshot panel is empty and the stored-photo panel hidden.
    QVERIFY(report->img()->isEmpty());
    QVERIFY(report->imgEmp()->isHidden());
    QVERIFY(setRange(*w, QDateTime(QDate(2024, 3, 1), QTime(0, 0)),
                     QDateTime(QDate(2024, 3, 31), QTime(23, 59))));
    QVERIFY(runReport(*w));

    const int ana = rowOf(*w, QStringLiteral("12345678"), QStringLiteral("2024-03-05 08:00:00"));
    // focusSourceRow takes a dataset row index, and the dataset's current row moves with it.
    QVERIFY(report->gridRep()->focusSourceRow(ana));
    QCOMPARE(report->qryRepTW()->currentRow(), ana);
    QVERIFY(!report->img()->isEmpty()); // the snapshot file of that registration
    // The size of the picture that initTestCase saved.
    QCOMPARE(report->img()->image().size(), QSize(64, 48));
    QVERIFY(report->imgEmp()->isVisible());
    // The stored photo sits in a 106 x 106 square, inset 5 pixels from the corner.
    QCOMPARE(report->imgEmp()->geometry(), QRect(5, 5, 106, 106));
    // Compared with the fixture's stored photo decoded directly.
    QCOMPARE(report->imgEmp()->image().size(),
             QImage::fromData(ReportFixture::photoOfAna()).size());

    // A row without a snapshot file and without a stored photo: both go.
    const int zeljko = rowOf(*w, QStringLiteral("87654321"), QStringLiteral("2024-03-20 09:15:00"));
    QVERIFY(report->gridRep()->focusSourceRow(zeljko));
    QVERIFY(report->img()->isEmpty());
    QVERIFY(report->imgEmp()->isHidden());
    QVERIFY(m_boxes.isEmpty()); // nothing is reported for a missing picture

    // Running the report clears the snapshot first.
    QVERIFY(report->gridRep()->focusSourceRow(ana));
    QVERIFY(!report->img()->isEmpty());
    QVERIFY(setRange(*w, QDateTime(QDate(2024, 3, 20), QTime(0, 0)),
                     QDateTime(QDate(2024, 3, 20), QTime(23, 59))));
    QVERIFY(runReport(*w));
    QVERIFY(report->img()->isEmpty());
}

void TestReportView::openReportPhoto()
{
    auto w = openWindow();
    QVERIFY(w);
    ReportView *report = w->report();
    // Before the first run the question for the number of rows fails.
    QTest::mouseDClick(report->img(), Qt::LeftButton);
    // Compared verbatim: caption, text and icon number.
    const QString closed =
        QStringLiteral("Tarnwick|Operacija nije moguća nad zatvorenim skupom podataka|16");
    QCOMPARE(m_boxes, QStringList{closed});
    // The grid itself, empty before the first run, says the same.
    m_boxes.clear();
    // A double-click at a point inside the empty viewport.
    QTest::mouseDClick(report->gridRep()->view()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(m_boxes, QStringList{closed});
    QVERIFY(m_opened.isEmpty());

    m_boxes.clear();
    QVERIFY(setRange(*w, QDateTime(QDate(2030, 1, 1), QTime(0, 0)),
                     QDateTime(QDate(2030, 1, 2), QTime(0, 0))));
    QVERIFY(runReport(*w));
    // Called directly on an empty result, it neither opens a path nor shows a box.
    report->OpenReportPhoto();
    QVERIFY(m_opened.isEmpty()); // an empty result: nothing
    QVERIFY(m_boxes.isEmpty());

    QVERIFY(setRange(*w, QDateTime(QDate(2024, 3, 20), QTime(0, 0)),
                     QDateTime(QDate(2024, 3, 20), QTime(23, 59))));
    QVERIFY(runReport(*w));
    // The range holds one row. Its path is built by ReportPhotoFileName from the photos folder,
    // that row's time and its card.
    QTest::mouseDClick(report->img(), Qt::LeftButton);
    // The missing file is handed over all the same: the desktop decides what to show.
    QCOMPARE(m_opened, QStringList{m_dir.filePath(
                           QStringLiteral("photos/2024-03-20/20240320-091500-87654321.jpg"))});
}

void TestReportView::snapshotKeptAcrossReruns()
{
    // Ana's registration with its snapshot is the first row of this range, run after run.
    auto w = openWindow();
    ReportView *report = w->report();
    // A one-minute range whose first row is the registration that has a snapshot.
    QVERIFY(setRange(*w, QDateTime(QDate(2024, 3, 5), QTime(8, 0)),
                     QDateTime(QDate(2024, 3, 5), QTime(8, 0))));
    // Each run clears the snapshot panel, so each of the three runs must refocus row 0 and load
    // the picture again.
    for (int run = 0; run < 3; ++run) {
        QVERIFY(runReport(*w));
        QCOMPARE(report->qryRepTW()->currentRow(), 0);
        QCOMPARE(report->qryRepTW()->currentValue(QStringLiteral("MediaID")).toString(),
                 QStringLiteral("12345678"));
        // The run number is printed as the failure message.
        QVERIFY2(!report->img()->isEmpty(), qPrintable(QStringLiteral("run %1").arg(run + 1)));
        QVERIFY(report->imgEmp()->isVisible());
    }
}

void TestReportView::picturesDecodedToThePanel()
{
    // A 4000 x 3000 snapshot for the unknown card, a damaged one for Željko's registration.
    const QString large =
        m_dir.filePath(QStringLiteral("photos/2024-03-06/20240306-120000-55556666.jpg"));
    const QString damaged =
        m_dir.filePath(QStringLiteral("photos/2024-03-20/20240320-091500-87654321.jpg"));
    QDir(m_dir.path()).mkpath(QStringLiteral("photos/2024-03-06"));
    QDir(m_dir.path()).mkpath(QStringLiteral("photos/2024-03-20"));
    // The large picture is written as a JPEG on the registration path of the unknown card.
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(Qt::darkMagenta);
    QVERIFY(big.save(large, "JPG"));
    // The file has the right name, but its content does not decode as a picture.
    QFile bad(damaged);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("\xFF\xD8 not really a picture");
    bad.close();
    // The guard removes both files even when a check fails and returns early. Later tests then see
    // the photos folder as initTestCase left it.
    auto cleanup = qScopeGuard([&] {
        QFile::remove(large);
        QFile::remove(damaged);
    });

    auto w = openWindow();
    // The panel must be laid out on screen for its size to be known to the scale check.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    ReportView *report = w->report();
    QVERIFY(setRange(*w, QDateTime(QDate(2024, 3, 1), QTime(0, 0)),
                     QDateTime(QDate(2024, 3, 31), QTime(23, 59))));
    QVERIFY(runReport(*w));

    QVERIFY(report->gridRep()->focusSourceRow(
        rowOf(*w, QStringLiteral("55556666"), QStringLiteral("2024-03-06 12:00:00"))));
    const QSize shown = report->img()->image().size();
    QVERIFY(!shown.isEmpty());
    // Decoded at a libjpeg scale that covers the panel, not at 12 megapixels.
    const QSize panel = report->img()->size();
    // Worked: a 400-pixel-wide panel needs a width of at least 400 and under 4000, so an
    // eighth-scale 500 x 375 passes and the full 4000 x 3000 fails. qMin keeps the bound at the
    // image's own size when the panel is larger than the image.
    QVERIFY2(shown.width() < 4000 && shown.width() >= qMin(panel.width(), 4000) &&
                 shown.height() >= qMin(panel.height(), 3000),
             qPrintable(QStringLiteral("%1x%2 for a panel of %3x%4")
                            .arg(shown.width())
                            .arg(shown.height())
                            .arg(panel.width())
                            .arg(panel.height())));
    // A decoded picture leaves no placeholder text.
    QVERIFY(report->img()->placeholderText().isEmpty());

    // There but not a picture: a short text instead of a blank panel.
    QVERIFY(report->gridRep()->focusSourceRow(
        rowOf(*w, QStringLiteral("87654321"), QStringLiteral("2024-03-20 09:15:00"))));
    QVERIFY(report->img()->isEmpty());
    // Compared verbatim, and no box accompanies it.
    QCOMPARE(report->img()->placeholderText(), QStringLiteral("Slika ne može da se prikaže"));
    QVERIFY(m_boxes.isEmpty());

    // Missing: empty and silent, as before.
    QVERIFY(report->gridRep()->focusSourceRow(
        rowOf(*w, QStringLiteral("00000000"), QStringLiteral("2024-03-25 22:10:00"))));
    // This registration has no file at all, which is the missing case.
    QVERIFY(report->img()->isEmpty());
    QVERIFY(report->img()->placeholderText().isEmpty());
}

void TestReportView::columnsFitTheirTexts()
{
    // Date, time and seconds with a four-digit year, and the activity and door texts, whole in
    // the font in use, under regional formats that write them long or short.
    for (const QLocale &regional :
         {QLocale(QLocale::Serbian, QLocale::LatinScript, QLocale::Serbia),
          QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c()}) {
        // Set before the window opens, so the grid formats its cells in this locale.
        QLocale::setDefault(regional);
        auto w = openWindow();
        QVERIFY(setRange(*w, QDateTime(QDate(2024, 3, 1), QTime(0, 0)),
                         QDateTime(QDate(2024, 3, 31), QTime(23, 59))));
        QVERIFY(runReport(*w));
        DataGrid *grid = w->report()->gridRep();
        QTreeView *view = grid->view();
        // Widths are measured in the view's own font.
        const QFontMetrics fm(view->font());
        const QString shown =
            view->model()
                ->index(0, grid->columnIndex(QStringLiteral("vwRepTerminalskoVremeRegistracije")))
                .data()
                .toString();
        QVERIFY2(shown.contains(QStringLiteral(":00")) && shown.contains(QStringLiteral("2024")),
                 qPrintable(shown)); // seconds and the four-digit year
        for (const char *column :
             {"vwRepTerminalskoVremeRegistracije", "vwRepLogActNameMix", "vwRepDoorName"}) {
            const int c = grid->columnIndex(QString::fromLatin1(column));
            for (int r = 0; r < view->model()->rowCount(); ++r) {
                const QString text = view->model()->index(r, c).data().toString();
                // Each text needs 6 pixels of room beside its advance, checked on every row of the
                // three columns in each locale.
                QVERIFY2(fm.horizontalAdvance(text) + 6 <=
                             grid->columnWidth(QString::fromLatin1(column)),
                         qPrintable(QStringLiteral("%1: \"%2\" in %3 px")
                                        .arg(QString::fromLatin1(column), text)
                                        .arg(grid->columnWidth(QString::fromLatin1(column)))));
            }
        }
    }
    // Restores the system locale for the tests that follow.
    QLocale::setDefault(QLocale::system());
}

void TestReportView::rerunUsesNewRangeAndFocusesFirstRow()
{
    auto w = openWindow();
    QVERIFY(w);
    ReportView *report = w->report();
    QVERIFY(setRange(*w, QDateTime(QDate(2024, 3, 1), QTime(0, 0)),
                     QDateTime(QDate(2024, 3, 31), QTime(23, 59))));
    QVERIFY(runReport(*w));
    // A row away from the top, so the rerun's return to row 0 can be seen.
    report->gridRep()->focusSourceRow(5);
    QCOMPARE(report->qryRepTW()->currentRow(), 5);
    // Stop at 23:59 of the 31st: 23:59:00 is in, with the same instant written with a fraction.
    QVERIFY(setRange(*w, QDateTime(QDate(2024, 3, 31), QTime(23, 59)),
                     QDateTime(QDate(2024, 3, 31), QTime(23, 59))));
    QVERIFY(runReport(*w));
    // Three fixture registrations fall within that minute.
    QCOMPARE(report->qryRepTW()->recordCount(), 3);
    QCOMPARE(report->qryRepTW()->currentRow(), 0);
    // The saved range follows the new run.
    QCOMPARE(w->savedRange().dateFrom, QDate(2024, 3, 31));
}

void TestReportView::cancelKeepsTheRowsShown()
{
    auto w = openWindow();
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    ReportView *report = w->report();
    QueryDataset *q = report->qryRepTW();
    QVERIFY(setRange(*w, QDateTime(QDate(2024, 3, 31), QTime(23, 59)),
                     QDateTime(QDate(2024, 3, 31), QTime(23, 59))));
    QVERIFY(runReport(*w));
    QCOMPARE(q->recordCount(), 3);
    FIND_CHILD(rowCount, w, QLabel, QStringLiteral("lblRowCount"));
    QCOMPARE(rowCount->text(), QStringLiteral("Redova: 3"));
    // The cancel command is found here as a QAction, and further down as a QToolButton with the
    // same object name.
    FIND_CHILD(cancel, w, QAction, QStringLiteral("btnCancelReport"));
    QVERIFY(!cancel->isEnabled()); // Escape is free while no report runs

    // The whole month, given up with Escape before its rows are shown: the three stay.
    QVERIFY(setRange(*w, QDateTime(QDate(2024, 3, 1), QTime(0, 0)),
                     QDateTime(QDate(2024, 3, 31), QTime(23, 59))));
    // The worker is found by type alone, with an empty name.
    FIND_CHILD(worker, report, ReportWorker, QString());
    // Spied before the run, so its end can be awaited after cancelling.
    QSignalSpy workerEnded(worker, &ReportWorker::finished);
    FIND_CHILD(btnRep, w, QToolButton, QStringLiteral("btnRep"));
    btnRep->click();
    // Checked right after the click, with no turn of the event loop, while the run is in progress.
    QVERIFY(report->isRunning());
    QVERIFY(cancel->isEnabled());
    // While rows load, the status bar shows the loading message with its count.
    QVERIFY2(w->statusBar()->currentMessage().startsWith(QStringLiteral("Učitano redova: ")),
             qPrintable(w->statusBar()->currentMessage()));
    // Cancelling takes effect at once: running state, command and status text all change before
    // control returns.
    QTest::keyClick(w.get(), Qt::Key_Escape);
    QVERIFY(!report->isRunning());
    QVERIFY(!cancel->isEnabled());
    QCOMPARE(w->statusBar()->currentMessage(), QString::fromUtf8("Izveštaj je prekinut."));
    // Whatever the worker still delivers is not shown.
    QVERIFY(workerEnded.count() > 0 || workerEnded.wait(30000));
    QCOMPARE(q->recordCount(), 3);
    QCOMPARE(rowCount->text(), QStringLiteral("Redova: 3"));
    QVERIFY(m_boxes.isEmpty());

    // "Prekini" does the same; a later run shows its own rows.
    btnRep->click();
    FIND_CHILD(prekini, w, QToolButton, QStringLiteral("btnCancelReport"));
    prekini->click();
    QVERIFY(!report->isRunning());
    QCOMPARE(q->recordCount(), 3);
    // A full run after cancelling fills the dataset with every fixture row and focuses the first.
    QVERIFY(runReport(*w));
    QCOMPARE(q->recordCount(), int(ReportFixture::expectedRows().size()));
    QCOMPARE(report->gridRep()->focusedSourceRow(), 0);
    QVERIFY(m_boxes.isEmpty());
}

void TestReportView::registrationsListedWhileTheReportRuns()
{
    auto w = openWindow();
    QVERIFY(w);
    // The listener is bound to the free port that init stored.
    QVERIFY(w->listenerPort() > 0);
    QVERIFY(setRange(*w, QDateTime(QDate(2024, 3, 1), QTime(0, 0)),
                     QDateTime(QDate(2024, 3, 31), QTime(23, 59))));
    FIND_CHILD(btnRep, w, QToolButton, QStringLiteral("btnRep"));
    // runReport is not used here: the frames must arrive while the query is still out.
    btnRep->click();
    QVERIFY(w->report()->isRunning());
    // Ana's card at terminal 1, over TCP, while the report's query is out on its worker.
    constexpr int frames = 5;
    // Each frame is one card read at terminal 1, and every send must return a positive result.
    for (int i = 0; i < frames; ++i)
        QVERIFY(intaketest::sendFrame(w->listenerPort(),
                                      intaketest::frameFor(QStringLiteral("12345678"), 1)) > 0);
    // Both must hold at once: the report has finished and the live list holds exactly the five
    // frames, none of them lost during the run.
    QVERIFY(QTest::qWaitFor(
        [&] { return !w->report()->isRunning() && w->liveList()->recordCount() == frames; },
        30000));
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(u'\n')));
    MemDataset *live = w->liveList();
    // Each live row is resolved to the surname of the person who owns that card.
    for (int r = 0; r < frames; ++r)
        QCOMPARE(live->value(r, QStringLiteral("LastName")).toString(),
                 QString::fromUtf8("Petrović"));
    QueryDataset *q = w->report()->qryRepTW();
    const QList<fixtures::ReportRow> expected = ReportFixture::expectedRows();
    // The report still returns every fixture row and focuses the first.
    QCOMPARE(q->recordCount(), int(expected.size()));
    QCOMPARE(q->currentRow(), 0);
}

void TestReportView::presetRunsItsRange()
{
    // Registrations of 5 March 2024: "Danas" on that day lists them, "Juče" on the 6th too.
    auto w = openWindow();
    QVERIFY(w);
    QueryDataset *q = w->report()->qryRepTW();
    // The day is first run by hand, to learn how many rows it has.
    QVERIFY(setRange(*w, QDateTime(QDate(2024, 3, 5), QTime(0, 0)),
                     QDateTime(QDate(2024, 3, 5), QTime(23, 59))));
    QVERIFY(runReport(*w));
    const int day = q->recordCount();
    QVERIFY(day > 0);
    // A range with no rows, so a preset that ran this range instead of its own would give zero.
    QVERIFY(setRange(*w, QDateTime(QDate(2024, 1, 1), QTime(0, 0)),
                     QDateTime(QDate(2024, 1, 1), QTime(0, 0))));
    for (const auto &[button, now] :
         {std::pair{"btnToday", QDateTime(QDate(2024, 3, 5), QTime(17, 30))},
          std::pair{"btnYesterday", QDateTime(QDate(2024, 3, 6), QTime(0, 5))}}) {
        // Clock::setFixed pins "now": late afternoon of that day for the today button, and just
        // after midnight the next day for the yesterday button. Both must end up with the same
        // day, running up to 23:59.
        Clock::setFixed(now);
        FIND_CHILD(preset, w, QToolButton, QString::fromLatin1(button));
        preset->click();
        // The preset starts the report by itself, so only its end is awaited.
        QVERIFY(QTest::qWaitFor([&] { return !w->report()->isRunning(); }, 30000));
        QCOMPARE(q->recordCount(), day);
        QCOMPARE(w->savedRange().dateFrom, QDate(2024, 3, 5));
        QCOMPARE(w->savedRange().timeTo, QTime(23, 59));
    }
    QVERIFY(m_boxes.isEmpty());
}

void TestReportView::errorsShowProviderMessage()
{
    // A database whose registrations table lacks the report's columns (one without the tables
    // is refused when it opens): the provider's own message.
    const QString empty = m_dir.filePath(QStringLiteral("empty.db"));
    {
        // A named connection, separate from the window's, builds the file. It is closed and
        // removed before the window opens the database.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
        db.setDatabaseName(empty);
        QVERIFY(db.open());
        // The full demo schema lets the database open. Then tblReg is swapped for a one-column
        // table, so the report's query fails.
        demo::createSchema(db, QStringLiteral("sqlite"));
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("DROP TABLE tblReg")));
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE tblReg (x int)")));
        // finish and close release the query and the file before removeDatabase.
        q.finish();
        db.close();
    }
    // Called after the QSqlDatabase copy has left its block, so no handle to the connection is
    // still alive.
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("ConnectionString"),
                      RegValue::string(QStringLiteral("Provider=SQLite;Data Source=") + empty));
    auto w = openWindow();
    QVERIFY(w);
    QVERIFY(w->dataModule()->connMain->isOpen());
    QVERIFY(setRange(*w, QDateTime(QDate(2024, 3, 1), QTime(0, 0)),
                     QDateTime(QDate(2024, 3, 2), QTime(0, 0))));
    QVERIFY(runReport(*w));
    // Exactly one box, the error, with no second box for the same failure.
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY2(m_boxes[0].startsWith(QStringLiteral("Greška|")) &&
                 m_boxes[0].contains(QStringLiteral("no such column")) &&
                 m_boxes[0].endsWith(QStringLiteral("|16")),
             qPrintable(m_boxes[0]));
    QCOMPARE(w->savedRange().dateTo, QDate(2024, 3, 2)); // the new range is remembered anyway
    // A failed run leaves the dataset closed.
    QVERIFY(!w->report()->qryRepTW()->isOpen());

    // The connection gone: the error of the closed connection.
    m_boxes.clear();
    // Closing the connection under the window makes the next run fail with the closed connection's
    // error.
    w->dataModule()->connMain->close();
    QVERIFY(setRange(*w, QDateTime(QDate(2024, 3, 5), QTime(0, 0)),
                     QDateTime(QDate(2024, 3, 6), QTime(0, 0))));
    QVERIFY(runReport(*w));
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY(m_boxes[0].startsWith(QStringLiteral("Greška|")));
    QCOMPARE(w->savedRange().dateFrom, QDate(2024, 3, 5));
}

void TestReportView::exportThroughSaveDialog()
{
    // Fixed so that the proposed file name carries a known stamp: the program name, then
    // yyyyMMdd_HHmmss.
    Clock::setFixed(QDateTime(QDate(2010, 2, 19), QTime(9, 57, 54)));
    auto w = openWindow();
    QVERIFY(w);
    QVERIFY(setRange(*w, QDateTime(QDate(2024, 3, 1), QTime(0, 0)),
                     QDateTime(QDate(2024, 3, 31), QTime(23, 59))));
    QVERIFY(runReport(*w));
    FIND_CHILD(f2, w, QAction, QStringLiteral("IzvozuExcel1"));

    // Cancelled: nothing written.
    FileDialogs::answerNextSave(std::nullopt);
    f2->trigger();
    QCOMPARE(FileDialogs::lastSaveRequest().proposedName,
             QStringLiteral("Tarnwick_20100219_095754.xls"));
    QCOMPARE(
        FileDialogs::lastSaveRequest().filters,
        (QStringList{QStringLiteral("Excel 97-2003 (*.xls)"), QStringLiteral("Excel (*.xlsx)")}));
    // The dialog is not asked to confirm an overwrite.
    QVERIFY(!FileDialogs::lastSaveRequest().confirmOverwrite);
    // A new user starts in the documents folder, not in the folder the program started from.
    ExportCommand::forgetLastFolder();
    FileDialogs::answerNextSave(std::nullopt);
    f2->trigger();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QCOMPARE(FileDialogs::lastSaveRequest().directory,
             QFileInfo(documents).isDir() ? documents : QDir::homePath());
    QVERIFY(QDir(m_dir.path()).entryList({QStringLiteral("*.xls")}).isEmpty());

    // Another extension becomes .xls; an existing file is replaced without a question.
    QFile old(m_dir.filePath(QStringLiteral("report.xls")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // The typed .txt is replaced by .xls, so report.xls, which holds the old bytes, is
    // overwritten.
    FileDialogs::answerNextSave(m_dir.filePath(QStringLiteral("report.txt")));
    f2->trigger();
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("report.txt"))));
    // The next dialog starts where this export went.
    FileDialogs::answerNextSave(std::nullopt);
    f2->trigger();
    // The remembered folder is the absolute path of the last export's folder.
    QCOMPARE(FileDialogs::lastSaveRequest().directory, QDir(m_dir.path()).absolutePath());
    const QJsonObject book = readXls(m_dir.filePath(QStringLiteral("report.xls")));
    const QJsonArray sheets = book.value(QStringLiteral("sheets")).toArray();
    QCOMPARE(sheets.size(), 1);
    const QJsonArray rows = sheets[0].toObject().value(QStringLiteral("rows")).toArray();
    // One caption row, plus one row per fixture row.
    QCOMPARE(rows.size(), int(ReportFixture::expectedRows().size()) + 1);
    QStringList captions;
    for (const QJsonValue &cell : rows[0].toArray())
        captions << cell.toObject().value(QStringLiteral("v")).toString();
    // Captions compared verbatim, trailing spaces included.
    QCOMPARE(captions, (QStringList{QStringLiteral("Datum i vreme"), QStringLiteral("Prezime "),
                                    QStringLiteral("Ime "), QStringLiteral("Aktivnost"),
                                    QStringLiteral("Opis aktivnosti"), QStringLiteral("Vrata")}));
    const QJsonArray first = rows[1].toArray();
    QCOMPARE(first[0].toObject().value(QStringLiteral("t")).toInt(), 3); // a real date cell
    bool serbian = false;
    // Some row's second column must hold the expected surname, letters outside ASCII included.
    for (const QJsonValue &row : rows) {
        if (row.toArray()[1].toObject().value(QStringLiteral("v")).toString() ==
            QStringLiteral("Petrović"))
            serbian = true;
    }
    QVERIFY(serbian);

    // Grouped by door with one group collapsed: that group's rows are not written.
    DataGrid *grid = w->report()->gridRep();
    // Grouped and fully expanded, then one group collapsed by its key path.
    grid->groupBy(QStringLiteral("vwRepDoorName"));
    grid->expandAll();
    QVERIFY(grid->setGroupExpanded({QStringLiteral("Glavna vrata")}, false));
    // No extension is typed, so .xls is added.
    FileDialogs::answerNextSave(m_dir.filePath(QStringLiteral("grouped")));
    FIND_CHILD(btnExcel, w, QToolButton, QStringLiteral("btnExcel"));
    btnExcel->click();
    const QJsonArray grouped = readXls(m_dir.filePath(QStringLiteral("grouped.xls")))
                                   .value(QStringLiteral("sheets"))
                                   .toArray()[0]
                                   .toObject()
                                   .value(QStringLiteral("rows"))
                                   .toArray();
    // Counts every cell, in any column, that contains the group's door name.
    int glavna = 0;
    for (const QJsonValue &row : grouped) {
        for (const QJsonValue &cell : row.toArray()) {
            if (cell.toObject()
                    .value(QStringLiteral("v"))
                    .toString()
                    .contains(QStringLiteral("Glavna vrata")))
                ++glavna;
        }
    }
    QCOMPARE(glavna, 1); // the group row alone
}

void TestReportView::exportFormatChoice_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    const QString xls = QStringLiteral("Excel 97-2003 (*.xls)");
    const QString xlsx = QStringLiteral("Excel (*.xlsx)");
    // A typed .xls or .xlsx, in any case, wins. Otherwise the chosen filter decides, replacing any
    // other extension.
    QTest::newRow("no extension, .xls filter") << "a" << xls << "a.xls";
    QTest::newRow("no extension, .xlsx filter") << "b" << xlsx << "b.xlsx";
    QTest::newRow("another extension, .xlsx filter") << "c.txt" << xlsx << "c.xlsx";
    QTest::newRow("typed .xlsx wins over the .xls filter") << "d.xlsx" << xls << "d.xlsx";
    QTest::newRow("typed .xls wins over the .xlsx filter") << "e.xls" << xlsx << "e.xls";
    // The capitals in the name are kept, but the extension is written in lower case.
    QTest::newRow("typed in capitals") << "F.XLSX" << xls << "F.xlsx";
}

void TestReportView::exportFormatChoice()
{
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    auto w = openWindow();
    QVERIFY(setRange(*w, QDateTime(QDate(2024, 3, 1), QTime(0, 0)),
                     QDateTime(QDate(2024, 3, 31), QTime(23, 59))));
    QVERIFY(runReport(*w));
    // A fresh directory for each row, so the listing must show only the one file written.
    QTemporaryDir out;
    // The second argument is the filter picked in the dialog.
    FileDialogs::answerNextSave(out.filePath(typed), filter);
    FIND_CHILD(exportAction, w, QAction, QStringLiteral("IzvozuExcel1"));
    exportAction->trigger();
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(u'\n')));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{written});
    QFile file(out.filePath(written));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The first four bytes tell the two formats apart.
    const QByteArray magic = file.read(4);
    const int dataRows = int(ReportFixture::expectedRows().size());
    if (written.endsWith(QStringLiteral(".xlsx"))) {
        QCOMPARE(magic, QByteArray("PK\x03\x04")); // a zip package
        // Read back by openpyxl: the captions, every row, real date cells in the .xls format.
        const char *script = R"(
import json, sys, openpyxl
sh = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
rows = list(sh.iter_rows())
print(json.dumps({"captions": [c.value for c in rows[0]], "rows": len(rows) - 1,
                  "first": [rows[1][0].data_type, rows[1][0].number_format]}))
)";
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QString::fromLatin1(script), file.fileName()});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const QJsonObject read = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        QCOMPARE(read[QStringLiteral("captions")].toArray().toVariantList(),
                 (QVariantList{QStringLiteral("Datum i vreme"), QStringLiteral("Prezime "),
                               QStringLiteral("Ime "), QStringLiteral("Aktivnost"),
                               QStringLiteral("Opis aktivnosti"), QStringLiteral("Vrata")}));
        QCOMPARE(read[QStringLiteral("rows")].toInt(), dataRows);
        // The data type and number format that openpyxl reports for the first data cell.
        QCOMPARE(read[QStringLiteral("first")].toArray().toVariantList(),
                 (QVariantList{QStringLiteral("d"), QStringLiteral("dd.mm.yyyy hh:mm:ss")}));
    } else {
        QCOMPARE(magic, QByteArray("\xD0\xCF\x11\xE0")); // an OLE2 compound file
        const QJsonArray sheets =
            readXls(file.fileName()).value(QStringLiteral("sheets")).toArray();
        // One caption row, plus one row per fixture row.
        QCOMPARE(sheets[0].toObject().value(QStringLiteral("rows")).toArray().size(), dataRows + 1);
    }
}

void TestReportView::groupingPanelCommands()
{
    auto w = openWindow();
    QVERIFY(w);
    DataGrid *grid = w->report()->gridRep();
    // The group panel starts hidden.
    QVERIFY(!grid->isGroupPanelVisible());
    FIND_CHILD(viewMenu, w, QMenu, QStringLiteral("Prikaz1"));
    FIND_CHILD(popup, w, QMenu, QStringLiteral("popGridRep"));
    FIND_CHILD(viewEntry, w, QAction, QStringLiteral("Panelzagrupisanje1"));
    FIND_CHILD(popupEntry, popup, QAction, QStringLiteral("Grupisanje1"));
    FIND_CHILD(btnGroups, w, QToolButton, QStringLiteral("btnGroups"));

    btnGroups->click();
    QVERIFY(grid->isGroupPanelVisible());
    // aboutToShow is emitted by hand, so each menu refreshes its check mark without being opened.
    Q_EMIT viewMenu->aboutToShow();
    QVERIFY(viewEntry->isChecked());
    Q_EMIT popup->aboutToShow();
    QVERIFY(popupEntry->isChecked());

    // The View entry and the popup entry toggle the same panel that the button does.
    viewEntry->trigger();
    QVERIFY(!grid->isGroupPanelVisible());
    Q_EMIT popup->aboutToShow();
    QVERIFY(!popupEntry->isChecked());
    popupEntry->trigger();
    QVERIFY(grid->isGroupPanelVisible());
    Q_EMIT viewMenu->aboutToShow();
    QVERIFY(viewEntry->isChecked());

    // Away from the report view the View entry carries no check mark, and F2 does nothing.
    FIND_CHILD(tabMain, w, QTabBar, QStringLiteral("tabMain"));
    // Tab 0 is the other view; init stored tab 1 as the starting one.
    tabMain->setCurrentIndex(0);
    Q_EMIT viewMenu->aboutToShow();
    QVERIFY(!viewEntry->isChecked());
    FIND_CHILD(izvozuExcel1, w, QAction, QStringLiteral("IzvozuExcel1"));
    // The export command is disabled while the report view is not current.
    QVERIFY(!izvozuExcel1->isEnabled());
    FIND_CHILD(gridRegs, w, QWidget, QStringLiteral("gridRegs"));
    QVERIFY(gridRegs->isVisible());
    QVERIFY(!grid->isVisible());
}

void TestReportView::columnChooserNeedsTheGridOnScreen()
{
    auto w =
        std::make_unique<TfTarnwick>(m_store.get(), &m_language, fixtures::recordingServices());
    // The window is built but not yet shown.
    FIND_CHILD(columns, w, QAction, QStringLiteral("actColumns"));
    columns->trigger(); // never on screen yet: nothing
    QVERIFY(!w->report()->gridRep()->isColumnChooserVisible());
    QSignalSpy done(w.get(), &TfTarnwick::firstShowDone);
    w->showFirstTime();
    QVERIFY(done.wait());
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    columns->trigger();
    QVERIFY(w->report()->gridRep()->isColumnChooserVisible());
    // Hidden again, so the popup entry has to show it anew.
    w->report()->gridRep()->hideColumnChooser();
    FIND_CHILD(popGridRep, w, QMenu, QStringLiteral("popGridRep"));
    FIND_CHILD(menuItem2, popGridRep, QAction, QStringLiteral("MenuItem2"));
    menuItem2->trigger();
    QVERIFY(w->report()->gridRep()->isColumnChooserVisible());
}

void TestReportView::layoutsSurviveRestart()
{
    {
        auto w = openWindow();
        QVERIFY(w);
        DataGrid *rep = w->report()->gridRep();
        // Changes are made to both grids of the window.
        rep->setColumnVisible(QStringLiteral("vwRepFirstName"), false);
        rep->setColumnVisible(QStringLiteral("vwRepColumnZone"), true);
        rep->groupBy(QStringLiteral("vwRepDoorName"));
        rep->setGroupPanelVisible(true);
        FIND_CHILD(gridRegs, w, DataGrid, QStringLiteral("gridRegs"));
        gridRegs->setColumnVisible(QStringLiteral("vwRegsEmpID"), true);
        // Closed here and destroyed at the end of the block, before the store is saved.
        w->close();
    }
    // Saved to the file, then read back by a second store to show that the grid key reached the
    // disk.
    m_store->save();
    RegistryStore reread(m_store->filePath());
    QCOMPARE(reread.load(), RegistryStore::LoadResult::Loaded);
    QVERIFY(reread.hasKey(QStringLiteral("Grids\\GridEvents")));
    // A fresh store loaded from that file, as a restarted program would have.
    m_store = std::make_unique<RegistryStore>(m_store->filePath());
    m_store->load();
    auto w = openWindow();
    QVERIFY(w);
    DataGrid *rep = w->report()->gridRep();
    QVERIFY(!rep->isColumnVisible(QStringLiteral("vwRepFirstName")));
    QVERIFY(rep->isColumnVisible(QStringLiteral("vwRepColumnZone")));
    QCOMPARE(rep->groupedColumns(), QStringList{QStringLiteral("vwRepDoorName")});
    QVERIFY(rep->isGroupPanelVisible());
    FIND_CHILD(regs, w, DataGrid, QStringLiteral("gridRegs"));
    QVERIFY(regs->isColumnVisible(QStringLiteral("vwRegsEmpID")));
    // A column never set in this test is still hidden after the restart.
    QVERIFY(!regs->isColumnVisible(QStringLiteral("vwRegsMediaID")));
}

// Supplies main, with the application object that the widgets need.
QTEST_MAIN(TestReportView)
#include "tst_ReportView.moc"
