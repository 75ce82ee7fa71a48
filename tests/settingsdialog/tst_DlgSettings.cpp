/*
 * Exercises the settings dialog with Qt Test, in two ways. Most tests open the full main window
 * and drive the dialog through its "actSettings" action. Others build the dialog directly from a
 * SettingsDialogContext over their own data modules, form storage and styles. One RegistryStore
 * file, recreated in init, holds the stored values, and restart swaps in a fresh store loaded from
 * that file, so a second window shows what was persisted. An interceptor collects message boxes
 * into m_boxes and a recording player collects sounds, so tests can check what the operator is
 * told or hears.
 */
#include "app/uTarnwick.h"
#include "db/ADOConnectionMSSQL.h"
#include "db/uDMMain.h"
#include "db/uDMTarnwick.h"
#include "intake/ListenerMessages.h"
#include "intake/RegistrationListener.h"
#include "intake/RegistrationRing.h"
#include "monitor/Styles.h"
#include "platform/dataset/QueryDataset.h"
#include "platform/dataset/TableDataset.h"
#include "platform/dialogs/FileDialogs.h"
#include "platform/dialogs/MessageBoxes.h"
#include "platform/grid/DataGrid.h"
#include "platform/sound/WavePlayer.h"
#include "platform/store/RegistryStore.h"
#include "reports/ImageBox.h"
#include "reports/ReportPhotos.h"
#include "reports/ReportView.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"
#include "settingsdialog/uDlgSettingsTW.h"
#include "tests/fixtures/Checked.h"
#include "tests/fixtures/RecordingPlayer.h"
#include "tests/fixtures/ReportFixture.h"
#include "tests/fixtures/WindowServices.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

using namespace tarnwick;
using fixtures::RecordingPlayer;
using fixtures::ReportFixture;

namespace {
// The five ways the tests end the dialog; accepts() sorts them into those that take the changes
// over and those that discard them.
enum class Close
{
    Accept,
    Enter,
    Cancel,
    Escape,
    CloseButton
};

// Goes through the real buttons and keys rather than calling accept or reject, so the dialog's own
// default-button and key handling is what gets tested.
void closeDialog(TDlgSettingsTW &d, Close how)
{
    switch (how) {
    case Close::Accept:
        // Buttons are looked up by object name on each call, so the dialog must keep the names
        // btnOK and btnCancel.
        QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("btnOK")), Qt::LeftButton);
        break;
    case Close::Enter:
        // Return is delivered to the dialog itself and reaches whichever button is the default;
        // looksAsDesigned checks that this is btnOK, and outOfRangeRefused checks that it is
        // ignored while a value is refused.
        QTest::keyClick(&d, Qt::Key_Return);
        break;
    case Close::Cancel:
        QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
        break;
    case Close::Escape:
        QTest::keyClick(&d, Qt::Key_Escape);
        break;
    case Close::CloseButton:
        // Closing the window as a window manager would; the data rows of sensorColour and
        // serviceList expect it to discard changes exactly like Cancel.
        d.close();
        break;
    }
}

// Only Accept and Enter take the changes over; Cancel, Escape and CloseButton all discard them,
// which the data-driven tests use to derive the expected colour or table contents.
bool accepts(Close how)
{
    return how == Close::Accept || how == Close::Enter;
}

// Colour panels are found by object name; the result is null when no child has that name.
QWidget *swatch(TDlgSettingsTW &d, const char *name)
{
    return d.findChild<QWidget *>(QString::fromLatin1(name));
}
} // namespace

// Registering Close and RegValue as metatypes lets them be columns of QTest data tables and pass
// through QFETCH.
Q_DECLARE_METATYPE(Close)
Q_DECLARE_METATYPE(tarnwick::RegValue)

namespace {
// An editor of the dialog as the operator reads it: numbers and choices as their stored number,
// switches as 1 or 0, lists joined by ";", the silence limits as address=minutes.
QString editorText(TDlgSettingsTW &d, const QString &name)
{
    QWidget *w = d.findChild<QWidget *>(name);
    // A missing editor yields a marker text instead of failing here, so the caller's comparison
    // prints which name was not found.
    if (!w)
        return QStringLiteral("<no editor %1>").arg(name);
    // The spin box's displayed text, so a value clamped by the editor's range reads as the clamped
    // number, e.g. a stored port of 80 reads "1024".
    if (auto *spin = qobject_cast<QSpinBox *>(w))
        return spin->text();
    // The item's data, not its caption, so a priority reads as its stored number such as "3"
    // whatever words the list shows.
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->currentData().toString();
    if (auto *check = qobject_cast<QCheckBox *>(w))
        return check->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    // Lines become ";"-separated, so two lines "a" and "b" read as "a;b", the same form in which
    // the list values are stored and typed.
    if (auto *text = qobject_cast<QPlainTextEdit *>(w))
        return text->toPlainText().split(u'\n').join(u';');
    // Each row gives its column-0 text and the value of the spin box placed in column 1, e.g. two
    // rows read "A=10;B=0".
    if (auto *table = qobject_cast<QTableWidget *>(w)) {
        QStringList rows;
        for (int r = 0; r < table->rowCount(); ++r)
            rows << QStringLiteral("%1=%2").arg(
                table->item(r, 0)->text(),
                QString::number(qobject_cast<QSpinBox *>(table->cellWidget(r, 1))->value()));
        return rows.join(u';');
    }
    if (auto *list = qobject_cast<QListWidget *>(w)) {
        // With follow-all checked the list reads as empty whatever its items' check states, the
        // same empty text that stored values use for all doors.
        if (d.findChild<QCheckBox *>(QStringLiteral("chkFollowAllDoors"))->isChecked())
            return QString();
        QStringList ids;
        for (int i = 0; i < list->count(); ++i) {
            // Only checked items count, taken in list order by the id kept under Qt::UserRole, not
            // by their shown text.
            if (list->item(i)->checkState() == Qt::Checked)
                ids << list->item(i)->data(Qt::UserRole).toString();
        }
        return ids.join(u';');
    }
    // A widget of a kind not handled above yields a marker text that names it, so the mismatch
    // shows in the comparison.
    return QStringLiteral("<editor %1 of an unknown kind>").arg(name);
}

// Enters text into an editor the way the operator would: typing into the fields, choosing in
// the lists.
void enter(TDlgSettingsTW &d, const QString &name, const QString &text)
{
    QWidget *w = d.findChild<QWidget *>(name);
    // QVERIFY2 returns from this function only; the caller carries on, but the test is already
    // recorded as failed.
    QVERIFY2(w, qPrintable(name));
    if (auto *spin = qobject_cast<QSpinBox *>(w)) {
        // Focus plus selectAll makes the typed keys replace the whole value instead of being
        // inserted into it, as an operator's select-and-type would.
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, text);
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        // The text is read as the item's integer data; a text that is not among the items makes
        // findData return -1, which leaves no item chosen.
        combo->setCurrentIndex(combo->findData(text.toInt()));
    } else if (auto *check = qobject_cast<QCheckBox *>(w)) {
        // Any text other than "1" means unchecked; the box is clicked only when its state differs,
        // at x 6 on its vertical centre, the left side of the box.
        if (check->isChecked() != (text == QLatin1String("1")))
            QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
    } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        edit->setFocus();
        edit->selectAll();
        // An empty text cannot be typed, so Delete removes the selected old value instead;
        // otherwise typing replaces it.
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) {
        // The reverse of editorText: each ";" becomes a line break.
        plain->setPlainText(text.split(u';').join(u'\n'));
    } else if (auto *table = qobject_cast<QTableWidget *>(w)) {
        // Rows are removed through the dialog's own remove button, always from the first row,
        // until none remains, so its removal logic is what runs.
        while (table->rowCount() > 0) {
            table->setCurrentCell(0, 0);
            d.findChild<QPushButton *>(QStringLiteral("btnSilenceRemove"))->click();
        }
        // Each pair adds a row through the add button and fills the new last row; SkipEmptyParts
        // means an empty text leaves the table empty, e.g. "A=10;B=0" gives two rows.
        for (const QString &pair : text.split(u';', Qt::SkipEmptyParts)) {
            d.findChild<QPushButton *>(QStringLiteral("btnSilenceAdd"))->click();
            const int r = table->rowCount() - 1;
            // The address is the text before the first "=", the minutes everything after it; a
            // minutes part that is not a number gives 0 through toInt.
            table->item(r, 0)->setText(pair.section(u'=', 0, 0));
            qobject_cast<QSpinBox *>(table->cellWidget(r, 1))
                ->setValue(pair.section(u'=', 1).toInt());
        }
    } else if (auto *list = qobject_cast<QListWidget *>(w)) {
        // An empty text turns follow-all on, which editorText then reads as empty; any id list
        // turns it off and checks exactly the listed items.
        d.findChild<QCheckBox *>(QStringLiteral("chkFollowAllDoors"))->setChecked(text.isEmpty());
        const QStringList ids = text.split(u';', Qt::SkipEmptyParts);
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(ids.contains(list->item(i)->data(Qt::UserRole).toString())
                                             ? Qt::Checked
                                             : Qt::Unchecked);
    } else {
        QFAIL(qPrintable(QStringLiteral("editor %1 of an unknown kind").arg(name)));
    }
}
} // namespace

// Qt Test runs the private slots in declaration order, calling init before and cleanup after each
// and initTestCase once; a *_data slot fills the rows its namesake runs once per row.
class TestDlgSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void looksAsDesigned();
    void sensorColour_data();
    void sensorColour();
    void alarmColourSurvivesRestart();
    void acceptWithoutChanges_data();
    void acceptWithoutChanges();
    void photoFolderFollowsAtOnce();
    void soundsAndSwitches();
    void serviceList_data();
    void serviceList();
    void beginFailure();
    void failingCommitIsShown();
    void oldSmallPlacementGrows();
    void storedValuesRoundTrip_data();
    void storedValuesRoundTrip();
    void outOfRangeRefused_data();
    void outOfRangeRefused();

private:
    // Builds the main window over the current store and waits until its first show has finished.
    std::unique_ptr<TfTarnwick> openWindow();
    // Stands for a program restart: a new store read back from the same file.
    void restart();
    // Opens "Podešavanja..." of the window and runs act on the dialog while it is modal.
    bool runDialog(TfTarnwick &w, const std::function<void(TDlgSettingsTW &)> &act);
    // Fills in the report's date range and runs the report, waiting for its worker.
    void runReport(TfTarnwick &w);
    // Source row of the report whose content colour is the style's current colour, or -1.
    int reportRowOfClass(TfTarnwick &w, const QString &style);
    // Colour actually on screen in the given report row, as sampled from a window grab.
    QColor paintedRowColour(TfTarnwick &w, int sourceRow);
    // Assembles the dialog's dependencies for tests that build it without the main window.
    SettingsDialogContext context(TdmMain &dm, TdmTarnwick &dt, FormStorage &values,
                                  Styles &styles);

    // Temporary directory holding the fixture database and the store file for the whole run;
    // removed when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_fixture;
    QString m_storePath;
    // Replaced in init and restart; windows get its raw pointer, so they must be gone before it is
    // replaced.
    std::unique_ptr<RegistryStore> m_store;
    QString m_language = QStringLiteral("en");
    // Every intercepted message box as "caption|text|icon", cleared in init.
    QStringList m_boxes;
    RecordingPlayer m_player;
};

// Builds the SQLite fixture once for all tests; a separate connection named "x" adds one row and
// is removed again before any window opens its own connection.
void TestDlgSettings::initTestCase()
{
    m_fixture = m_dir.filePath(QStringLiteral("fixture.db"));
    ReportFixture::createSqlite(m_fixture);
    // A sensor event (REG1 code 81) beside the fixture's rows.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("x"));
        db.setDatabaseName(m_fixture);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // Gives the report a row that sensorColour can find by the sensor class's colour.
        QVERIFY(q.exec(QStringLiteral(
            "INSERT INTO tblReg (IDNo, TerminalskoVremeRegistracije, IDHACT, IDHACTHex, RegType, "
            "IDTerminala, IDLogickeAktivnosti) VALUES ('00000081', '2024-03-14 10:00:00', 15, "
            "NULL, 0, 1, NULL)")));
        // The query and database handle go out of scope at the closing brace before
        // removeDatabase, since Qt expects no live copies of a connection that is removed.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("x"));
    // Only the path is fixed here; init deletes the file and starts a new store for each test.
    m_storePath = m_dir.filePath(QStringLiteral("Tarnwick.reg"));
}

// Every test and data row starts from a store holding only the connection string, so values
// written earlier never carry over.
void TestDlgSettings::init()
{
    // The file is deleted and the new store is not loaded, so nothing from a previous run is read
    // back.
    QFile::remove(m_storePath);
    m_store = std::make_unique<RegistryStore>(m_storePath);
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("ConnectionString"),
                      RegValue::string(QStringLiteral("Provider=SQLite;Data Source=") + m_fixture));
    m_boxes.clear();
    m_player.played.clear();
    // Each box is recorded instead of shown, so tests can compare its caption prefix, text and
    // icon suffix without a modal box blocking the run.
    MessageBoxes::setInterceptor([this](const QString &caption, const QString &text, int icon) {
        m_boxes << QStringLiteral("%1|%2|%3").arg(caption, text).arg(icon);
    });
}

void TestDlgSettings::cleanup()
{
    // Removing the interceptor and any unused file-dialog answers keeps an answer queued in one
    // test from reaching the next.
    MessageBoxes::setInterceptor({});
    FileDialogs::clearAnswers();
}

std::unique_ptr<TfTarnwick> TestDlgSettings::openWindow()
{
    // The window reads its settings from the store that init or restart just set up.
    auto w =
        std::make_unique<TfTarnwick>(m_store.get(), &m_language, fixtures::recordingServices());
    // The spy is attached before showFirstTime, so a signal emitted during that call is caught;
    // the wait is needed only when it arrives later from the event loop.
    QSignalSpy done(w.get(), &TfTarnwick::firstShowDone);
    w->showFirstTime();
    if (done.isEmpty())
        done.wait();
    return w;
}

// Any window built over the old store must already be destroyed, since it holds that store's raw
// pointer; unlike init, this store loads the file.
void TestDlgSettings::restart()
{
    m_store = std::make_unique<RegistryStore>(m_storePath);
    m_store->load();
}

// The action opens the dialog modally, so trigger returns only after it closes; the zero-delay
// timer fires inside the dialog's event loop, finds it as the window's child and runs act. The
// result is true only when act ran and no dialog child is left afterwards.
bool TestDlgSettings::runDialog(TfTarnwick &w, const std::function<void(TDlgSettingsTW &)> &act)
{
    bool ran = false;
    QTimer::singleShot(0, &w, [&] {
        auto *d = w.findChild<TDlgSettingsTW *>();
        // If no dialog is found, ran stays false and the caller's QVERIFY on the result fails.
        if (!d)
            return;
        ran = true;
        act(*d);
        if (d->isVisible()) // a failed check must not leave the dialog waiting
            d->reject();
    });
    w.findChild<QAction *>(QStringLiteral("actSettings"))->trigger();
    // A dialog still found here was not destroyed on closing, which also counts as failure.
    return ran && !w.findChild<TDlgSettingsTW *>();
}

// A date range spanning a whole month of the fixture, so its rows, including the added sensor
// event, appear in the report.
void TestDlgSettings::runReport(TfTarnwick &w)
{
    w.findChild<QDateEdit *>(QStringLiteral("dtDateFrom"))->setDate(QDate(2024, 3, 1));
    w.findChild<QTimeEdit *>(QStringLiteral("dtTimeFrom"))->setTime(QTime(0, 0));
    w.findChild<QDateEdit *>(QStringLiteral("dtDateTo"))->setDate(QDate(2024, 3, 31));
    w.findChild<QTimeEdit *>(QStringLiteral("dtTimeTo"))->setTime(QTime(23, 59));
    w.findChild<QToolButton *>(QStringLiteral("btnRep"))->click();
    // qWaitFor keeps processing events, so the finished signal from the worker can be delivered
    // while the test waits.
    QTest::qWaitFor([&w] { return !w.report()->isRunning(); }, 30000); // it runs on its worker
}

int TestDlgSettings::reportRowOfClass(TfTarnwick &w, const QString &style)
{
    // Rows are recognised only by colour, so with two classes sharing one colour the first
    // matching row is returned.
    const QColor colour = w.styles()->colour(style);
    for (int r = 0; r < w.report()->qryRepTW()->rowCount(); ++r) {
        // Comparing an optional with a colour is true only when the optional holds that colour, so
        // rows with no content style never match.
        if (w.report()->vwRepStylesGetContentStyle(r) == colour)
            return r;
    }
    return -1;
}

// Maps the source row to its displayed position, scrolls it into view and samples the grabbed
// screen near the right end of its first cell; callers use it inside QTRY_COMPARE so the sampling
// is repeated until a repaint shows.
QColor TestDlgSettings::paintedRowColour(TfTarnwick &w, int sourceRow)
{
    DataGrid *grid = w.report()->gridRep();
    const int shown = int(grid->displayedRows().indexOf(sourceRow));
    QTreeView *view = grid->view();
    const QModelIndex index = view->model()->index(shown, 0);
    // Scrolling first makes visualRect describe a rectangle that is actually on screen.
    view->scrollTo(index);
    const QRect cell = view->visualRect(index);
    // What the window shows now, not a fresh rendering: a row that was not repainted keeps its
    // old colour here. The point is the cell's right end, past its text.
    const QPoint at = view->viewport()->mapTo(&w, QPoint(cell.right() - 3, cell.center().y()));
    const QImage shot = w.screen()->grabWindow(w.winId()).toImage();
    return shot.pixelColor(at);
}

// Opens the dialog through the window and checks its title, size, visible tabs, swatches,
// class-row editors and service grid, and that its placement is stored after closing.
void TestDlgSettings::looksAsDesigned()
{
    auto w = openWindow();
    QVERIFY(w->findChild<QAction *>(QStringLiteral("actSettings"))->isEnabled());
    // Both named actions must be enabled once the window has been shown.
    QVERIFY(w->findChild<QAction *>(QStringLiteral("Podesavanja1"))->isEnabled());
    const bool ran = runDialog(*w, [&](TDlgSettingsTW &d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("Podešavanja"));
        // Larger than the Part's 561 by 384 to hold its rows, and within a 1024 by 768 screen.
        QVERIFY(d.width() >= 561 && d.height() >= 384);
        // frameGeometry includes the window frame, so the whole window with its decorations must
        // fit.
        QVERIFY(d.frameGeometry().width() <= 1024 && d.frameGeometry().height() <= 768);
        QVERIFY(d.findChild<QPushButton *>(QStringLiteral("btnOK"))->isDefault());
        auto *pages = d.findChild<QTabWidget *>(QStringLiteral("pagSettings"));
        QStringList shown;
        // Only visible tabs are collected, in tab order, so a hidden page must not appear in the
        // list.
        for (int i = 0; i < pages->count(); ++i) {
            if (pages->isTabVisible(i))
                shown << pages->tabText(i);
        }
        QCOMPARE(shown, (QStringList{QStringLiteral("Porvik"), QStringLiteral("Boje"),
                                     QStringLiteral("Razno"), QStringLiteral("Nadzor"),
                                     QStringLiteral("Fotografije")}));
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("tabColors"));
        QWidget *sensor = swatch(d, "pnlColorSensor");
        // A fixed 40 by 22 size and a pointing-hand cursor mark the swatches as clickable.
        QCOMPARE(sensor->size(), QSize(40, 22));
        QCOMPARE(sensor->cursor().shape(), Qt::PointingHandCursor);
        // Every editor of a class row is on screen.
        for (const char *name : {"pnlColorAlarm", "edtSoundFileAlarm", "btnPlay11", "chkAlertAlarm",
                                 "cmbPriorityAlarm", "cmbSoundRepeatAlarm", "chkNoteRequiredAlarm",
                                 "edtInstructionAlarm", "lblColor", "lblWavFile", "lblAlert"}) {
            // isVisible holds only when every ancestor is shown, so these widgets must sit on the
            // colours page the dialog opens on and fit in its size.
            FIND_CHILD(editor, &d, QWidget, QString::fromLatin1(name));
            QVERIFY2(editor->isVisible(), name);
        }
        FIND_CHILD(repeat, &d, QComboBox, QStringLiteral("cmbSoundRepeatSensor"));
        QCOMPARE(repeat->itemText(0), QStringLiteral("jednom"));
        QCOMPARE(repeat->itemText(1), QStringLiteral("do potvrde"));
        FIND_CHILD(note, &d, QCheckBox, QStringLiteral("chkNoteRequiredSensor"));
        QCOMPARE(note->text(), QStringLiteral("beleška obavezna"));
        // The service grid: computers in ascending order, the serial port not shown.
        DataGrid *grid = d.gridPorvik();
        // Exactly these two columns are visible, in this order; any other column of the service
        // table is hidden.
        QCOMPARE(grid->visibleColumns(), (QStringList{QStringLiteral("vwPorvikComputer"),
                                                      QStringLiteral("vwPorvikIPPort")}));
        QCOMPARE(grid->columnCaption(QStringLiteral("vwPorvikComputer")),
                 QStringLiteral("Računar"));
        QCOMPARE(grid->columnWidth(QStringLiteral("vwPorvikComputer")), 267);
        QCOMPARE(grid->sortedColumns(), QStringList{QStringLiteral("vwPorvikComputer")});
        // Centred over the main window (give or take its frame).
        QVERIFY((d.geometry().center() - w->geometry().center()).manhattanLength() <= 6);
    });
    QVERIFY(ran);
    // Its placement goes with the settings, under its own key.
    QVERIFY(m_store->value(QStringLiteral("DlgSettingsTW"), QStringLiteral("NormPos")));
    QVERIFY(m_boxes.isEmpty());
}

// One row per way of closing; the row names are the button captions or keys.
void TestDlgSettings::sensorColour_data()
{
    QTest::addColumn<Close>("how");
    QTest::newRow("Prihvati") << Close::Accept;
    QTest::newRow("Enter") << Close::Enter;
    QTest::newRow("Odustani") << Close::Cancel;
    QTest::newRow("Escape") << Close::Escape;
    QTest::newRow("close button") << Close::CloseButton;
}

// Follows a swatch change from the dialog to the styles, the report's row style and the painted
// screen, and after a restart back out of the store; only accepting ways may change anything.
void TestDlgSettings::sensorColour()
{
    QFETCH(Close, how);
    const QColor before = Styles::defaultColour(QStringLiteral("stSensor"));
    const QColor chosen(0x12, 0x34, 0x56);
    {
        auto w = openWindow();
        runReport(*w);
        const int row = reportRowOfClass(*w, QStringLiteral("stSensor"));
        QVERIFY(row >= 0);
        // QTRY_COMPARE retries for up to five seconds, so the first paint after the report loads
        // has time to arrive.
        QTRY_COMPARE(paintedRowColour(*w, row), before);

        const bool ran = runDialog(*w, [&](TDlgSettingsTW &d) {
            // The answer is queued before the click; the colour dialog the click opens takes it
            // instead of waiting for the operator.
            FileDialogs::answerNextColour(chosen);
            QTest::mouseClick(swatch(d, "pnlColorSensor"), Qt::LeftButton);
            // The colour dialog is offered the swatch's current colour, here the sensor default.
            QCOMPARE(FileDialogs::lastColourInitial(), before); // preselected on the swatch
            QCOMPARE(swatchColour(swatch(d, "pnlColorSensor")), chosen);
            // Nothing changes before the dialog is accepted.
            QCOMPARE(w->styles()->colour(QStringLiteral("stSensor")), before);
            closeDialog(d, how);
        });
        QVERIFY(ran);
        // E.g. the Escape row expects the default colour still, the Enter row the chosen one.
        const QColor expected = accepts(how) ? chosen : before;
        QCOMPARE(w->styles()->colour(QStringLiteral("stSensor")), expected);
        // The report's style for the row is an optional colour and must hold the expected colour.
        QCOMPARE(w->report()->vwRepStylesGetContentStyle(row), std::optional<QColor>(expected));
        QTRY_COMPARE(paintedRowColour(*w, row), expected);
        // The window is closed and destroyed at the brace, before restart() replaces the store it
        // points into.
        w->close();
    }
    restart();
    auto again = openWindow();
    // The new window reads the reloaded file, so only an accepted colour may come back.
    QCOMPARE(again->styles()->colour(QStringLiteral("stSensor")), accepts(how) ? chosen : before);
    QVERIFY(m_boxes.isEmpty());
}

// Checks that the alarm colour, like the others, is taken over on accept and kept across a
// restart, and that a cancelled colour pick changes nothing.
void TestDlgSettings::alarmColourSurvivesRestart()
{
    const QColor blue(Qt::blue), green(0x20, 0xA0, 0x20);
    {
        auto w = openWindow();
        runReport(*w);
        const int alarmRow = reportRowOfClass(*w, QStringLiteral("stAlarm"));
        QVERIFY(alarmRow >= 0);
        // The rows repaint on the change itself, not only when the window is activated again
        // after the dialog (which under a window manager need not happen).
        QTRY_COMPARE(paintedRowColour(*w, alarmRow), QColor(Qt::red));
        // Set directly, not through the dialog, to prove that a style change alone repaints; it is
        // then set back so the dialog starts from red.
        w->styles()->setColour(QStringLiteral("stAlarm"), Qt::darkYellow);
        QTRY_COMPARE(paintedRowColour(*w, alarmRow), QColor(Qt::darkYellow));
        w->styles()->setColour(QStringLiteral("stAlarm"), Qt::red);
        QVERIFY(runDialog(*w, [&](TDlgSettingsTW &d) {
            FileDialogs::answerNextColour(blue);
            QTest::mouseClick(swatch(d, "pnlColorAlarm"), Qt::LeftButton);
            FileDialogs::answerNextColour(green);
            QTest::mouseClick(swatch(d, "pnlColorEgress"), Qt::LeftButton);
            // A cancelled colour dialog leaves the swatch as it was.
            FileDialogs::answerNextColour(std::nullopt);
            QTest::mouseClick(swatch(d, "pnlColorDOTL"), Qt::LeftButton);
            QCOMPARE(swatchColour(swatch(d, "pnlColorDOTL")),
                     Styles::defaultColour(QStringLiteral("stDoorTooLong")));
            closeDialog(d, Close::Accept);
        }));
        QCOMPARE(w->styles()->colour(QStringLiteral("stAlarm")), blue);
        QTRY_COMPARE(paintedRowColour(*w, alarmRow), blue);
        w->close();
    }
    restart();
    auto again = openWindow();
    // The operator's alarm colour is kept like every other.
    QCOMPARE(again->styles()->colour(QStringLiteral("stAlarm")), blue);
    // The egress pick is taken over as well, and the door-too-long style keeps its default since
    // its pick was cancelled.
    QCOMPARE(again->styles()->colour(QStringLiteral("stEgress")), green);
    QCOMPARE(again->styles()->colour(QStringLiteral("stDoorTooLong")),
             Styles::defaultColour(QStringLiteral("stDoorTooLong")));
}

// A stored port and list size with the values the dialog is expected to show and write; e.g. port
// 80 becomes 1024, 70000 becomes 65535, a list size of 0 becomes 1 and 100000 becomes 65535.
void TestDlgSettings::acceptWithoutChanges_data()
{
    QTest::addColumn<quint32>("port");
    QTest::addColumn<quint32>("items");
    QTest::addColumn<int>("portAfter");
    QTest::addColumn<int>("itemsAfter");
    QTest::newRow("in range") << 5000u << 700u << 5000 << 700;
    QTest::newRow("port 80") << 80u << 300u << 1024 << 300;
    QTest::newRow("port 70000") << 70000u << 300u << 65535 << 300;
    QTest::newRow("no rows") << 1972u << 0u << 1972 << 1;
    QTest::newRow("too many rows") << 1972u << 100000u << 1972 << 65535;
}

// Accepting without edits must leave every stored value and every colour as read, except the port
// and list size, which take their clamped values.
void TestDlgSettings::acceptWithoutChanges()
{
    QFETCH(quint32, port);
    QFETCH(quint32, items);
    QFETCH(int, portAfter);
    QFETCH(int, itemsAfter);
    // A port the listener cannot open (out of range, privileged, taken) is said in the status
    // bar and tried again, never in a box.
    const QStringList expectedBoxes;
    const QString key = QStringLiteral("fTarnwick");
    m_store->setValue(key, storedvalues::LocalIPPort, RegValue::number(port));
    m_store->setValue(key, storedvalues::MaxListItems, RegValue::number(items));
    m_store->setValue(key, storedvalues::DirImages, RegValue::string(QStringLiteral("/srv/foto")));
    m_store->setValue(key, QStringLiteral("edtSoundFileSensor"),
                      RegValue::string(QStringLiteral("/zvuk/senzor.wav")));
    // Switches stored as texts such as "yes" and "TRUE" check that such spellings are read as
    // switched on.
    m_store->setValue(key, QStringLiteral("chkAlertSensor"),
                      RegValue::string(QStringLiteral("yes")));
    m_store->setValue(key, QStringLiteral("chkAlertAlarm"),
                      RegValue::string(QStringLiteral("TRUE")));
    // A colour stored as a number, so the colour snapshot includes a value read from the store.
    m_store->setValue(key, QStringLiteral("stEgress_Color"), RegValue::number(0x123456));

    auto w = openWindow();
    // Connected before the dialog opens, so a port change sent on accept is counted.
    QSignalSpy reopen(w.get(), &TfTarnwick::listenerPortChanged);
    FormStorage *values = w->storForm();
    QHash<QString, QVariant> before;
    // Snapshot of every declared value as read at the start, to compare after accepting.
    for (const QString &name : values->valueNames())
        before.insert(name, values->readValue(name));
    QHash<QString, QColor> colours;
    for (const QString &style : Styles::styleNames())
        colours.insert(style, w->styles()->colour(style));

    QVERIFY(runDialog(*w, [&](TDlgSettingsTW &d) {
        QCOMPARE(d.findChild<QSpinBox *>(QStringLiteral("edtLocalIPPort"))->value(), portAfter);
        closeDialog(d, Close::Accept);
    }));

    for (const QString &name : values->valueNames()) {
        if (name == storedvalues::LocalIPPort)
            QCOMPARE(values->readValue(name).toInt(), portAfter);
        else if (name == storedvalues::MaxListItems)
            QCOMPARE(values->readValue(name).toInt(), itemsAfter);
        else
            QCOMPARE(values->readValue(name), before.value(name));
    }
    // The "yes" stored for the sensor alert is read, and kept, as true.
    QCOMPARE(values->readValue(QStringLiteral("chkAlertSensor")), QVariant(true));
    for (const QString &style : Styles::styleNames())
        QCOMPARE(w->styles()->colour(style), colours.value(style));
    // The listener hears of the port only when it became another one.
    if (int(port) == portAfter) {
        QCOMPARE(reopen.count(), 0);
    } else {
        QCOMPARE(reopen.count(), 1);
        QCOMPARE(reopen.at(0).at(0).toInt(), portAfter);
    }
    // A list size out of range in the store was brought into range at the start, and said once.
    QStringList notices;
    // Notices are picked out by the caption prefix of the boxes.
    for (const QString &box : std::as_const(m_boxes)) {
        if (box.startsWith(QStringLiteral("Obaveštenje|")))
            notices << box;
    }
    // Only the list size raises a notice; e.g. the "no rows" row stored 0, shows 1, and expects
    // one notice naming the stored 0.
    const bool itemsOutOfRange = int(items) != itemsAfter;
    QCOMPARE(notices.size(), itemsOutOfRange ? 1 : 0);
    if (itemsOutOfRange)
        QVERIFY(notices.first().contains(
            QStringLiteral("„MaxListItems“ je sačuvano kao %1").arg(items)));
    // The leading boxes, as many as there were notices, are dropped; whatever follows must match
    // the empty expected list.
    QCOMPARE(QStringList(m_boxes.mid(notices.size())), expectedBoxes);
    // The status bar says why a stored port is not listened on.
    if (int(port) != portAfter)
        QVERIFY(!refusedListenerPort(int(port)).isEmpty());
}

// Choosing a new photo folder in the dialog must show the current report row's photo at once,
// without running the report again.
void TestDlgSettings::photoFolderFollowsAtOnce()
{
    // Ana's registration of 5 March 08:00 has a snapshot in the new folder only.
    const QString folder = m_dir.filePath(QStringLiteral("photos2"));
    // The photo file name is built from the folder, the registration time and the media id, so
    // only this new folder holds the file.
    const QString file = report::ReportPhotoFileName(
        folder, QDateTime(QDate(2024, 3, 5), QTime(8, 0), Qt::UTC), QStringLiteral("12345678"));
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    // A 32 by 24 image lets the photo box's content be recognised by its size.
    QImage snapshot(32, 24, QImage::Format_RGB32);
    snapshot.fill(Qt::darkCyan);
    QVERIFY(snapshot.save(file, "JPG"));

    auto w = openWindow();
    runReport(*w);
    QueryDataset *rows = w->report()->qryRepTW();
    int row = -1;
    // The loop stops at the first matching row through the row < 0 condition.
    for (int r = 0; r < rows->rowCount() && row < 0; ++r) {
        if (rows->value(r, QStringLiteral("MediaID")).toString() == QLatin1String("12345678") &&
            rows->value(r, QStringLiteral("TerminalskoVremeRegistracije")).toDateTime().date() ==
                QDate(2024, 3, 5))
            row = r;
    }
    QVERIFY(row >= 0);
    // Focusing the row through the grid makes it the dataset's current row, which the photo box
    // follows.
    QVERIFY(w->report()->gridRep()->focusSourceRow(row));
    QTRY_COMPARE(rows->currentRow(), row);
    // Before the change no photo is shown, since the configured folder lacks the file.
    QVERIFY(w->report()->img()->isEmpty());

    QVERIFY(runDialog(*w, [&](TDlgSettingsTW &d) {
        FileDialogs::answerNextDirectory(folder);
        // The browse action takes the queued directory answer and puts it into the line edit.
        d.findChild<QAction *>(QStringLiteral("dirImagesBrowse"))->trigger();
        QCOMPARE(d.findChild<QLineEdit *>(QStringLiteral("dirImages"))->text(), folder);
        closeDialog(d, Close::Accept);
    }));
    QCOMPARE(w->storForm()->readValue(storedvalues::DirImages).toString(), folder);
    QVERIFY(!w->report()->img()->isEmpty());
    QCOMPARE(w->report()->img()->image().size(), QSize(32, 24));
}

// Fills only the members the dialog needs here; listenerPortChanged keeps its default unless the
// caller sets it, as soundsAndSwitches does.
SettingsDialogContext TestDlgSettings::context(TdmMain &dm, TdmTarnwick &dt, FormStorage &values,
                                               Styles &styles)
{
    SettingsDialogContext c;
    c.store = m_store.get();
    c.storForm = &values;
    c.styles = &styles;
    c.player = &m_player;
    c.connMain = dm.connMain;
    c.tblPorvik = dt.tblPorvik;
    return c;
}

// Builds the dialog without the main window to check the play buttons, the sound file browser, a
// switch and the port range, then that a cancelled dialog leaves all of them as they were.
void TestDlgSettings::soundsAndSwitches()
{
    TdmMain dm;
    TdmTarnwick dt(&dm);
    dm.OpenConnection(QStringLiteral("Provider=SQLite;Data Source=") + m_fixture);
    Styles styles;
    FormStorage values(m_store.get(), QStringLiteral("fTarnwick\\"), nullptr);
    storedvalues::declare(values);
    // Only the alarm sound is set, so the sensor's play button has nothing to play.
    values.writeValue(QStringLiteral("edtSoundFileAlarm"), QStringLiteral("/zvuk/alarm.wav"));
    QList<int> ports;
    SettingsDialogContext c = context(dm, dt, values, styles);
    // Collects each port the dialog reports on accept.
    c.listenerPortChanged = [&](int port) { ports << port; };
    {
        // The dialog lives only inside the braces, so it is destroyed before the stored values are
        // read.
        TDlgSettingsTW d(c, nullptr);
        d.show();
        // Sensor: empty editor, nothing played. Alarm: its file.
        d.findChild<QAbstractButton *>(QStringLiteral("btnPlay2"))->click();
        QVERIFY(m_player.played.isEmpty());
        d.findChild<QAbstractButton *>(QStringLiteral("btnPlay11"))->click();
        QCOMPARE(m_player.played, QStringList{QStringLiteral("/zvuk/alarm.wav")});

        // The browse button of an editor: title and filter of a WAV dialog, the name unquoted.
        FileDialogs::answerNextOpen(QStringLiteral("/zvuk/moj senzor.wav"));
        d.findChild<QAction *>(QStringLiteral("edtSoundFileSensorBrowse"))->trigger();
        QCOMPARE(FileDialogs::lastOpenRequest().title, QStringLiteral("WAV fajl"));
        QCOMPARE(FileDialogs::lastOpenRequest().filter, QStringLiteral("WAV fajlovi (*.wav)"));
        d.findChild<QAbstractButton *>(QStringLiteral("btnPlay2"))->click();
        QCOMPARE(m_player.played.last(), QStringLiteral("/zvuk/moj senzor.wav"));

        d.findChild<QCheckBox *>(QStringLiteral("chkAlertEgress"))->setChecked(true);
        // The port editor keeps to its range as it receives a value.
        auto *port = d.findChild<QSpinBox *>(QStringLiteral("edtLocalIPPort"));
        // QSpinBox clamps a value outside its range to the nearest limit, so 80 becomes the
        // minimum 1024.
        port->setValue(80);
        QCOMPARE(port->value(), 1024);
        port->setValue(2000);
        closeDialog(d, Close::Accept);
    }
    QCOMPARE(values.readValue(QStringLiteral("edtSoundFileSensor")).toString(),
             QStringLiteral("/zvuk/moj senzor.wav"));
    QCOMPARE(values.readValue(QStringLiteral("chkAlertEgress")), QVariant(true));
    // The sensor alert was never switched on, and accepting stores false for it.
    QCOMPARE(values.readValue(QStringLiteral("chkAlertSensor")), QVariant(false));
    // One report of the changed port, 2000, from the accepted dialog.
    QCOMPARE(ports, QList<int>{2000});

    // A cancelled dialog tells nothing and takes nothing over.
    {
        // A second dialog over the same context starts from the values accepted above.
        TDlgSettingsTW d(c, nullptr);
        d.show();
        d.findChild<QSpinBox *>(QStringLiteral("edtLocalIPPort"))->setValue(3000);
        d.findChild<QCheckBox *>(QStringLiteral("chkAlertEgress"))->setChecked(false);
        closeDialog(d, Close::Escape);
    }
    QCOMPARE(ports, QList<int>{2000});
    QCOMPARE(values.readValue(storedvalues::LocalIPPort).toInt(), 2000);
    QCOMPARE(values.readValue(QStringLiteral("chkAlertEgress")), QVariant(true));
    QVERIFY(m_boxes.isEmpty());
}

// Each row names an edit of the service table (insert and post, insert left pending, edit,
// delete), how the dialog is closed, the computers expected afterwards and whether the table
// starts with a duplicate row.
void TestDlgSettings::serviceList_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<Close>("how");
    QTest::addColumn<QStringList>("after"); // computers in the table afterwards
    QTest::addColumn<bool>("twin");         // the table starts with PORVIK-1 twice
    const QStringList original{QStringLiteral("PORVIK-1")};
    const QStringList added{QStringLiteral("PORVIK-1"), QStringLiteral("PORVIK-2")};
    // An accepted dialog commits even a pending insert; Cancel, Escape and the close button roll
    // back even a posted one.
    QTest::newRow("insert, post, Odustani") << "insert" << Close::Cancel << original << false;
    QTest::newRow("insert, post, close button")
        << "insert" << Close::CloseButton << original << false;
    QTest::newRow("insert, post, Prihvati") << "insert" << Close::Accept << added << false;
    QTest::newRow("insert unposted, Prihvati") << "pending" << Close::Accept << added << false;
    QTest::newRow("insert unposted, Escape") << "pending" << Close::Escape << original << false;
    QTest::newRow("edit, Prihvati") << "edit" << Close::Accept << QStringList{"PORVIK-9"} << false;
    QTest::newRow("edit, close button") << "edit" << Close::CloseButton << original << false;
    QTest::newRow("delete, Odustani") << "delete" << Close::Cancel << original << false;
    QTest::newRow("delete, Prihvati") << "delete" << Close::Accept << QStringList() << false;
    // Rows have no key: of two equal rows only the one edited or deleted changes.
    QTest::newRow("twin edited") << "edit" << Close::Accept << QStringList{"PORVIK-1", "PORVIK-9"}
                                 << true;
    QTest::newRow("twin deleted") << "delete" << Close::Accept << QStringList{"PORVIK-1"} << true;
}

// The dialog opens a transaction when shown; edits to tblPorvik happen inside it, and on closing
// the table is closed and the transaction ended, so the result is checked from the same and from a
// second connection.
void TestDlgSettings::serviceList()
{
    QFETCH(QString, edit);
    QFETCH(Close, how);
    QFETCH(QStringList, after);
    QFETCH(bool, twin);
    // A copy of the fixture: this test changes it.
    const QString file = m_dir.filePath(QStringLiteral("services.db"));
    // Each data row starts again from a fresh copy of the fixture.
    QFile::remove(file);
    QVERIFY(QFile::copy(m_fixture, file));
    // Owner read and write are set so SQLite can write the copy whatever permissions it inherited.
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // Ordered by Computer, so comparisons do not depend on the order in which rows were added.
    auto computers = [](TADOConnectionMSSQL &conn) {
        QStringList out;
        QSqlQuery q(conn.database());
        q.exec(QStringLiteral("SELECT Computer, IPPort, ComPort FROM tblPorvik ORDER BY Computer"));
        while (q.next())
            out << q.value(0).toString();
        return out;
    };

    TdmMain dm;
    TdmTarnwick dt(&dm);
    dm.OpenConnection(QStringLiteral("Provider=SQLite;Data Source=") + file);
    // The duplicate is inserted before the dialog opens, so the table opens with two equal rows.
    if (twin) {
        QSqlQuery q(dm.connMain->database());
        QVERIFY(q.exec(QStringLiteral(
            "INSERT INTO tblPorvik (Computer, IPPort, ComPort) VALUES ('PORVIK-1', 15027, 1)")));
    }
    Styles styles;
    FormStorage values(m_store.get(), QStringLiteral("fTarnwick\\"), nullptr);
    storedvalues::declare(values);
    {
        TDlgSettingsTW d(context(dm, dt, values, styles), nullptr);
        d.show();
        QCOMPARE(d.openTransactionCount(), 1);
        TableDataset *table = dt.tblPorvik;
        QVERIFY(table->isOpen());
        QCOMPARE(table->recordCount(), twin ? 2 : 1);
        auto click = [&](const char *name) {
            d.findChild<QToolButton *>(QString::fromLatin1(name))->click();
        };
        if (edit == QLatin1String("edit")) {
            // Through the model, as the grid's cell editor writes it; "Prihvati" posts it.
            QAbstractItemModel *model = table;
            // Written as the grid's cell editor would write it; the table stays in Edit until the
            // dialog posts it.
            QVERIFY(model->setData(model->index(0, 0), QStringLiteral("PORVIK-9")));
            QCOMPARE(table->state(), TableDataset::State::Edit);
        } else if (edit == QLatin1String("delete")) {
            click("btnPorvikDelete"); // no confirmation asked
            QCOMPARE(table->recordCount(), twin ? 1 : 0);
        } else {
            click("btnPorvikInsert");
            QCOMPARE(table->state(), TableDataset::State::Insert);
            // A new row is prefilled with port 15027 and serial port 1, and only the computer name
            // is set here.
            QCOMPARE(table->currentValue(QStringLiteral("IPPort")), QVariant(15027));
            QCOMPARE(table->currentValue(QStringLiteral("ComPort")), QVariant(1));
            table->setFieldValue(QStringLiteral("Computer"), QStringLiteral("PORVIK-2"));
            if (edit == QLatin1String("insert")) {
                click("btnPorvikPost");
                QCOMPARE(table->state(), TableDataset::State::Browse);
                // Written, inside the dialog's transaction.
                QCOMPARE(computers(*dm.connMain),
                         (QStringList{QStringLiteral("PORVIK-1"), QStringLiteral("PORVIK-2")}));
            }
        }
        closeDialog(d, how);
        // On every way of closing, the table is closed and no transaction is left open.
        QVERIFY(!table->isOpen());
        QCOMPARE(dm.connMain->TransactionCount(), 0);
    }
    QCOMPARE(computers(*dm.connMain), after);
    // What another connection sees: the committed state.
    TADOConnectionMSSQL other;
    other.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + file);
    other.open();
    QCOMPARE(computers(other), after);
    QVERIFY(m_boxes.isEmpty());
}

// With a connection never opened, the dialog must report the failed begin once, still open, and
// take over its other settings on accept.
void TestDlgSettings::beginFailure()
{
    TdmMain dm; // never opened: the transaction cannot begin
    TdmTarnwick dt(&dm);
    Styles styles;
    FormStorage values(m_store.get(), QStringLiteral("fTarnwick\\"), nullptr);
    storedvalues::declare(values);
    {
        TDlgSettingsTW d(context(dm, dt, values, styles), nullptr);
        // The box comes from the constructor, before the dialog is shown.
        QCOMPARE(m_boxes.size(), 1); // the standard error box, with the error's message
        QVERIFY(m_boxes.first().startsWith(QStringLiteral("Tarnwick|")));
        QVERIFY(m_boxes.first().endsWith(QStringLiteral("|16")));
        d.show();
        QVERIFY(d.isVisible());
        QVERIFY(!dt.tblPorvik->isOpen());
        FileDialogs::answerNextColour(QColor(Qt::magenta));
        QTest::mouseClick(swatch(d, "pnlColorSensor"), Qt::LeftButton);
        d.findChild<QLineEdit *>(QStringLiteral("dirImages"))->setText(QStringLiteral("/srv/foto"));
        closeDialog(d, Close::Accept);
    }
    // The other settings are taken over all the same; no transaction of ours is ended, so no
    // commit or rollback fails on top of the first error.
    QCOMPARE(styles.colour(QStringLiteral("stSensor")), QColor(Qt::magenta));
    QCOMPARE(values.readValue(storedvalues::DirImages).toString(), QStringLiteral("/srv/foto"));
    QCOMPARE(m_boxes.size(), 1);
}

// The database goes away under an open dialog; accepting must still close it, show one error box
// and write the form's values.
void TestDlgSettings::failingCommitIsShown()
{
    TdmMain dm;
    TdmTarnwick dt(&dm);
    dm.OpenConnection(QStringLiteral("Provider=SQLite;Data Source=") + m_fixture);
    Styles styles;
    FormStorage values(m_store.get(), QStringLiteral("fTarnwick\\"), nullptr);
    storedvalues::declare(values);
    {
        TDlgSettingsTW d(context(dm, dt, values, styles), nullptr);
        d.show();
        QVERIFY(d.transactionBegun());
        dm.connMain->close(); // the database goes away while the dialog is open
        d.findChild<QSpinBox *>(QStringLiteral("edtMaxListItems"))->setValue(500);
        closeDialog(d, Close::Accept);
        QVERIFY(!d.isVisible());
    }
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY(m_boxes.first().endsWith(QStringLiteral("|16")));
    QCOMPARE(values.readValue(storedvalues::MaxListItems).toInt(), 500);
}

// Whatever placement is stored from an older, smaller dialog, it must open at least 760 by 480
// with the alarm row's note switch visible.
void TestDlgSettings::oldSmallPlacementGrows()
{
    // The dialog's placement as the smaller dialog of old stored it.
    const QString key = QStringLiteral("DlgSettingsTW");
    const int ppi = int(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInch()));
    m_store->setValue(key, QStringLiteral("NormPos"),
                      RegValue::string(QStringLiteral("100,100,661,484")));
    m_store->setValue(key, QStringLiteral("PixelsPerInch"), RegValue::number(quint32(ppi)));
    m_store->setValue(key, QStringLiteral("ShowCmd"), RegValue::number(1));
    auto w = openWindow();
    QVERIFY(runDialog(*w, [&](TDlgSettingsTW &d) {
        QVERIFY2(d.width() >= 760 && d.height() >= 480,
                 qPrintable(QStringLiteral("%1x%2").arg(d.width()).arg(d.height())));
        FIND_CHILD(note, &d, QCheckBox, QStringLiteral("chkNoteRequiredAlarm"));
        QVERIFY(note->isVisible());
        closeDialog(d, Close::Cancel);
    }));
}

// Each row gives a stored value, the editor's text when the dialog opens, whether a notice names
// the value, what the operator types and what is stored after accepting and restarting. E.g. "port
// 80" shows 1024 with a notice, and typing 2000 stores 2000; "port as text" falls back to 1972.
void TestDlgSettings::storedValuesRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<RegValue>("stored");  // in the settings file at the start; no text: absent
    QTest::addColumn<QString>("shown");    // what the editor shows when the dialog opens
    QTest::addColumn<bool>("notice");      // a notice names the value
    QTest::addColumn<QString>("typed");    // what the operator enters
    QTest::addColumn<QVariant>("written"); // the stored value after "Prihvati" and a restart
    // A default-constructed RegValue marks "not in the store", and storedValuesRoundTrip then
    // writes nothing.
    const RegValue absent;
    auto num = [](quint32 n) { return RegValue::number(n); };
    auto text = [](const char *t) { return RegValue::string(QString::fromUtf8(t)); };
    // Names and editors are Latin-1; shown and typed texts are UTF-8 and take the forms that
    // editorText reads and enter types.
    auto row = [](const char *name, const char *value, const char *editor, const RegValue &stored,
                  const char *shown, bool notice, const char *typed, const QVariant &written) {
        QTest::newRow(name) << QString::fromLatin1(value) << QString::fromLatin1(editor) << stored
                            << QString::fromUtf8(shown) << notice << QString::fromUtf8(typed)
                            << written;
    };
    row("port", "LocalIPPort", "edtLocalIPPort", num(5000), "5000", false, "6000", 6000);
    row("port 80", "LocalIPPort", "edtLocalIPPort", num(80), "1024", true, "2000", 2000);
    row("port 70000", "LocalIPPort", "edtLocalIPPort", num(70000), "65535", true, "4000", 4000);
    row("port as text", "LocalIPPort", "edtLocalIPPort", text("abc"), "1972", true, "3000", 3000);
    row("list size", "MaxListItems", "edtMaxListItems", num(700), "700", false, "50", 50);
    row("list size 0", "MaxListItems", "edtMaxListItems", num(0), "1", true, "50", 50);
    row("list size as text", "MaxListItems", "edtMaxListItems", text("4."), "300", true, "9", 9);
    row("connections", "IntakeMaxConnections", "edtIntakeMaxConnections", num(2048), "2048", false,
        "100", 100);
    row("per address 0", "IntakeMaxPerAddress", "edtIntakeMaxPerAddress", num(0), "1", true, "8",
        8);
    row("read limit as text", "IntakeReadLimit", "edtIntakeReadLimit", text("30s"), "30", true,
        "12", 12);
    row("lookup limit absent", "LookupTimeLimit", "edtLookupTimeLimit", absent, "5", false, "10",
        10);
    row("retention too long", "AlarmRetentionDays", "edtAlarmRetentionDays", num(100000), "3650",
        true, "30", 30);
    // An empty entry clears the address and is stored as an empty string.
    row("listen address", "ListenAddress", "edtListenAddress", text("127.0.0.1"), "127.0.0.1",
        false, "", QString());
    row("priority", "cmbPrioritySensor", "cmbPrioritySensor", num(1), "1", false, "2", 2);
    row("priority 9", "cmbPrioritySensor", "cmbPrioritySensor", num(9), "3", true, "1", 1);
    row("priority as text", "cmbPriorityEgress", "cmbPriorityEgress", text("visok"), "3", true, "1",
        1);
    row("priority default of Alarm", "cmbPriorityAlarm", "cmbPriorityAlarm", absent, "1", false,
        "2", 2);
    row("priority of the services' alarms", "cmbPrioritySupervision", "cmbPrioritySupervision",
        absent, "1", false, "2", 2);
    row("instruction for a silent service", "edtInstructionSupervision",
        "edtInstructionSupervision", absent, "", false, "Pozovite servis",
        QStringLiteral("Pozovite servis"));
    row("sound until acknowledged", "cmbSoundRepeatAlarm", "cmbSoundRepeatAlarm", num(1), "1",
        false, "0", 0);
    // Switches are typed as "0" or "1" and stored as booleans.
    row("note required", "chkNoteRequiredDOTL", "chkNoteRequiredDOTL", text("TRUE"), "1", false,
        "0", false);
    row("note required garbled", "chkNoteRequiredDOTL", "chkNoteRequiredDOTL", text("možda"), "0",
        true, "1", true);
    row("instruction", "edtInstructionAlarm", "edtInstructionAlarm", text("Pozovite dežurnog"),
        "Pozovite dežurnog", false, "Proverite kameru", QStringLiteral("Proverite kameru"));
    row("sound file", "edtSoundFileSensor", "edtSoundFileSensor", text("/zvuk/a.wav"),
        "/zvuk/a.wav", false, "/zvuk/b.wav", QStringLiteral("/zvuk/b.wav"));
    row("alert switch", "chkAlertSensor", "chkAlertSensor", text("FALSE"), "0", false, "1", true);
    row("allowed senders", "AllowedSenders", "edtAllowedSenders", text("10.0.0.0/8;192.168.1.20"),
        "10.0.0.0/8;192.168.1.20", false, "127.0.0.1", QStringLiteral("127.0.0.1"));
    row("silence limits", "SilenceLimits", "tblSilenceLimits", text("192.168.1.7=5"),
        "192.168.1.7=5", false, "127.0.0.2=10;127.0.0.3=0",
        QStringLiteral("127.0.0.2=10;127.0.0.3=0"));
    // Nothing stored reads as the empty list, i.e. all doors followed.
    row("followed doors", "FollowedDoors", "lstFollowedDoors", absent, "", false, "V1;V3",
        QStringLiteral("V1;V3"));
    row("followed doors back to all", "FollowedDoors", "lstFollowedDoors", text("V2"), "V2", false,
        "", QString());
    row("photo folder", "DirImages", "dirImages", text("/srv/foto"), "/srv/foto", false,
        "/srv/slike", QStringLiteral("/srv/slike"));
}

// Seeds the store, checks what the editor shows, types the new value, accepts, and checks the
// stored value both in this window and after a restart.
void TestDlgSettings::storedValuesRoundTrip()
{
    QFETCH(QString, value);
    QFETCH(QString, editor);
    QFETCH(RegValue, stored);
    QFETCH(QString, shown);
    QFETCH(bool, notice);
    QFETCH(QString, typed);
    QFETCH(QVariant, written);
    // Only RegValue's equality is used, so the absent marker is recognised by comparing with a
    // default one.
    if (!(stored == RegValue()))
        m_store->setValue(QStringLiteral("fTarnwick"), value, stored);
    {
        auto w = openWindow();
        QStringList notices;
        QVERIFY(runDialog(*w, [&](TDlgSettingsTW &d) {
            QCOMPARE(editorText(d, editor), shown);
            // The dialog's notices are read before typing, then joined with the boxes of the
            // start.
            notices = d.storedValueNotices();
            enter(d, editor, typed);
            // The typed value must be accepted; a reason would be printed if it were refused.
            QVERIFY2(d.invalidReason().isEmpty(), qPrintable(d.invalidReason()));
            closeDialog(d, Close::Accept);
        }));
        // A notice of the start (the settings read) or of the dialog names the value.
        notices << m_boxes;
        // The value's name is searched anywhere in the notices and boxes; e.g. "port 80" expects
        // LocalIPPort to appear, "port" expects it not to.
        const bool named = notices.join(u'\n').contains(value);
        QVERIFY2(named == notice, qPrintable(notices.join(u'\n')));
        QCOMPARE(w->storForm()->readValue(value), written);
        w->close();
    }
    restart();
    // Only boxes of the second start are counted, and there must be none: the written value must
    // read back cleanly.
    m_boxes.clear();
    auto again = openWindow();
    QCOMPARE(again->storForm()->readValue(value), written);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(u'\n')));
}

// The range is the hint the dialog shows, with an en dash between its bounds; it is empty for
// editors that have no range hint.
void TestDlgSettings::outOfRangeRefused_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("range");
    QTest::newRow("port 80") << "edtLocalIPPort"
                             << "80"
                             << "1024–65535";
    QTest::newRow("port 0") << "edtLocalIPPort"
                            << "0"
                            << "1024–65535";
    QTest::newRow("list size 0") << "edtMaxListItems"
                                 << "0"
                                 << "1–65535";
    QTest::newRow("lookup limit 0") << "edtLookupTimeLimit"
                                    << "0"
                                    << "1–600";
    QTest::newRow("listen address") << "edtListenAddress"
                                    << "999.1.1.1"
                                    << "";
    QTest::newRow("allowed sender") << "edtAllowedSenders"
                                    << "nije.adresa"
                                    << "";
}

// A refused value must disable btnOK, explain itself with the typed text and the range's lower
// bound, survive losing focus and a Return, and re-enable btnOK when the earlier value is entered
// again.
void TestDlgSettings::outOfRangeRefused()
{
    QFETCH(QString, editor);
    QFETCH(QString, typed);
    QFETCH(QString, range);
    auto w = openWindow();
    QVERIFY(runDialog(*w, [&](TDlgSettingsTW &d) {
        FIND_CHILD(ok, &d, QPushButton, QStringLiteral("btnOK"));
        FIND_CHILD(reason, &d, QLabel, QStringLiteral("lblInvalid"));
        QVERIFY(ok->isEnabled());
        if (!range.isEmpty()) {
            // The range is in view before anything is typed.
            FIND_CHILD(hint, &d, QLabel, QStringLiteral("lbl%1Range").arg(editor.mid(3)));
            QVERIFY2(hint->text().contains(range), qPrintable(hint->text()));
        }
        const QString before = editorText(d, editor);
        enter(d, editor, typed);
        // Refused, and said why, with the value kept as typed (not silently replaced), also
        // after the editor lost the focus and after Enter.
        QVERIFY(!ok->isEnabled());
        QVERIFY(reason->text().contains(typed));
        if (!range.isEmpty())
            QVERIFY2(reason->text().contains(range.section(u'–', 0, 0)),
                     qPrintable(reason->text()));
        // Focus moves to another editor so the refused one loses it; the Return that follows must
        // not close the dialog.
        d.findChild<QWidget *>(QStringLiteral("dirImages"))->setFocus();
        QTest::keyClick(&d, Qt::Key_Return);
        QVERIFY(d.isVisible());
        QCOMPARE(editorText(d, editor), typed);
        // Entering the earlier value again must clear the reason and enable btnOK, so the accept
        // that follows succeeds.
        enter(d, editor, before);
        QVERIFY(ok->isEnabled());
        QVERIFY(reason->text().isEmpty());
        closeDialog(d, Close::Accept);
    }));
    QVERIFY(m_boxes.isEmpty());
}

// QTEST_MAIN supplies main, creating the application object and running every private slot; the
// moc include is needed because the Q_OBJECT class is defined in this file.
QTEST_MAIN(TestDlgSettings)
#include "tst_DlgSettings.moc"
