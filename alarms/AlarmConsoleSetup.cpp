/*
 * Builds and wires the alarm console of a main window. It creates the queue on the local journal
 * file, creates the sound only when a player is given, and docks the panel at the bottom. It then
 * adds the F9 and sign-on actions and three status-bar labels. The queue's count and journal-state
 * signals keep those labels and the window title current, and the main connection's openings and
 * closings open and close the queue's database. The stored operator is read once, at the window's
 * first showing, and each sign-on writes the name back to the window's stored values.
 */
#include "alarms/AlarmConsoleSetup.h"

#include "alarms/AlarmQueue.h"
#include "alarms/AlarmSettings.h"
#include "alarms/AlarmSound.h"
#include "db/ADOConnectionMSSQL.h"
#include "monitor/uAlertForm.h"
#include "platform/catalogue/Translation.h"
#include "settings/DockPlacement.h"
#include "settings/FormStorage.h"

#include <QAction>
#include <QEvent>
#include <QInputDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QStandardPaths>
#include <QStatusBar>

namespace tarnwick {

QString AlarmConsole::defaultLocalJournalFile()
{
    // The folder is the per-user application data location that Qt reports; this file is used
    // whenever the context gives none.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/alarm-journal.db");
}

AlarmConsole::AlarmConsole(AlarmConsoleContext context)
    : QObject(context.window), m_context(std::move(context))
{
    QMainWindow *window = m_context.window;
    const QString localFile = m_context.localJournalFile.isEmpty() ? defaultLocalJournalFile()
                                                                   : m_context.localJournalFile;
    m_queue = new AlarmQueue(*m_context.storForm, m_context.identity, localFile, this);
    // Without a player there is no sound: m_sound stays null, and the panel is handed null.
    if (m_context.player) {
        m_sound = new AlarmSound(*m_queue, *m_context.storForm, *m_context.player, this);
        m_sound->setGate(m_context.soundGate);
    }

    m_panel = new AlarmPanel(*m_queue, m_sound, *m_context.storForm, m_context.styles, window);
    m_panel->setExportList(m_context.exportList);
    window->addDockWidget(Qt::BottomDockWidgetArea, m_panel);
    declarePlacement();

    m_actAlarms = new QAction(Tr::tr("Alarmi"), window);
    m_actAlarms->setObjectName(QStringLiteral("actAlarms"));
    m_actAlarms->setShortcut(Qt::Key_F9);
    m_actAlarms->setShortcutContext(Qt::WindowShortcut);
    connect(m_actAlarms, &QAction::triggered, m_panel, &AlarmPanel::showAndFocus);
    // The action is also added to the window itself, so F9 works even when no view menu is given.
    window->addAction(m_actAlarms);
    if (m_context.viewMenu) {
        // value(0) is null for an empty menu, and inserting before null appends, so the action
        // ends up first, or alone.
        QAction *first = m_context.viewMenu->actions().value(0);
        m_context.viewMenu->insertAction(first, m_actAlarms);
    }

    m_actOperator = new QAction(Tr::tr("Prijava operatera..."), window);
    m_actOperator->setObjectName(QStringLiteral("actOperator"));
    connect(m_actOperator, &QAction::triggered, this, &AlarmConsole::signOn);
    if (m_context.fileMenu) {
        QAction *first = m_context.fileMenu->actions().value(0);
        m_context.fileMenu->insertAction(first, m_actOperator);
    }

    m_lblCount = new QLabel(window);
    m_lblCount->setObjectName(QStringLiteral("lblUnacknowledged"));
    m_lblOperator = new QLabel(window);
    m_lblOperator->setObjectName(QStringLiteral("lblOperator"));
    m_lblJournal = new QLabel(window);
    m_lblJournal->setObjectName(QStringLiteral("lblAlarmJournal"));
    m_lblJournal->setStyleSheet(QStringLiteral("color: #a05000"));
    window->statusBar()->addPermanentWidget(m_lblJournal);
    window->statusBar()->addPermanentWidget(m_lblOperator);
    window->statusBar()->addPermanentWidget(m_lblCount);

    // The title is taken once, so the count is always appended to the same base and never to a
    // title that already carries one.
    m_baseTitle =
        window->windowTitle().isEmpty() ? QStringLiteral("Tarnwick") : window->windowTitle();
    connect(m_queue, &AlarmQueue::unacknowledgedCountChanged, this, &AlarmConsole::updateCount);
    connect(m_queue, &AlarmQueue::journalStateChanged, this, &AlarmConsole::updateJournalNote);
    // The signals come only with changes, so the labels are filled once here from the current
    // state.
    updateCount(m_queue->unacknowledgedCount());
    updateJournalNote();
    updateOperator();

    if (TADOConnectionMSSQL *conn = m_context.connMain) {
        connect(conn, &TADOConnectionMSSQL::opened, this,
                [this, conn] { m_queue->openDatabase(conn->ConnectionString()); });
        connect(conn, &TADOConnectionMSSQL::closed, m_queue, &AlarmQueue::closeDatabase);
        // A connection that is already open sent its opened signal before this point, so the queue
        // opens its database now.
        if (conn->isOpen())
            m_queue->openDatabase(conn->ConnectionString());
    }
    // The stored operator is known once the window's settings are restored, at its first showing.
    window->installEventFilter(this);
}

AlarmConsole::~AlarmConsole() = default;

bool AlarmConsole::eventFilter(QObject *watched, QEvent *event)
{
    // Only the first Show does anything; m_operatorRead keeps later showings from reading the
    // stored operator again.
    if (watched == m_context.window && event->type() == QEvent::Show && !m_operatorRead) {
        m_operatorRead = true;
        QString stored = m_context.storForm->readValue(alarmsettings::OperatorOnDuty).toString();
        OperatorIdentity identity = m_queue->identity();
        if (!stored.isEmpty() && identity.operatorName != stored) {
            // Kept from the last run: no new sign-on to record.
            m_queue->setOperatorName(stored, false);
            updateOperator();
        }
    }
    // The event is passed on, never consumed.
    return QObject::eventFilter(watched, event);
}

void AlarmConsole::declarePlacement()
{
    FormStorage &s = *m_context.storForm;
    QMainWindow *window = m_context.window;
    AlarmPanel *panel = m_panel;
    declareDockPlacement(s, window, panel, QStringLiteral("pnlAlarms"));
    s.addStoredProperty(
        QStringLiteral("pnlAlarms_Geometry"), FormStorage::Kind::Text,
        [panel] {
            const QRect r = panel->geometry();
            return QVariant(
                QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
        },
        [panel](const QVariant &v) {
            // Restores the "x,y,width,height" text written above. For example, "10,20,40,300" is
            // ignored because 40 is under the 50 minimum, and so is any text without exactly four
            // parts.
            const QStringList parts = v.toString().split(u',');
            if (parts.size() != 4)
                return;
            const QRect r(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
            if (r.width() < 50 || r.height() < 50)
                return;
            // A docked panel takes only the size; its position belongs to the dock area.
            if (panel->isFloating())
                panel->setGeometry(r);
            else
                panel->resize(r.size());
        });
}

bool AlarmConsole::acknowledgeAlarmLike(const Alarm &alarm)
{
    const qint64 key = m_queue->newAlarmLike(alarm);
    // A key of 0 stands for no new alarm like this one; then no dialog opens and the caller gets
    // false.
    if (!key)
        return false;
    m_panel->acknowledge({key});
    return true;
}

void AlarmConsole::attachAlertWindow(TfAlert *alert)
{
    QPointer<TfAlert> window(alert);
    alert->setAcknowledge([this](const Alarm &alarm) { acknowledgeAlarmLike(alarm); });
    alert->setOpenAlarmCount(m_queue->openCount());
    // The alert is the connection's context, so the updates stop once the alert is destroyed.
    connect(m_queue, &AlarmQueue::changed, alert,
            [this, window] { window->setOpenAlarmCount(m_queue->openCount()); });
}

void AlarmConsole::signOn()
{
    bool ok = false;
    const QString name = QInputDialog::getText(
        m_context.window, Tr::tr("Prijava operatera"), Tr::tr("Ime operatera na dužnosti:"),
        QLineEdit::Normal, m_queue->identity().operatorName, &ok);
    // Cancel changes nothing; OK records the name as typed, an empty one included.
    if (ok)
        setOperatorName(name);
}

void AlarmConsole::setOperatorName(const QString &name)
{
    // true records a new sign-on, unlike the restore in eventFilter; the value stored is the name
    // the queue then holds.
    m_queue->setOperatorName(name, true);
    m_context.storForm->writeValue(alarmsettings::OperatorOnDuty, m_queue->identity().operatorName);
    updateOperator();
}

void AlarmConsole::updateCount(int count)
{
    m_lblCount->setText(Tr::tr("Nepotvrđeni alarmi: %1").arg(count));
    // A style sheet set again is worked out again: only when the colour changes.
    const QString style = count > 0 ? QStringLiteral("color: red; font-weight: bold") : QString();
    if (m_lblCount->styleSheet() != style)
        m_lblCount->setStyleSheet(style);
    // For example, count 3 gives a red bold label and "Tarnwick (3)" when that is the base title;
    // 0 restores the plain label and the base title.
    m_context.window->setWindowTitle(
        count > 0 ? QStringLiteral("%1 (%2)").arg(m_baseTitle).arg(count) : m_baseTitle);
}

void AlarmConsole::updateOperator()
{
    const QString name = m_queue->identity().operatorName;
    m_lblOperator->setText(name.isEmpty() ? Tr::tr("Operater: nije prijavljen")
                                          : Tr::tr("Operater: %1").arg(name));
}

void AlarmConsole::updateJournalNote()
{
    m_lblJournal->setText(m_queue->journalNote());
    // The label is hidden while the queue has no journal note.
    m_lblJournal->setVisible(!m_queue->journalNote().isEmpty());
}

} // namespace tarnwick
