/*
 * Keeps failures of the live path out of message boxes. The constructor builds the log, puts its
 * status button in the status bar and the loss bar at the top of the central widget, and showList
 * opens the list. processRegistration turns a FrameError into a log row through the static
 * ProblemLog::add, and any other exception into the loss bar, which databaseBack hides again.
 * watchIntake routes dropped frames and failed subscriptions to intakeProblem and
 * subscriptionFailed.
 */
#include "problems/ProblemsSetup.h"

#include "intake/IntakeHub.h"
#include "intake/TRegistration.h"
#include "platform/catalogue/Translation.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "problems/DatabaseLossBar.h"
#include "problems/ProblemLog.h"
#include "problems/ProblemsDialog.h"
#include "problems/ProblemsStatus.h"

#include <QAction>
#include <QBoxLayout>
#include <QMainWindow>
#include <QStatusBar>

namespace tarnwick {

QString registrationText(const TRegistration &r)
{
    // sourceKind 1 gives "Prvk", 2 gives "Dvnt" and anything else "?", and messageFormat picks its
    // token the same way; kind 1 and format 2 on port COM3 start "Prvk COM3 REG2", followed by the
    // five data fields joined by commas.
    const char *source = r.sourceKind == 1 ? "Prvk" : r.sourceKind == 2 ? "Dvnt" : "?";
    const char *format = r.messageFormat == 1 ? "REG1" : r.messageFormat == 2 ? "REG2" : "?";
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QLatin1String(source), r.comPort, QLatin1String(format),
             QStringList{r.mediaId, r.regDate, r.regTime, r.eventCode, r.terminalId}.join(u','));
}

// m_status is built from m_log, so m_log must stay declared before m_status in the class for the
// initialisation order to hold.
ProblemsSetup::ProblemsSetup(QMainWindow *window, QAction *chooseDatabase)
    : QObject(window), m_window(window), m_log(new ProblemLog(this)),
      m_bar(new DatabaseLossBar(window->centralWidget())),
      m_status(new ProblemsStatus(m_log, window->statusBar()))
{
    setObjectName(QStringLiteral("problemsSetup"));
    // The bar above everything else of the window's content.
    if (auto *box = qobject_cast<QBoxLayout *>(window->centralWidget()->layout()))
        box->insertWidget(0, m_bar);
    window->statusBar()->addPermanentWidget(m_status);
    connect(m_status, &ProblemsStatus::listRequested, this, &ProblemsSetup::showList);
    if (chooseDatabase)
        connect(m_bar, &DatabaseLossBar::chooseDatabase, chooseDatabase, &QAction::trigger);
}

ProblemsDialog *ProblemsSetup::showList()
{
    // QPointer turns null if the window destroys the dialog, and the next call then builds a new
    // one; raise and activateWindow bring a list that is already open to the front.
    if (!m_dialog)
        m_dialog = new ProblemsDialog(m_log, m_window);
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
    return m_dialog;
}

void ProblemsSetup::processRegistration(const TRegistration &registration,
                                        const std::function<void()> &work,
                                        const std::function<bool()> &databaseOpen)
{
    try {
        work();
        return;
    } catch (const FrameError &e) {
        // The sender's fault: a row of the list.
        ++m_unreadable;
        // The row shows registrationText rather than the raw frame, and the details column falls
        // back to the message when the error carries no details.
        ProblemLog::add(registration.remoteComputerIp,
                        Tr::tr("Zapis registracije nije ispravan: prikazan je sa onim što se moglo "
                               "pročitati. Ako se ponavlja, proverite komunikacioni servis na ovoj "
                               "adresi."),
                        registrationText(registration),
                        e.details().isEmpty() ? e.message() : e.details());
    } catch (const std::exception &e) {
        // Anything else on the live path is the database's: closed, gone, or failing under an
        // open connection. One bar for all of them, however many registrations arrive.
        const QString details = detailsOf(e).isEmpty() ? messageOf(e) : detailsOf(e);
        // An empty databaseOpen counts as closed, so nothing is traced; the bar is told in every
        // case.
        if (databaseOpen && databaseOpen())
            trace(QStringLiteral("Registracija bez podataka iz baze: %1").arg(details));
        m_bar->databaseLost(details);
    }
}

void ProblemsSetup::subscriptionFailed(const QString &message)
{
    ProblemLog::add(Tr::tr("pretplata"),
                    Tr::tr("Komunikacioni servis se nije javio na pretplatu: njegove registracije "
                           "možda ne stižu. Proverite da li servis radi."),
                    QString(), message);
}

void ProblemsSetup::intakeProblem(const IntakeProblem &problem)
{
    ++m_dropped;
    const QString what = dropReasonText(problem.reason);
    // Only a refused sender points at the allowed-senders setting; every other drop reason asks to
    // check the service.
    const QString reason =
        problem.reason == DropReason::SenderNotAllowed
            ? Tr::tr("%1: zapis je odbačen. Ako je to vaš komunikacioni servis, dodajte njegovu "
                     "adresu u Fajl → Podešavanja... → Porvik → Dozvoljeni pošiljaoci.")
                  .arg(what)
            : Tr::tr("%1: zapis je odbačen. Ako se ponavlja, proverite komunikacioni servis na "
                     "ovoj adresi.")
                  .arg(what);
    // append is used instead of add so the row keeps problem.time; the text is cut to
    // maxTextLength here.
    m_log->append({problem.time, problem.address, reason,
                   problem.text.left(ProblemLog::maxTextLength), QString()});
}

void ProblemsSetup::watchIntake(IntakeHub &hub)
{
    // These are plain connections: calling this twice for one hub would list each problem twice.
    connect(&hub, &IntakeHub::problem, this, &ProblemsSetup::intakeProblem);
    connect(&hub.worker(), &SubscriptionWorker::failed, this, &ProblemsSetup::subscriptionFailed);
}

void ProblemsSetup::databaseBack()
{
    m_bar->databaseBack();
}

} // namespace tarnwick
