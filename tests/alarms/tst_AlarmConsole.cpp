// The console in a main window, offscreen: the list's order and look, F9, Enter and Delete, the
// acknowledgement dialog, the status bar and title, the operator, and the sound rules.
#include "AlarmTestSupport.h"

#include "alarms/AckDialog.h"
#include "alarms/AlarmConsoleSetup.h"
#include "alarms/AlarmQueue.h"
#include "alarms/AlarmSound.h"
#include "alarms/AlarmSoundGate.h"
#include "alarms/AlarmTableModel.h"
#include "monitor/Styles.h"
#include "monitor/uAlertForm.h"
#include "platform/core/Clock.h"
#include "tests/fixtures/Checked.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// Answers the next modal dialog once it is up (exec() blocks the test meanwhile).
void answerNextDialog(std::function<void(QWidget *)> answer)
{
    // The timer has no parent so it outlives this call. It polls every 10 ms because the caller is
    // about to block in a modal exec(), and only the event loop that exec() runs can fire it while
    // the dialog is up.
    auto *timer = new QTimer;
    timer->setInterval(10);
    // The lambda captures the timer and the answer by value because it runs after answerNextDialog
    // has returned. It stops the timer and schedules its deletion before answering, so a later
    // tick cannot answer the same dialog a second time, even if answer() spins the event loop.
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    // The timer starts before the caller triggers the dialog, so its first useful tick comes from
    // inside the dialog's own event loop.
    timer->start();
}

} // namespace

// Qt Test runs each private slot as one test, with init() before it and cleanup() after it. Every
// test therefore gets a fresh temporary directory, settings file, main window, console and pinned
// clock.
class TestAlarmConsole : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void modelPassesTheTester();
    void openAlarmsFirstByPriorityThenNewest();
    // Each _data slot feeds named rows to the test slot of the same name, which reads them with
    // QFETCH and runs once per row.
    void listFollowsChangesRowByRow_data();
    void listFollowsChangesRowByRow();
    void f9FocusesTheListEnterAcknowledgesDeleteClears();
    void acknowledgementNote_data();
    void acknowledgementNote();
    void operatorOnDutyIsRecorded();
    void soundOnceOrUntilAcknowledged();
    void silenceLetsANewPriorityOneThrough();
    void floodShowsItsRateAndThinsTheSound();
    void maskedTerminalNeitherShowsNorSounds();
    void anotherWorkstationsAlarmDoesNotSoundHere();
    void gateDecidesTheRegistrationsOwnSound();
    void alertWindowLeavesTheKeyboardAlone();
    void alertTextFallsBackToTheDoor_data();
    void alertTextFallsBackToTheDoor();
    void alertLineAndItsAcknowledgement();

private:
    // Shorthand for makeAlarm plus raiseAlarm on the console's queue. second is added to the fixed
    // event time, and card becomes the alarm's medium.
    void raise(const QString &cls, int code, int term, int second, const QString &card = {});
    // Returns the keys of the queue's entries of one class, in the queue's own order, or an empty
    // list when there are none.
    QList<qint64> keysOf(const QString &cls) const;

    // Holds the settings file, the shared SQLite database and the local journal files. The next
    // init() replaces it with a new directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestSettings> m_settings;
    std::unique_ptr<Styles> m_styles;
    std::unique_ptr<RecordingPlayer> m_player;
    std::unique_ptr<QMainWindow> m_window;
    QLineEdit *m_edit = nullptr;
    AlarmConsole *m_console = nullptr;
    // The pinned time each test starts from. Tests move the clock relative to it instead of
    // waiting in real time.
    QDateTime m_now;
};

// Builds the console the way a main window would, but offscreen and against a database file in the
// temporary directory.
void TestAlarmConsole::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Pinning the clock makes raise times, flood windows, mute periods and mask ends reproducible.
    m_now = QDateTime(QDate(2026, 12, 13), QTime(8, 0, 0));
    Clock::setFixed(m_now);
    m_settings = std::make_unique<TestSettings>(m_dir->path());
    m_styles = std::make_unique<Styles>();
    m_player = std::make_unique<RecordingPlayer>();
    m_window = std::make_unique<QMainWindow>();
    m_window->setWindowTitle(QStringLiteral("Tarnwick"));
    // A focusable central line edit lets tests prove that F9 takes the focus and that alert
    // windows leave it where it was.
    m_edit = new QLineEdit(m_window.get());
    m_edit->setObjectName(QStringLiteral("edtMain"));
    m_window->setCentralWidget(m_edit);
    QMenu *file = m_window->menuBar()->addMenu(QStringLiteral("&Fajl"));
    QMenu *view = m_window->menuBar()->addMenu(QStringLiteral("&Prikaz"));

    AlarmConsoleContext context;
    context.window = m_window.get();
    context.storForm = m_settings->storage.get();
    context.styles = m_styles.get();
    context.player = m_player.get();
    context.fileMenu = file;
    context.viewMenu = view;
    context.localJournalFile = m_dir->filePath(QStringLiteral("local.db"));
    // The first field is left empty, so acknowledgements are recorded under the second field,
    // "operator", until setOperatorName is called (see operatorOnDutyIsRecorded).
    context.identity = {QString(), QStringLiteral("operator"), QStringLiteral("WS-A")};
    m_console = new AlarmConsole(context);
    // sqliteConnection creates the empty file first, because the connection refuses files that do
    // not exist.
    m_console->queue()->openDatabase(
        sqliteConnection(m_dir->filePath(QStringLiteral("db.sqlite"))));
    QVERIFY(!m_console->queue()->usesLocalJournal());
}

void TestAlarmConsole::cleanup()
{
    // Resetting the window tears down this test's widgets. The clock is given a null QDateTime so
    // this test's pinned time does not carry over.
    m_window.reset();
    Clock::setFixed(QDateTime());
}

void TestAlarmConsole::raise(const QString &cls, int code, int term, int second,
                             const QString &card)
{
    m_console->queue()->raiseAlarm(makeAlarm(cls, code, term, second, card));
}

QList<qint64> TestAlarmConsole::keysOf(const QString &cls) const
{
    QList<qint64> keys;
    for (const AlarmEntry &e : m_console->queue()->entries())
        if (e.alarm.eventClass == cls)
            keys << e.key();
    return keys;
}

// QAbstractItemModelTester checks every structural change and signal of the model as it happens
// and reports failures through QtTest.
void TestAlarmConsole::modelPassesTheTester()
{
    AlarmTableModel *model = m_console->panel()->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    raise(QStringLiteral("ForcedEntry"), 150, 1, 0);
    raise(QStringLiteral("Unknown"), -1, 2, 0, QStringLiteral("99"));
    raise(QStringLiteral("ForcedEntry"), 150, 1, 5); // a repeat
    QCOMPARE(model->rowCount(), 2);
    // An alarm is acknowledged before it is cleared. A cleared alarm leaves the open list (1 row)
    // and comes back only when handled alarms are shown.
    m_console->queue()->acknowledge(keysOf(QStringLiteral("ForcedEntry")), QString());
    m_console->queue()->clear(keysOf(QStringLiteral("ForcedEntry")));
    QCOMPARE(model->rowCount(), 1);
    model->setShowHandled(true);
    QCOMPARE(model->rowCount(), 2);
    // The handled one comes last, greyed and without its class colour.
    QCOMPARE(model->data(model->index(1, AlarmTableModel::ColClass)).toString(),
             QStringLiteral("Nasilan ulazak"));
    // The handled row is drawn in grey and returns no background, so its class colour is dropped.
    QCOMPARE(model->data(model->index(1, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
    QVERIFY(!model->data(model->index(1, 0), Qt::BackgroundRole).isValid());
    QCOMPARE(model->data(model->index(1, AlarmTableModel::ColOccurrences)).toInt(), 2);
}

void TestAlarmConsole::openAlarmsFirstByPriorityThenNewest()
{
    raise(QStringLiteral("DirCmd"), 170, 1, 0);
    Clock::setFixed(m_now.addSecs(1));
    raise(QStringLiteral("ForcedEntry"), 150, 2, 0);
    Clock::setFixed(m_now.addSecs(2));
    raise(QStringLiteral("Unknown"), -1, 3, 0, QStringLiteral("ABC"));
    Clock::setFixed(m_now.addSecs(3));
    raise(QStringLiteral("Alarm"), 174, 4, 0);
    AlarmTableModel *model = m_console->panel()->model();
    QStringList order;
    for (int row = 0; row < model->rowCount(); ++row)
        order << model->entryAt(row)->alarm.eventClass;
    QCOMPARE(order, (QStringList{"Alarm", "ForcedEntry", "Unknown", "DirCmd"}));
    // Door names follow terminals in makeAlarm, so the top row, on terminal 4, shows door 4. It is
    // bold and uses the stAlarm style colour as its background.
    const QModelIndex first = model->index(0, AlarmTableModel::ColDoor);
    QCOMPARE(first.data().toString(), QStringLiteral("Vrata 4"));
    QVERIFY(first.data(Qt::FontRole).value<QFont>().bold());
    QCOMPARE(first.data(Qt::BackgroundRole).value<QColor>(),
             m_styles->colour(QStringLiteral("stAlarm")));
    // The Unknown alarm's card, ABC, appears in the person column.
    QCOMPARE(model->index(2, AlarmTableModel::ColPerson).data().toString(), QStringLiteral("ABC"));
    QCOMPARE(model->index(2, AlarmTableModel::ColPriority).data().toInt(), 2);
}

namespace {

// Lists the keys row by row, as the model presents them, so a live model can be compared with one
// built afresh.
QList<qint64> listedKeys(const AlarmTableModel &model)
{
    QList<qint64> keys;
    for (int row = 0; row < model.rowCount(); ++row)
        keys << model.keyAt(row);
    return keys;
}

} // namespace

void TestAlarmConsole::listFollowsChangesRowByRow_data()
{
    QTest::addColumn<bool>("showHandled");
    QTest::newRow("open alarms") << false;
    QTest::newRow("with the handled ones") << true;
}

void TestAlarmConsole::listFollowsChangesRowByRow()
{
    QFETCH(bool, showHandled);
    AlarmQueue *queue = m_console->queue();
    AlarmTableModel *model = m_console->panel()->model();
    model->setShowHandled(showHandled);
    // A second queue on the same database file, with its own settings and local journal under
    // WS-B, acts as another workstation. This queue sees its changes only after poll().
    TestSettings otherSettings(m_dir->path());
    AlarmQueue other(*otherSettings.storage, {{}, QStringLiteral("x"), QStringLiteral("WS-B")},
                     m_dir->filePath(QStringLiteral("localB.db")));
    other.openDatabase(sqliteConnection(m_dir->filePath(QStringLiteral("db.sqlite"))));
    raise(QStringLiteral("DirCmd"), 170, 1, 0);
    Clock::setFixed(m_now.addSecs(1));
    raise(QStringLiteral("ForcedEntry"), 150, 2, 0);
    Clock::setFixed(m_now.addSecs(2));
    raise(QStringLiteral("Unknown"), -1, 3, 0, QStringLiteral("ABC"));
    // The key of the Unknown alarm. The loop checks that the selection stays on it through every
    // change.
    const qint64 selected = keysOf(QStringLiteral("Unknown")).value(0);
    QTableView *list = m_console->panel()->list();
    // The row is selected before the tester and the spies attach, so only the changes made by the
    // steps are observed.
    list->selectionModel()->select(model->index(model->rowOf(selected), 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The model must follow each change with inserts, removals, moves or data changes, never a
    // reset. A reset would also clear the view's selection.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy moves(model, &QAbstractItemModel::rowsMoved);
    const QList<std::function<void()>> steps = {
        // Another workstation's priority-1 alarm goes to the top.
        [&] {
            Clock::setFixed(m_now.addSecs(3));
            other.raiseAlarm(makeAlarm(QStringLiteral("Alarm"), 174, 4, 0));
            queue->poll();
        },
        // Acknowledged there: the row changes in place.
        [&] {
            // The other workstation acknowledges with the key this queue holds, so keys are common
            // to both queues through the database.
            other.acknowledge({keysOf(QStringLiteral("ForcedEntry")).value(0)}, QString());
            queue->poll();
        },
        // A repeat here adds to the occurrences.
        [&] { raise(QStringLiteral("Unknown"), -1, 3, 9, QStringLiteral("ABC")); },
        // Handled here: out of the open ones (below them, greyed, with the handled ones shown).
        [&] {
            queue->acknowledge(keysOf(QStringLiteral("DirCmd")), QString());
            queue->clear(keysOf(QStringLiteral("DirCmd")));
        },
        // A handled one newer than the first goes above it.
        [&] {
            // ForcedEntry is handled 5 s in, later than DirCmd, so with handled alarms shown it
            // sorts above DirCmd and its row moves.
            Clock::setFixed(m_now.addSecs(5));
            queue->acknowledge(keysOf(QStringLiteral("ForcedEntry")), QString());
            queue->clear(keysOf(QStringLiteral("ForcedEntry")));
        },
    };
    for (int i = 0; i < steps.size(); ++i) {
        steps[i]();
        // The order a list built afresh has.
        AlarmTableModel fresh(*queue, m_styles.get());
        fresh.setShowHandled(showHandled);
        QCOMPARE(listedKeys(*model), listedKeys(fresh));
        QCOMPARE(resets.size(), 0);
        const QModelIndexList rows = list->selectionModel()->selectedRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(model->keyAt(rows[0].row()), selected);
    }
    QCOMPARE(model->index(model->rowOf(selected), AlarmTableModel::ColOccurrences).data().toInt(),
             2);
    // Four alarms in all: DirCmd, ForcedEntry, Unknown and Alarm. DirCmd and ForcedEntry are
    // handled, leaving 2 open rows, or 4 when handled alarms are shown.
    QCOMPARE(model->rowCount(), showHandled ? 4 : 2);
    QCOMPARE(moves.isEmpty(), !showHandled);
}

void TestAlarmConsole::f9FocusesTheListEnterAcknowledgesDeleteClears()
{
    m_window->show();
    // The window must be active for key clicks and focus checks to reach it, even offscreen.
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_edit->setFocus();
    raise(QStringLiteral("ForcedEntry"), 150, 1, 0);
    raise(QStringLiteral("Alarm"), 174, 2, 0);
    raise(QStringLiteral("DOTL"), 154, 3, 0);
    FIND_CHILD(count, m_window.get(), QLabel, QStringLiteral("lblUnacknowledged"));
    QCOMPARE(count->text(), QStringLiteral("Nepotvrđeni alarmi: 3"));
    QVERIFY(count->styleSheet().contains(QStringLiteral("red")));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Tarnwick (3)"));

    // F9 is sent to the focused line edit, not to the list. The console must move the focus to the
    // list and select its first row.
    QTest::keyClick(m_edit, Qt::Key_F9);
    FIND_CHILD(list, m_window.get(), QTableView, QStringLiteral("gridAlarms"));
    QTRY_COMPARE(QApplication::focusWidget(), list);
    QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(list->selectionModel()->selectedRows().first().row(), 0);

    // Three acknowledgements with a note each, Enter by Enter.
    for (int i = 0; i < 3; ++i) {
        // The answer is set up before Enter, because Enter blocks inside the acknowledgement
        // dialog's exec() until it is answered.
        answerNextDialog([i](QWidget *dialog) {
            auto *note = dialog->findChild<QLineEdit *>(QStringLiteral("edtNote"));
            QVERIFY(note);
            QTest::keyClicks(note, QStringLiteral("napomena %1").arg(i));
            QTest::keyClick(note, Qt::Key_Return);
        });
        QTest::keyClick(list, Qt::Key_Return);
        // The counter falls 3, 2, 1, 0, which is 2 - i after each acknowledgement.
        QCOMPARE(count->text(), QStringLiteral("Nepotvrđeni alarmi: %1").arg(2 - i));
        // The next new alarm is selected for the next Enter.
        if (i < 2) {
            const QModelIndexList selected = list->selectionModel()->selectedRows();
            QCOMPARE(selected.size(), 1);
            QCOMPARE(m_console->panel()->model()->entryAt(selected[0].row())->alarm.state,
                     AlarmState::New);
        }
    }
    QVERIFY(!count->styleSheet().contains(QStringLiteral("red")));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Tarnwick"));
    for (const AlarmEntry &e : m_console->queue()->entries()) {
        QCOMPARE(e.alarm.state, AlarmState::Acknowledged);
        QCOMPARE(e.alarm.ackBy, QStringLiteral("operator"));
        QVERIFY(e.alarm.ackNote.startsWith(QStringLiteral("napomena ")));
    }

    // Delete clears the selected acknowledged alarms; they leave the open list.
    list->selectAll();
    // Delete clears all three acknowledged alarms. The open list empties, and checking
    // chkShowHandled brings all three back.
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(list->model()->rowCount(), 0);
    FIND_CHILD(handled, m_window.get(), QCheckBox, QStringLiteral("chkShowHandled"));
    handled->setChecked(true);
    QCOMPARE(list->model()->rowCount(), 3);
}

void TestAlarmConsole::acknowledgementNote_data()
{
    // The rows cover a required note given, refused when empty or only blanks, and an optional
    // note left empty.
    QTest::addColumn<bool>("required");
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("acknowledged");
    QTest::newRow("required, given") << true << QStringLiteral("kamera ok") << true;
    QTest::newRow("required, empty: refused") << true << QString() << false;
    QTest::newRow("required, blanks only: refused") << true << QStringLiteral("   ") << false;
    QTest::newRow("optional, empty") << false << QString() << true;
}

void TestAlarmConsole::acknowledgementNote()
{
    QFETCH(bool, required);
    QFETCH(QString, note);
    QFETCH(bool, acknowledged);
    // The note rule and the instruction are stored per class before the alarm is raised, so the
    // dialog reads them for ForcedEntry.
    m_settings->storage->writeValue(alarmsettings::noteRequiredValue(QStringLiteral("ForcedEntry")),
                                    required);
    m_settings->storage->writeValue(alarmsettings::instructionValue(QStringLiteral("ForcedEntry")),
                                    QStringLiteral("Pozovite dežurnog i proverite kameru"));
    raise(QStringLiteral("ForcedEntry"), 150, 1, 0);
    m_window->show();
    // showAndFocus gives the list the focus and a selected row for Enter to act on.
    m_console->panel()->showAndFocus();

    bool refusedShown = false;
    QString instruction;
    answerNextDialog([&](QWidget *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("edtNote"));
        auto *label = dialog->findChild<QLabel *>(QStringLiteral("lblInstruction"));
        auto *refused = dialog->findChild<QLabel *>(QStringLiteral("lblNoteRequired"));
        QVERIFY(edit && label && refused);
        instruction = label->text();
        QTest::keyClicks(edit, note);
        QTest::keyClick(edit, Qt::Key_Return);
        // This is read right after Return. A refused note makes lblNoteRequired visible and keeps
        // the dialog open.
        refusedShown = refused->isVisible();
        // A refused dialog stays open: Escape cancels it.
        if (dialog->isVisible())
            QTest::keyClick(edit, Qt::Key_Escape);
    });
    // Key_Enter is used here and Key_Return in the F9 test, so both keys are shown to acknowledge.
    QTest::keyClick(m_console->panel()->list(), Qt::Key_Enter);
    QCOMPARE(instruction, QStringLiteral("Pozovite dežurnog i proverite kameru"));
    QCOMPARE(refusedShown, !acknowledged);
    // The queue holds only the one ForcedEntry, so the first entry is it.
    const Alarm a = m_console->queue()->entries().cbegin()->alarm;
    QCOMPARE(a.state, acknowledged ? AlarmState::Acknowledged : AlarmState::New);
    if (acknowledged)
        QCOMPARE(a.ackNote, note.trimmed());
}

void TestAlarmConsole::operatorOnDutyIsRecorded()
{
    // Setting the operator on duty updates the label, stores the name under OperatorOnDuty and
    // journals a sign-on audit.
    m_console->setOperatorName(QStringLiteral("Marko Marković"));
    FIND_CHILD(label, m_window.get(), QLabel, QStringLiteral("lblOperator"));
    QVERIFY(label->text().contains(QStringLiteral("Marko Marković")));
    QCOMPARE(m_settings->storage->readValue(alarmsettings::OperatorOnDuty).toString(),
             QStringLiteral("Marko Marković"));
    raise(QStringLiteral("DOTL"), 154, 1, 0);
    m_console->queue()->acknowledge(keysOf(QStringLiteral("DOTL")), QStringLiteral("ok"));
    // With an operator on duty, ackBy records that name instead of the identity's "operator".
    QCOMPARE(m_console->queue()->entries().cbegin()->alarm.ackBy, QStringLiteral("Marko Marković"));
    const QList<AuditEntry> audits = m_console->queue()->databaseJournal().audits();
    // Two audits in order: the sign-on from setOperatorName, then the acknowledgement. Each
    // carries the operator, the OS user and the workstation from the identity.
    QCOMPARE(audits.size(), 2);
    QCOMPARE(audits[0].action, QStringLiteral("signon"));
    QCOMPARE(audits[1].action, QStringLiteral("acknowledge"));
    QCOMPARE(audits[1].operatorName, QStringLiteral("Marko Marković"));
    QCOMPARE(audits[1].osUser, QStringLiteral("operator"));
    QCOMPARE(audits[1].workstation, QStringLiteral("WS-A"));
}

void TestAlarmConsole::soundOnceOrUntilAcknowledged()
{
    m_settings->storage->writeValue(alarmsettings::soundRepeatValue(QStringLiteral("ForcedEntry")),
                                    int(alarmsettings::SoundRepeat::UntilAcknowledged));
    raise(QStringLiteral("ForcedEntry"), 150, 1, 0);
    raise(QStringLiteral("DOTL"), 154, 2, 0);
    // Each raise plays its class's file once, from the edtSoundFile values TestSettings stored.
    QCOMPARE(m_player->played, (QStringList{"/sounds/ForcedEntry.wav", "/sounds/DOTL.wav"}));
    m_player->played.clear();
    // repeatRound replays only open alarms whose class repeats until acknowledged. ForcedEntry
    // does; DOTL, left at its default, does not.
    m_console->sound()->repeatRound();
    QCOMPARE(m_player->played, QStringList{"/sounds/ForcedEntry.wav"});
    m_console->queue()->acknowledge(keysOf(QStringLiteral("ForcedEntry")), QString());
    m_player->played.clear();
    m_console->sound()->repeatRound();
    // Once ForcedEntry is acknowledged, nothing is left to repeat.
    QVERIFY(m_player->played.isEmpty());
}

void TestAlarmConsole::silenceLetsANewPriorityOneThrough()
{
    m_settings->storage->writeValue(alarmsettings::soundRepeatValue(QStringLiteral("DOTL")),
                                    int(alarmsettings::SoundRepeat::UntilAcknowledged));
    FIND_CHILD(mute, m_window.get(), QPushButton, QStringLiteral("btnMute"));
    mute->click();
    QVERIFY(m_console->sound()->isMuted());
    raise(QStringLiteral("DOTL"), 154, 1, 0);        // priority 2: silent
    raise(QStringLiteral("ForcedEntry"), 150, 2, 0); // priority 1: sounds through
    m_console->sound()->repeatRound();               // repeats stay silent
    QCOMPARE(m_player->played, QStringList{"/sounds/ForcedEntry.wav"});
    QCOMPARE(m_console->queue()->databaseJournal().audits().first().action, QStringLiteral("mute"));
    // Five minutes later the silence is over.
    Clock::setFixed(m_now.addSecs(5 * 60 + 1));
    m_player->played.clear();
    m_console->sound()->repeatRound();
    QCOMPARE(m_player->played, QStringList{"/sounds/DOTL.wav"});
}

void TestAlarmConsole::floodShowsItsRateAndThinsTheSound()
{
    FIND_CHILD(flood, m_window.get(), QLabel, QStringLiteral("lblFlood"));
    m_window->show();
    // Ten alarms at the same pinned time are not yet a flood, and each one sounds.
    for (int term = 1; term <= 10; ++term)
        raise(QStringLiteral("DOTL"), 154, term, 0);
    QVERIFY(!m_console->queue()->flooding());
    QCOMPARE(m_player->played.size(), 10);
    // The eleventh alarm within 10 minutes starts the flood and shows its count in the label.
    raise(QStringLiteral("DOTL"), 154, 11, 0);
    QVERIFY(m_console->queue()->flooding());
    QVERIFY(flood->isVisible());
    QCOMPARE(flood->text(), QStringLiteral("Poplava alarma: 11 u 10 minuta"));
    // During the flood at most one sound in 10 seconds.
    m_player->played.clear();
    // At +5 s the new alarm is not played.
    Clock::setFixed(m_now.addSecs(5));
    raise(QStringLiteral("DOTL"), 154, 12, 0);
    QVERIFY(m_player->played.isEmpty());
    // At +11 s one sound plays for two alarms, which shows the flood allows at most one sound per
    // 10 seconds.
    Clock::setFixed(m_now.addSecs(11));
    raise(QStringLiteral("DOTL"), 154, 13, 0);
    raise(QStringLiteral("DOTL"), 154, 14, 0);
    QCOMPARE(m_player->played.size(), 1);
    // Ten quiet minutes later it has ended (below 5 in the last 10 minutes).
    Clock::setFixed(m_now.addSecs(11 + 10 * 60 + 1));
    m_console->queue()->poll();
    QVERIFY(!m_console->queue()->flooding());
    QVERIFY(!flood->isVisible());
}

void TestAlarmConsole::maskedTerminalNeitherShowsNorSounds()
{
    m_console->queue()->maskTerminal(7, 30);
    raise(QStringLiteral("ForcedEntry"), 150, 7, 0);
    raise(QStringLiteral("ForcedEntry"), 150, 8, 0);
    // Only the unmasked terminal 8 sounds, and only it counts as unacknowledged.
    QCOMPARE(m_player->played, QStringList{"/sounds/ForcedEntry.wav"});
    AlarmTableModel *model = m_console->panel()->model();
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(m_console->queue()->unacknowledgedCount(), 1);
    // Journaled all the same, marked masked.
    const QList<Alarm> rows =
        m_console->queue()->databaseJournal().load(QDateTime::fromSecsSinceEpoch(0));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(std::count_if(rows.begin(), rows.end(), [](const Alarm &a) { return a.masked; }), 1);
    // When the mask ends, it shows.
    Clock::setFixed(m_now.addSecs(31 * 60));
    // After 31 minutes the mask has run out, and poll() brings the terminal 7 alarm into the list
    // and the count.
    m_console->queue()->poll();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(m_console->queue()->unacknowledgedCount(), 2);
}

void TestAlarmConsole::anotherWorkstationsAlarmDoesNotSoundHere()
{
    TestSettings otherSettings(m_dir->path());
    AlarmQueue other(*otherSettings.storage, {{}, QStringLiteral("x"), QStringLiteral("WS-B")},
                     m_dir->filePath(QStringLiteral("localB.db")));
    other.openDatabase(sqliteConnection(m_dir->filePath(QStringLiteral("db.sqlite"))));
    // The class repeats until acknowledged, so silence from repeatRound shows the cause is the
    // other workstation and not the repeat setting.
    m_settings->storage->writeValue(alarmsettings::soundRepeatValue(QStringLiteral("Alarm")),
                                    int(alarmsettings::SoundRepeat::UntilAcknowledged));
    other.raiseAlarm(makeAlarm(QStringLiteral("Alarm"), 174, 1, 0));
    m_console->queue()->poll();
    AlarmTableModel *model = m_console->panel()->model();
    QCOMPARE(model->rowCount(), 1);
    // The row shows the workstation that raised it.
    QCOMPARE(model->index(0, AlarmTableModel::ColWorkstation).data().toString(),
             QStringLiteral("WS-B"));
    m_console->sound()->repeatRound();
    QVERIFY(m_player->played.isEmpty());
}

void TestAlarmConsole::gateDecidesTheRegistrationsOwnSound()
{
    // The live registration raises its alarm, then plays its class's sound through the gate.
    AlarmSoundGate gate(*m_player);
    // The console's sound decides through the gate whether the registration's own next play call
    // sounds.
    m_console->sound()->setGate(&gate);
    m_console->queue()->maskTerminal(7, 30);
    raise(QStringLiteral("ForcedEntry"), 150, 7, 0);
    // The alarm is on masked terminal 7, so its sound is withheld.
    gate.play(QStringLiteral("masked.wav"));
    raise(QStringLiteral("ForcedEntry"), 150, 8, 0);
    gate.play(QStringLiteral("sounds.wav"));
    // A sound without an alarm (an alert switch that is off) passes as it always did.
    gate.play(QStringLiteral("no-alarm.wav"));
    // A registration another workstation journaled first sounds there.
    TestSettings otherSettings(m_dir->path());
    AlarmQueue other(*otherSettings.storage, {{}, QStringLiteral("x"), QStringLiteral("WS-B")},
                     m_dir->filePath(QStringLiteral("localB.db")));
    other.openDatabase(sqliteConnection(m_dir->filePath(QStringLiteral("db.sqlite"))));
    // The same alarm (class, terminal, second 3) is journaled first by WS-B. Raising it here is a
    // duplicate, so duplicate.wav is withheld.
    other.raiseAlarm(makeAlarm(QStringLiteral("Alarm"), 174, 9, 3));
    raise(QStringLiteral("Alarm"), 174, 9, 3);
    gate.play(QStringLiteral("duplicate.wav"));
    QCOMPARE(m_player->played, (QStringList{"sounds.wav", "no-alarm.wav"}));
    // A decision is for the play that follows in the same pass only.
    raise(QStringLiteral("DOTL"), 154, 7, 0);
    // The DOTL on masked terminal 7 arms the gate. QTRY_VERIFY spins the event loop until the gate
    // disarms itself, after which later.wav passes.
    QVERIFY(gate.isArmed());
    QTRY_VERIFY(!gate.isArmed());
    gate.play(QStringLiteral("later.wav"));
    QCOMPARE(m_player->played.last(), QStringLiteral("later.wav"));
    // The pointer is removed before the gate, a local, goes out of scope.
    m_console->sound()->setGate(nullptr);
}

void TestAlarmConsole::alertWindowLeavesTheKeyboardAlone()
{
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_edit->setFocus();
    QTest::keyClicks(m_edit, QStringLiteral("ab"));
    // The alert shares the settings store and is raised directly, not through the console.
    TfAlert alert(m_settings->store.get());
    alert.raiseAlarm(makeAlarm(QStringLiteral("ForcedEntry"), 150, 1, 0));
    QVERIFY(alert.isVisible());
    // The alert is visible, yet the main window stays active and the line edit keeps the focus.
    QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
    QCOMPARE(QApplication::focusWidget(), m_edit);
    QCOMPARE(m_window->focusWidget(), m_edit);
    // The operator goes on typing: nothing is lost to the alert.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("cd"));
    QCOMPARE(m_edit->text(), QStringLiteral("abcd"));
    // A second alert while the first is up changes nothing either.
    alert.raiseAlarm(makeAlarm(QStringLiteral("Alarm"), 174, 2, 0));
    QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("e"));
    QCOMPARE(m_edit->text(), QStringLiteral("abcde"));
}

void TestAlarmConsole::alertTextFallsBackToTheDoor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("door");
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<QString>("shown");
    QTest::newRow("the class text") << "Glavni ulaz"
                                    << "Vrata 1"
                                    << "K1"
                                    << "Glavni ulaz";
    QTest::newRow("no text: the door") << ""
                                       << "Vrata 1"
                                       << "K1"
                                       << "Vrata 1";
    QTest::newRow("no text, no door: the terminal") << ""
                                                    << ""
                                                    << "K1"
                                                    << "K1";
}

// The alert's client line shows the alarm text, else the door, else the terminal name.
void TestAlarmConsole::alertTextFallsBackToTheDoor()
{
    QFETCH(QString, text);
    QFETCH(QString, door);
    QFETCH(QString, terminal);
    QFETCH(QString, shown);
    Alarm a = makeAlarm(QStringLiteral("Alarm"), 174, 1, 0);
    a.title = QStringLiteral("Alarm otvoren");
    a.text = text;
    a.doorName = door;
    a.termName = terminal;
    TfAlert alert(m_settings->store.get());
    alert.raiseAlarm(a);
    QCOMPARE(alert.lblClient()->text(), shown);
    // The top line ends with " - " and the alarm's title.
    QVERIFY(alert.lblTop()->text().endsWith(QStringLiteral(" - Alarm otvoren")));
}

void TestAlarmConsole::alertLineAndItsAcknowledgement()
{
    TfAlert alert(m_settings->store.get());
    // Attaching ties the alert's detail line and acknowledge button to the console's queue.
    m_console->attachAlertWindow(&alert);
    raise(QStringLiteral("DOTL"), 154, 3, 0);
    Alarm a = makeAlarm(QStringLiteral("Unknown"), -1, 2, 5, QStringLiteral("0099AB"));
    // The same Alarm value goes to the queue and to the alert, so the alert's button can find the
    // queued entry that matches it.
    m_console->queue()->raiseAlarm(a);
    alert.raiseAlarm(a);
    // The detail line joins door, card and the queue's open count, here 2 (DOTL and Unknown).
    QCOMPARE(alert.lblDetail()->text(),
             QStringLiteral("Vrata: Vrata 2  |  Kartica: 0099AB  |  Otvorenih alarma: 2"));
    QVERIFY(alert.btnAcknowledge()->isVisible());
    answerNextDialog([](QWidget *dialog) {
        auto *note = dialog->findChild<QLineEdit *>(QStringLiteral("edtNote"));
        QVERIFY(note);
        QTest::keyClicks(note, QStringLiteral("osoba udaljena"));
        QTest::keyClick(note, Qt::Key_Return);
    });
    // The button acknowledges only the entry matching the alert's alarm, through the same note
    // dialog as the list.
    alert.btnAcknowledge()->click();
    const QList<qint64> unknown = keysOf(QStringLiteral("Unknown"));
    QCOMPARE(unknown.size(), 1);
    const Alarm handled = m_console->queue()->entry(unknown[0])->alarm;
    QCOMPARE(handled.state, AlarmState::Acknowledged);
    QCOMPARE(handled.ackNote, QStringLiteral("osoba udaljena"));
    // The other alarm is untouched; the count follows the queue.
    QCOMPARE(m_console->queue()->entry(keysOf(QStringLiteral("DOTL"))[0])->alarm.state,
             AlarmState::New);
    m_console->queue()->acknowledge(keysOf(QStringLiteral("DOTL")), QString());
    m_console->queue()->clear(keysOf(QStringLiteral("DOTL")));
    // After DOTL is cleared, the open count on the detail line drops to 1 without another alert.
    QVERIFY(alert.lblDetail()->text().endsWith(QStringLiteral("Otvorenih alarma: 1")));
    // With nothing new left like it, the button does nothing.
    alert.btnAcknowledge()->click();
    QCOMPARE(m_console->queue()->entry(unknown[0])->alarm.state, AlarmState::Acknowledged);
}

// QTEST_MAIN creates the application and runs every slot. The moc include is needed because the
// Q_OBJECT test class is declared in this .cpp file.
QTEST_MAIN(TestAlarmConsole)
#include "tst_AlarmConsole.moc"
