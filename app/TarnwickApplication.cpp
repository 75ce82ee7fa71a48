/*
 * Turns SIGTERM, SIGINT and SIGHUP into an ordinary event-loop call. The signal handler writes one
 * byte into a socket pair, and a QSocketNotifier on the other end calls terminationSignalled. That
 * method runs the registered termination callback or quits. notify catches exceptions thrown
 * during event delivery, so the program keeps running after them.
 */
#include "app/TarnwickApplication.h"

#include "platform/catalogue/Translation.h"
#include "platform/core/Error.h"
#include "platform/dialogs/MessageBoxes.h"
#include "problems/ProblemLog.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnwick {

namespace {
// The handler and the application share this pair; both ends stay -1 until socketpair succeeds.
int signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int)
{
    // Only async-signal-safe work here: wake the event loop.
    const char byte = 1;
    // The socket is non-blocking, so a full buffer drops the byte instead of stalling the handler;
    // a byte already waiting still wakes the loop.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}
} // namespace

TarnwickApplication::TarnwickApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // If socketpair fails, no handlers are installed and the three signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) == 0) {
        m_signalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(m_signalNotifier, &QSocketNotifier::activated, this,
                &TarnwickApplication::terminationSignalled);
        struct sigaction sa = {};
        sa.sa_handler = onTerminationSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &sa, nullptr);
        ::sigaction(SIGINT, &sa, nullptr);
        ::sigaction(SIGHUP, &sa, nullptr);
    }
}

TarnwickApplication::~TarnwickApplication()
{
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}

void TarnwickApplication::terminationSignalled()
{
    char buffer[16];
    // Every pending byte is drained, so several signals before the loop runs give one call; the
    // read stops once nothing is left.
    while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    if (m_terminate)
        m_terminate();
    else
        quit();
}

bool TarnwickApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const FrameError &e) {
        // A frame from the network never puts a box on the operator's screen, also when no
        // handler on its way caught it.
        ProblemLog::add(QString(), Tr::tr("Zapis sa mreže nije ispravan."), QString(), e.message());
    } catch (const std::exception &e) {
        MessageBoxes::showGeneralError(messageOf(e), detailsOf(e));
    } catch (...) {
        MessageBoxes::showGeneralError(
            Tr::tr("Dogodila se neočekivana greška; program radi dalje. Ako se ponavlja, "
                   "zabeležite šta ste radili i javite administratoru."),
            QStringLiteral("Unknown error"));
    }
    return false;
}

} // namespace tarnwick
