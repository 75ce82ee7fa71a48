#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QAction;
class QMainWindow;

namespace tarnwick {

class DatabaseLossBar;
class IntakeHub;
class ProblemLog;
class ProblemsDialog;
class ProblemsStatus;
struct IntakeProblem;
struct TRegistration;

// Wires the problems of the live path into the main window: the log, its count in the status
// bar, the list "Problemi" opened from there, and the bar shown while the database is lost. The
// window creates it and hands it each registration's processing and the signals of the
// connection and the subscription worker.
class ProblemsSetup : public QObject
{
    Q_OBJECT
public:
    // chooseDatabase is the action the bar's button triggers ("Baza podataka...").
    ProblemsSetup(QMainWindow *window, QAction *chooseDatabase);

    ProblemLog *log() const { return m_log; }
    DatabaseLossBar *databaseBar() const { return m_bar; }
    ProblemsStatus *statusButton() const { return m_status; }
    // Registrations whose frame did not read, and frames or senders the intake gave up, since
    // the start (the list keeps only the newest rows).
    qint64 unreadableCount() const { return m_unreadable; }
    qint64 droppedCount() const { return m_dropped; }
    // Opens the list (not modal); created at the first use.
    ProblemsDialog *showList();

    // Runs one registration's processing. A failure never opens a box: a frame that does not
    // read (FrameError) becomes a row of the list with the sender's address and the frame's
    // text; any other failure is the database's (closed, gone, or failing under an open
    // connection) and shows the bar. databaseOpen tells whether the connection still stands
    // (for the trace).
    void processRegistration(const TRegistration &registration, const std::function<void()> &work,
                             const std::function<bool()> &databaseOpen);

    // The subscription to a service failed (a remote cause: listed, not boxed).
    void subscriptionFailed(const QString &message);
    // A frame the listener dropped or a sender it refused (already traced by the listener).
    void intakeProblem(const IntakeProblem &problem);
    // Lists what the intake gives up and the subscriptions that fail.
    void watchIntake(IntakeHub &hub);
    // The connection is open again: the bar goes.
    void databaseBack();

private:
    QMainWindow *m_window;
    ProblemLog *m_log;
    DatabaseLossBar *m_bar;
    ProblemsStatus *m_status;
    QPointer<ProblemsDialog> m_dialog;
    qint64 m_unreadable = 0;
    qint64 m_dropped = 0;
};

// A registration as the frame carried it, for the list: source, port and format tokens, then the
// data fields.
QString registrationText(const TRegistration &registration);

} // namespace tarnwick
