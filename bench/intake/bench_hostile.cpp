// The listener under the hostile mix: idle connections, tricklers, a new trickling connection
// every second from one address, beside well-formed frames from another; then ten senders
// streaming endless tokens, with the process's memory sampled. See bench/README.md.
//
// bench_hostile [SECONDS] [GOOD] — defaults 120 s and 500 frames at 50 a second, sent in the
// last quarter of the run, when every hostile connection is in place.
#include "intake/RegistrationListener.h"
#include "intake/RegistrationRing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tarnwick;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Binds the socket to the given loopback source address before connecting, so the listener sees
// each group of connections come from its own address; -1 when the connection is refused.
// TCP_NODELAY lets a single trickled byte leave at once.
int connectFrom(int port, const QByteArray &from)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.constData(), &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(quint16(port));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// A zero-timeout poll: true only when the socket is readable and recv reports end of stream or an
// error, that is, when the listener has cut the connection.
bool closedByPeer(int fd)
{
    pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    char c;
    return ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

// Reads the resident set size from a line such as "VmRSS:   51234 kB", giving 51234; -1 when the
// file or the line is missing.
long rssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// One hostile connection. fd -1 means connect on the next round, -2 means gone for good.
struct Attacker
{
    QByteArray from;
    int fd = -1;
    bool trickles = false;
    Clock::time_point nextByte;
    bool persistent = true; // comes straight back when cut off
};

// Good frames carry their number as the card; the consumer notes when each is taken.
class TimingConsumer : public QObject
{
public:
    // One slot per good frame; a default time_point marks a frame not yet taken.
    TimingConsumer(RegistrationRing &ring, int good) : m_ring(ring), taken(size_t(good))
    {
        ring.setTarget(this);
    }
    bool event(QEvent *e) override
    {
        if (e->type() != RegistrationReady)
            return QObject::event(e);
        m_ring.take(static_cast<RegistrationReadyEvent *>(e)->slot(),
                    [this](const TRegistration &r) {
                        ++count;
                        // A card "G42" gives index 42; a card outside G0..G(good-1) is a stranger,
                        // and a second arrival of the same index is a duplicate that keeps the
                        // first time.
                        const int i = r.mediaId.mid(1).toInt();
                        if (!r.mediaId.startsWith(u'G') || i < 0 || i >= int(taken.size()))
                            ++strangers;
                        else if (taken[size_t(i)] != Clock::time_point())
                            ++duplicates;
                        else
                            taken[size_t(i)] = Clock::now();
                    });
        return true;
    }
    RegistrationRing &m_ring;
    std::vector<Clock::time_point> taken;
    int count = 0, duplicates = 0, strangers = 0;
};

QByteArray goodFrame(int i)
{
    // For i = 7 the data part is 25 bytes, so the length token is 26 (the data plus the closing
    // dot), written as "0000026".
    const QByteArray data = "G" + QByteArray::number(i) + ",05.03.24,14:07:09,15,3";
    return "TSvc 1 " + QByteArray::number(data.size() + 1).rightJustified(7, '0') +
           " Prvk 2 REG1 " + data + ".";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Turns off the info messages of the trace category for the whole run.
    QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.trace.info=false"));
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? args[1].toInt() : 120;
    const int good = args.size() > 2 ? args[2].toInt() : 500;

    RegistrationRing ring;
    TimingConsumer consumer(ring, good);
    RegistrationListener serv(ring, {});
    // The port the listener actually opened is read back for every client below.
    serv.open(0);
    const int port = serv.port();
    const long rssStart = rssKiB();

    // --- The hostile mix beside the good sender.
    std::atomic<bool> stop{false};
    std::atomic<long> reconnects{0};
    std::thread attacker([&] {
        std::vector<Attacker> all;
        for (int i = 0; i < 300; ++i) // idle: 10 addresses, 30 each
            all.push_back({"127.0.1." + QByteArray::number(1 + i % 10), -1, false, {}});
        for (int i = 0; i < 60; ++i) // tricklers: a byte every 2 s
            all.push_back({"127.0.2." + QByteArray::number(1 + i % 2), -1, true, {}});
        auto nextNewcomer = Clock::now();
        while (!stop) {
            const auto now = Clock::now();
            if (now >= nextNewcomer) { // one new trickling connection a second, one address
                // Newcomers are the only non-persistent entries; at one a second, a 120 s run ends
                // with about 120 of them beside the 360 fixed ones.
                all.push_back({"127.0.3.1", -1, true, now, false});
                nextNewcomer = now + 1s;
            }
            for (Attacker &a : all) {
                if (a.fd >= 0 && closedByPeer(a.fd)) {
                    ::close(a.fd);
                    a.fd = a.persistent ? -1 : -2; // a newcomer cut off stays away
                    // Counts every cut, including newcomers that then stay away.
                    ++reconnects;
                }
                if (a.fd == -1) // cut off or refused: the attacker comes straight back
                    a.fd = connectFrom(port, a.from), a.nextByte = now;
                if (a.fd >= 0 && a.trickles && now >= a.nextByte) {
                    // the first byte goes at once, then one every two seconds
                    ::send(a.fd, "A", 1, MSG_NOSIGNAL);
                    a.nextByte = now + 2s;
                }
            }
            // Every entry is visited each 100 ms, so a trickler's bytes go out a little over two
            // seconds apart.
            std::this_thread::sleep_for(100ms);
        }
        for (Attacker &a : all)
            if (a.fd >= 0)
                ::close(a.fd);
    });

    std::vector<Clock::time_point> sentAt(static_cast<size_t>(good));
    std::atomic<int> refused{0};
    std::atomic<bool> goodDone{false};
    std::thread sender([&] {
        // The good frames in the last quarter, at 50 a second.
        std::this_thread::sleep_for(std::chrono::seconds(seconds * 3 / 4));
        auto next = Clock::now();
        for (int i = 0; i < good; ++i) {
            std::this_thread::sleep_until(next);
            // The schedule advances from its own last point, not from the end of the send, so a
            // slow send is made up by the next ones starting at once.
            next += 20ms;
            // Stamped before connecting, so the measured delay includes the connection setup.
            sentAt[size_t(i)] = Clock::now();
            const int fd = connectFrom(port, "127.0.0.1");
            if (fd < 0) {
                ++refused;
                continue;
            }
            const QByteArray f = goodFrame(i);
            if (::send(fd, f.constData(), size_t(f.size()), MSG_NOSIGNAL) != f.size())
                ++refused;
            ::close(fd);
        }
        goodDone = true;
    });

    QTimer tick; // wakes the waiting loop below to look at the clock and the memory
    tick.start(20);
    QElapsedTimer run;
    run.start();
    long rssMax = rssStart;
    int heldMax = 0;
    // Runs at least the given seconds and until the sender is done, then waits at most ten more
    // seconds for frames the consumer has not yet taken.
    while (run.elapsed() < qint64(seconds) * 1000 || !goodDone ||
           (consumer.count < good && run.elapsed() < qint64(seconds + 10) * 1000)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        rssMax = std::max(rssMax, rssKiB());
        // Sampled at every wake of the loop, at least every 20 ms.
        heldMax = std::max(heldMax, serv.heldConnections());
    }
    stop = true;
    attacker.join();
    sender.join();
    // Delivers events still queued after both threads are joined.
    QCoreApplication::processEvents();

    std::vector<double> ms;
    int missing = 0;
    for (int i = 0; i < good; ++i) {
        if (consumer.taken[size_t(i)] == Clock::time_point()) {
            ++missing;
            continue;
        }
        ms.push_back(
            std::chrono::duration<double, std::milli>(consumer.taken[size_t(i)] - sentAt[size_t(i)])
                .count());
    }
    std::sort(ms.begin(), ms.end());
    const auto pct = [&](double p) {
        // Nearest-rank index floor(p·n), kept below n: with 500 delays p99 is ms[495] and p50 is
        // ms[250]; -1 without any.
        return ms.empty() ? -1.0 : ms[std::min(ms.size() - 1, size_t(p * double(ms.size())))];
    };
    std::printf("hostile mix %d s: 300 idle, 60 tricklers, a new trickler a second; %d good frames "
                "at 50/s\n",
                seconds, good);
    std::printf("  good listed %d of %d, missing %d, duplicates %d, refused %d, strangers %d\n",
                good - missing, good, missing, consumer.duplicates, refused.load(),
                consumer.strangers);
    std::printf("  send -> taken ms: p50 %.2f  p99 %.2f  max %.2f\n", pct(0.5), pct(0.99),
                ms.empty() ? -1.0 : ms.back());
    std::printf("  listener: held at most %d, dropped %llu, refused %llu; attacker reconnects %ld; "
                "RSS %ld -> max %ld KiB\n",
                heldMax, serv.droppedFrames(), serv.refusedConnections(), reconnects.load(),
                rssStart, rssMax);

    // --- Ten senders streaming endless tokens.
    const long rssBefore = rssKiB();
    long rssTokens = rssBefore;
    std::atomic<bool> stopTokens{false};
    std::atomic<qint64> streamed{0};
    std::vector<std::thread> streams;
    for (int s = 0; s < 10; ++s)
        streams.emplace_back([&, s] {
            const QByteArray chunk(64 * 1024, 'x');
            const QByteArray from = "127.0.5." + QByteArray::number(s + 1);
            while (!stopTokens) {
                const int fd = connectFrom(port, from);
                if (fd < 0)
                    continue;
                ssize_t n;
                while (!stopTokens &&
                       (n = ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL)) > 0)
                    streamed += n;
                ::close(fd);
            }
        });
    QElapsedTimer tokens;
    tokens.start();
    // Taken before the streams so that only this phase's drops are reported.
    const quint64 droppedBefore = serv.droppedFrames();
    while (tokens.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        rssTokens = std::max(rssTokens, rssKiB());
    }
    stopTokens = true;
    for (std::thread &t : streams)
        t.join();
    std::printf("ten endless-token senders, 20 s: %.1f MB sent, %llu frames dropped, RSS %ld -> "
                "max %ld KiB (goal < 150 MB)\n",
                double(streamed.load()) / 1e6, serv.droppedFrames() - droppedBefore, rssBefore,
                rssTokens);
    // Passing needs no missing, duplicate or refused good frames, a p99 under 100 ms and a
    // token-phase peak RSS under 150 MiB; strangers do not count.
    const bool ok = missing == 0 && consumer.duplicates == 0 && refused == 0 && pct(0.99) < 100 &&
                    rssTokens < 150 * 1024;
    std::printf("%s\n", ok ? "goals met" : "GOALS NOT MET");
    return ok ? 0 : 1;
}
