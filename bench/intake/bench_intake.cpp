// Frames per second from tarnwick-testservice into the hand-off ring (consumer only counts),
// against the C anchor (ten workers: accept, resolve the peer's name, read the frame, split its
// fields, close) and the minimal accept-read-close server, side by side in one run. See
// bench/README.md.
#include "bench/intake/MinimalServer.h"
#include "bench/intake/anchor_server.h"
#include "intake/RegistrationListener.h"
#include "intake/RegistrationRing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace tarnwick;
using tarnwick::bench::MinimalServer;

namespace {

// Takes each registration the ring announces with a RegistrationReady event and only counts it.
class CountingConsumer : public QObject
{
public:
    explicit CountingConsumer(RegistrationRing &ring) : m_ring(ring) { ring.setTarget(this); }
    bool event(QEvent *e) override
    {
        if (e->type() != RegistrationReady)
            return QObject::event(e);
        m_ring.take(static_cast<RegistrationReadyEvent *>(e)->slot(),
                    [this](const TRegistration &) { ++count; });
        return true;
    }
    qint64 count = 0;

private:
    RegistrationRing &m_ring;
};

// sent and refused stay -1 when the service's output has no matching summary.
struct Run
{
    qint64 sent = -1;
    qint64 refused = -1;
    qint64 counted = 0;
    double seconds = 0;
};

// Runs the test service against one server at full rate and waits until it has exited and the
// counter has reached frames; after the exit it gives stragglers five seconds. The measured time
// covers the service's start as well as that wait.
Run drive(const QString &service, int port, int frames, int senders,
          const std::function<qint64()> &counted)
{
    Run run;
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start(service,
            {QStringLiteral("--port"), QString::number(port), QStringLiteral("--count"),
             QString::number(frames), QStringLiteral("--senders"), QString::number(senders),
             QStringLiteral("--rate"), QStringLiteral("0"), QStringLiteral("--format"),
             QStringLiteral("mix"), QStringLiteral("--quiet")});
    p.waitForStarted();
    // Wait for events rather than spin: a spinning loop here would take a core from the
    // server under test (the anchor's ten threads would hardly notice, one I/O thread would).
    QTimer tick;
    // The 5 ms timer bounds each wait, so the counter is read again at least that often.
    tick.start(5);
    const auto wait = QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents;
    while (p.state() != QProcess::NotRunning || counted() < frames) {
        QCoreApplication::processEvents(wait);
        // The 600 s limit is checked only once the service has exited, and then it only skips the
        // five-second tail.
        if (p.state() == QProcess::NotRunning && timer.elapsed() > 600000)
            break;
        if (p.state() == QProcess::NotRunning && counted() < frames) {
            // Give the last frames a moment, then stop waiting for ones that never come.
            QElapsedTimer tail;
            tail.start();
            while (counted() < frames && tail.elapsed() < 5000)
                QCoreApplication::processEvents(wait);
            break;
        }
    }
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.counted = counted();
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const auto m =
        QRegularExpression(QStringLiteral("sent (\\d+) frames.*refused (\\d+)")).match(out);
    if (m.hasMatch()) {
        run.sent = m.captured(1).toLongLong();
        run.refused = m.captured(2).toLongLong();
    }
    return run;
}

void print(const char *what, const Run &r)
{
    // Frames per second are counted frames over the whole measured time.
    std::printf("%-44s %8lld sent %8lld counted %6.2f s %8.0f frames/s refused %lld %s\n", what,
                r.sent, r.counted, r.seconds, double(r.counted) / r.seconds, r.refused,
                r.counted == r.sent ? "(each once)" : "(MISMATCH)");
}

// Connects to the given loopback port; the descriptor is returned whatever connect reports.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(quint16(port));
    ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to);
    return fd;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.trace.info=false"));
    const QStringList args = app.arguments();
    const int frames = args.size() > 1 ? args[1].toInt() : 20000;
    const int senders = args.size() > 2 ? args[2].toInt() : 4;
    // The service is found relative to this program's own directory.
    const QString service = QCoreApplication::applicationDirPath() +
                            QStringLiteral("/../../tools/testservice/tarnwick-testservice");
    std::printf("%d frames, %d senders\n", frames, senders);

    anchor_server *anchor = anchor_start(10);
    if (!anchor)
        return 2;
    // The anchor's counter only rises for frames with at least five fields.
    const Run base = drive(service, anchor_port(anchor), frames, senders,
                           [&] { return qint64(anchor_frames(anchor)); });
    // Stopped before the next server starts, so the runs do not share the machine.
    anchor_stop(anchor);
    print("C anchor, 10 workers (name, frame, fields)", base);

    // Listens on all addresses with the listener's own backlog; drive reaches it through its port.
    MinimalServer minimal;
    const Run bare =
        drive(service, minimal.port, frames, senders, [&] { return minimal.count.load(); });
    print("minimal accept-read-close server", bare);

    RegistrationRing ring;
    CountingConsumer consumer(ring);
    RegistrationListener serv(ring, {});
    serv.open(0);
    const Run ours = drive(service, serv.port(), frames, senders, [&] { return consumer.count; });
    print("listener into the ring (with name lookup)", ours);

    QList<int> silent;
    // Ten connections that send nothing, held open through the fourth run only.
    for (int i = 0; i < 10; ++i)
        silent << connectTo(serv.port());
    // The same consumer and listener serve the fourth run, so its count restarts.
    consumer.count = 0;
    const Run held = drive(service, serv.port(), frames, senders, [&] { return consumer.count; });
    print("the same, 10 silent connections held open", held);
    for (int fd : silent)
        ::close(fd);

    // Each ratio divides frames per second; above 1 means the listener is faster than the anchor.
    std::printf("ratio listener / C anchor: %.2f; with 10 silent connections: %.2f\n",
                (double(ours.counted) / ours.seconds) / (double(base.counted) / base.seconds),
                (double(held.counted) / held.seconds) / (double(base.counted) / base.seconds));
    // Only the two listener runs decide the exit code: each must have sent all frames and counted
    // every one.
    const bool exact = ours.counted == ours.sent && held.counted == held.sent &&
                       ours.sent == frames && held.sent == frames;
    return exact ? 0 : 1;
}
