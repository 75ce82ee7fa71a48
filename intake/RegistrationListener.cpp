/*
 * Accepts registration connections on one I/O thread per open: epoll watches the listening socket,
 * an eventfd that close() writes, and each held connection. New peers pass the sender filter and
 * the connection limits, bytes go into each connection's FrameParser, and a finished frame waits
 * for its peer's name until a deadline counted from acceptance. QUIT frames then go to the quit
 * handler, registrations to the ring in the order their frames completed; a ring that keeps
 * refusing pauses reading. Limits and filter are set from other threads under m_configMutex and
 * copied at each accept wake-up.
 */
#include "intake/RegistrationListener.h"

#include "intake/FrameParser.h"
#include "intake/IntakeTiming.h"
#include "intake/NameCache.h"
#include "intake/RegistrationRing.h"
#include "platform/core/Trace.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <deque>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>

namespace tarnwick {

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// While frames wait for a name or for room in the ring, the loop looks again this often.
constexpr auto retryInterval = 2ms;
// Accepted per wake-up, so that a flood of new connections cannot starve the reading.
constexpr int acceptBatch = 256;

// Rounds up so that epoll_wait does not wake before the deadline: 1.2 ms left gives 2, a deadline
// already passed gives 0.
int msUntil(Clock::time_point when, Clock::time_point now)
{
    if (when <= now)
        return 0;
    return int(std::chrono::ceil<std::chrono::milliseconds>(when - now).count());
}
} // namespace

// The I/O thread's own state: nothing here is touched by another thread.
struct RegistrationListener::Loop
{
    // One accepted socket and its parser; the address and port texts are made once for traces and
    // problem reports.
    struct Connection
    {
        int fd = -1;
        std::uint32_t address = 0; // host byte order
        QString addressText;
        QString portText;
        // Start of the read limit; moved forward by the length of a ring pause.
        Clock::time_point accepted;
        // Compared against idleAfter when a limit needs room.
        Clock::time_point lastByte;
        bool registered = false; // held in connections, watched by epoll
        FrameParser parser;
    };
    // A frame that is complete but waits for its peer's name; nameDeadline is acceptance plus
    // nameLookupLimit, so time spent receiving counts against the wait.
    struct Completed
    {
        Frame frame;
        QString address;
        Clock::time_point nameDeadline;
    };

    RegistrationListener &owner;
    int epollFd = -1;
    // Keyed by descriptor, which is what epoll hands back in data.fd.
    std::unordered_map<int, std::unique_ptr<Connection>> connections;
    // Held connections per address; an entry is erased when it reaches zero, so count() tells
    // whether the address holds any.
    std::unordered_map<std::uint32_t, int> perAddress;
    std::vector<Completed> awaitingName; // in the order their bytes completed
    // Registrations whose names are settled but that the ring had no slot for; stored front first
    // to keep their order.
    std::deque<TRegistration> toRing;
    // Earliest read-limit deadline; max when none is due, min to make expire look at every
    // connection again.
    Clock::time_point nextDeadline = Clock::time_point::max();
    // Set when accept runs out of descriptors; listenWatched is false until then.
    Clock::time_point listenPausedUntil = Clock::time_point::min();
    bool listenWatched = true;

    explicit Loop(RegistrationListener &o) : owner(o) {}

    // Closes the held connections and the epoll descriptor; the listening and wake descriptors
    // belong to the owner and close() closes them after the join.
    ~Loop()
    {
        for (auto &[fd, c] : connections)
            ::close(fd);
        if (epollFd >= 0)
            ::close(epollFd);
    }

    // Counts from acceptance, not from the last byte, so a sender trickling one byte at a time is
    // given up too: with the 30 s limit, 30 s after accept.
    Clock::time_point deadlineOf(const Connection &c) const
    {
        return c.accepted + IntakeTiming::readLimit();
    }

    void report(DropReason reason, const QString &address, const QString &port,
                const QByteArray &head)
    {
        if (traceWanted())
            trace(QString::fromUtf8("serv: okvir sa računara %1:%2 odbačen: %3")
                      .arg(address, port, dropReasonText(reason)));
        if (owner.m_onProblem)
            owner.m_onProblem(
                IntakeProblem{QDateTime::currentDateTime(), address, reason, tracedToken(head)});
    }

    void closeConnection(Connection &c)
    {
        if (!c.registered) { // read at its acceptance, never held
            ::close(c.fd);
            return;
        }
        ::epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
        ::close(c.fd);
        // Unregistered connections never entered perAddress, which is why they return early above.
        if (--perAddress[c.address] <= 0)
            perAddress.erase(c.address);
        // The descriptor is copied first because erasing destroys c.
        const int fd = c.fd;
        connections.erase(fd); // c is gone from here on
        owner.m_held = int(connections.size());
    }

    // The connection that has been silent longest, at least idleAfter; from one address or any.
    Connection *longestIdle(const IntakeLimits &limits, const std::uint32_t *address,
                            Clock::time_point now)
    {
        // Skips connections that received within idleAfter: with 5000 ms, one whose last byte came
        // 4 s ago is receiving and is not chosen.
        Connection *found = nullptr;
        for (auto &[fd, c] : connections) {
            if (address && c->address != *address)
                continue;
            if (now - c->lastByte < limits.idleAfter)
                continue;
            if (!found || c->lastByte < found->lastByte)
                found = c.get();
        }
        return found;
    }

    // Makes room under a limit; false when every candidate is receiving.
    bool makeRoom(const IntakeLimits &limits, const std::uint32_t *address, Clock::time_point now)
    {
        Connection *idle = longestIdle(limits, address, now);
        if (!idle)
            return false;
        // An evicted connection counts as dropped; the newcomer refused for a limit counts as
        // refused.
        ++owner.m_dropped;
        report(DropReason::ClosedIdle, idle->addressText, idle->portText, idle->parser.head(200));
        closeConnection(*idle);
        return true;
    }

    void acceptAll()
    {
        IntakeLimits limits;
        SenderFilter filter;
        {
            // Copied once per wake-up, so a setLimits or setAllowedSenders from another thread
            // takes effect at the next batch and the lock is not held while accepting.
            std::lock_guard lock(owner.m_configMutex);
            limits = owner.m_limits;
            filter = owner.m_filter;
        }
        for (int n = 0; n < acceptBatch; ++n) {
            sockaddr_in peer = {};
            socklen_t length = sizeof peer;
            const int fd = ::accept4(owner.m_listenFd, reinterpret_cast<sockaddr *>(&peer), &length,
                                     SOCK_CLOEXEC | SOCK_NONBLOCK);
            // EAGAIN means the backlog is empty and simply ends the batch. On descriptor or memory
            // exhaustion the listening socket leaves epoll for 100 ms, because level-triggered
            // EPOLLIN would otherwise wake the loop at once for the same pending connection.
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE || errno == ENOMEM || errno == ENOBUFS) {
                    // Out of descriptors: leave new connections in the backlog for a moment.
                    ::epoll_ctl(epollFd, EPOLL_CTL_DEL, owner.m_listenFd, nullptr);
                    listenWatched = false;
                    listenPausedUntil = Clock::now() + 100ms;
                }
                return;
            }
            const auto now = Clock::now();
            // Host byte order, as SenderFilter::allows and perAddress expect.
            const std::uint32_t address = ntohl(peer.sin_addr.s_addr);
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
            const QString addressText = QString::fromLatin1(text);
            const QString portText = QString::number(ntohs(peer.sin_port));

            // Refused before anything is read, so the report carries no bytes.
            const auto refuse = [&](DropReason reason) {
                ::close(fd);
                ++owner.m_refused;
                report(reason, addressText, portText, {});
            };
            if (!filter.allows(address)) {
                refuse(DropReason::SenderNotAllowed);
                continue;
            }
            auto c = std::make_unique<Connection>();
            c->fd = fd;
            c->address = address;
            c->addressText = addressText;
            c->portText = portText;
            c->accepted = c->lastByte = now;
            if (traceWanted())
                trace(
                    QString::fromUtf8("Registracija sa računara %1:%2").arg(addressText, portText));
            // Started now so that the name can be ready when the frame completes; the result is
            // not used here.
            owner.m_names->tryLookup(addressText); // under way while the frame arrives
            // A sender in a hurry has its frame there with the connection: taken at once, it
            // never counts against a limit.
            if (read(*c))
                continue;
            // count() is tested first so that operator[] does not add an entry for an address with
            // no held connection.
            if (perAddress.count(address) && perAddress[address] >= limits.maxPerAddress) {
                // Read what the address's other connections have delivered before judging
                // it: a burst of quick frames is not an attack.
                std::vector<int> same;
                // The descriptors are collected before reading because read may finish a
                // connection and erase it from connections.
                for (const auto &[other, oc] : connections)
                    if (oc->address == address)
                        same.push_back(other);
                for (int other : same)
                    if (auto it = connections.find(other); it != connections.end())
                        read(*it->second);
                // Checked again after those reads; then the longest-idle connection of the same
                // address is evicted, and when all of them are receiving the newcomer is refused.
                if (perAddress.count(address) && perAddress[address] >= limits.maxPerAddress &&
                    !makeRoom(limits, &address, now)) {
                    ++owner.m_refused;
                    report(DropReason::ConnectionLimit, addressText, portText, c->parser.head(200));
                    ::close(fd);
                    continue;
                }
            }
            // The overall limit may evict an idle connection from any address, not only the
            // newcomer's.
            if (int(connections.size()) >= limits.maxConnections &&
                !makeRoom(limits, nullptr, now)) {
                ++owner.m_refused;
                report(DropReason::ConnectionLimit, addressText, portText, c->parser.head(200));
                ::close(fd);
                continue;
            }
            epoll_event ev = {};
            // Level-triggered; EPOLLRDHUP wakes the loop when the peer shuts down, and the next
            // recv then returns 0 and ends the frame as Closed.
            ev.events = EPOLLIN | EPOLLRDHUP;
            ev.data.fd = fd;
            // A connection epoll will not take is closed without a report or a count.
            if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) {
                ::close(fd);
                continue;
            }
            c->registered = true;
            // Only a held connection contributes a read-limit deadline.
            nextDeadline = std::min(nextDeadline, deadlineOf(*c));
            ++perAddress[address];
            connections.emplace(fd, std::move(c));
            owner.m_held = int(connections.size());
        }
    }

    // A complete frame is queued for its name and the others are counted as dropped and reported
    // with their first 200 bytes; in every case the connection is closed, so c is gone afterwards.
    void finish(Connection &c, const FrameOutcome &outcome)
    {
        if (traceWanted())
            for (const QString &line : outcome.traceLines)
                trace(line);
        if (outcome.status == FrameOutcome::Status::Complete) {
            awaitingName.push_back(
                {outcome.frame, c.addressText, c.accepted + IntakeTiming::nameLookupLimit()});
        } else {
            ++owner.m_dropped;
            report(outcome.reason, c.addressText, c.portText, c.parser.head(200));
        }
        closeConnection(c);
    }

    // One receive; true when the frame is done (c is gone then).
    bool read(Connection &c)
    {
        FrameEnd end = FrameEnd::Open;
        // Zero bytes means the peer closed; any error other than EAGAIN or EINTR is treated the
        // same way, as FrameEnd::Closed.
        const ssize_t n = ::recv(c.fd, c.parser.space(), size_t(c.parser.spaceLeft()), 0);
        if (n > 0) {
            c.parser.commit(n);
            c.lastByte = Clock::now();
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            return false;
        } else {
            end = FrameEnd::Closed;
        }
        // With FrameEnd::Open the parser judges the bytes so far and answers Incomplete while more
        // may come.
        FrameOutcome outcome = c.parser.evaluate(end);
        // Cannot happen with bounded tokens; a full buffer is still never waited on.
        if (outcome.status == FrameOutcome::Status::Incomplete && c.parser.spaceLeft() == 0)
            outcome = c.parser.evaluate(FrameEnd::Closed);
        if (outcome.status == FrameOutcome::Status::Incomplete)
            return false;
        finish(c, outcome);
        return true;
    }

    // Does nothing until the earliest deadline; then rescans every connection, recomputing
    // nextDeadline from those not yet due.
    void expire(Clock::time_point now)
    {
        if (now < nextDeadline)
            return;
        nextDeadline = Clock::time_point::max();
        // Collected first because finish erases from connections, which would break the loop over
        // it.
        std::vector<Connection *> due;
        for (auto &[fd, c] : connections) {
            const auto deadline = deadlineOf(*c);
            if (deadline <= now)
                due.push_back(c.get());
            else
                nextDeadline = std::min(nextDeadline, deadline);
        }
        for (Connection *c : due)
            finish(*c, c->parser.evaluate(FrameEnd::TimedOut));
    }

    // Frames go on in the order they completed, each once its peer's name is known or no
    // longer waited for.
    void handOn(Clock::time_point now)
    {
        // Compacts awaitingName in place: entries still waiting move down to index kept, so their
        // order is kept and no second vector is needed.
        size_t kept = 0;
        for (size_t i = 0; i < awaitingName.size(); ++i) {
            Completed &done = awaitingName[i];
            std::optional<QString> name = owner.m_names->tryLookup(done.address);
            // Waits while the lookup runs and the deadline has not passed; a swamped cache answers
            // an empty name at once, which ends the wait.
            if (!name && now < done.nameDeadline) {
                if (kept != i)
                    awaitingName[kept] = std::move(done);
                ++kept;
                continue;
            }
            // After the deadline nullopt becomes an empty name; the late lookup still fills the
            // cache for the next frame.
            const QString peerName = name.value_or(QString());
            // QUIT frames bypass the ring and are handed to the quit handler on this thread.
            if (done.frame.kind == Frame::Kind::Quit) {
                if (owner.m_onQuit)
                    owner.m_onQuit(
                        makeSubscriptionRequest(peerName, done.address, done.frame.quitPort));
            } else {
                done.frame.registration.remoteComputerName = peerName;
                done.frame.registration.remoteComputerIp = done.address;
                toRing.push_back(std::move(done.frame.registration));
            }
        }
        awaitingName.resize(kept);
        // Stops at the first registration the ring refuses (a negative result), so later ones
        // never overtake it.
        while (!toRing.empty() && owner.m_ring.tryStore(toRing.front()) >= 0)
            toRing.pop_front();
        // Both queues count as waiting for the owner's figure.
        owner.m_waiting = int(toRing.size() + awaitingName.size());
    }

    void run()
    {
        // The wake and listening descriptors go into epoll before any connection, watched for
        // EPOLLIN only.
        epollFd = ::epoll_create1(EPOLL_CLOEXEC);
        epoll_event ev = {};
        ev.events = EPOLLIN;
        ev.data.fd = owner.m_wakeFd;
        ::epoll_ctl(epollFd, EPOLL_CTL_ADD, owner.m_wakeFd, &ev);
        ev.data.fd = owner.m_listenFd;
        ::epoll_ctl(epollFd, EPOLL_CTL_ADD, owner.m_listenFd, &ev);

        std::vector<epoll_event> events(256);
        bool paused = false;
        Clock::time_point pausedSince;
        for (;;) {
            auto now = Clock::now();
            // The ring is full and the frames waiting for it are many: read nothing more until
            // it takes some. The senders' read limits do not run meanwhile.
            const bool full = int(toRing.size()) >= maxWaitingRegistrations;
            if (full != paused) {
                paused = full;
                if (paused) {
                    pausedSince = now;
                } else {
                    // Read limits resume where they stopped: after a 4 s pause, a connection that
                    // had 10 s left still has 10 s.
                    for (auto &[fd, c] : connections)
                        c->accepted += now - pausedSince;
                    // Every deadline moved, so expire must rescan instead of trusting the old
                    // earliest one.
                    nextDeadline = Clock::time_point::min(); // look again
                }
            }
            if (paused) {
                // While paused only the wake descriptor is watched, for 2 ms at a time, and handOn
                // retries the ring.
                pollfd wake = {owner.m_wakeFd, POLLIN, 0};
                if (::poll(&wake, 1, int(retryInterval.count())) > 0)
                    return;
                handOn(Clock::now());
                continue;
            }
            // Re-added once the 100 ms pause after descriptor exhaustion is over.
            if (!listenWatched && now >= listenPausedUntil) {
                ev.events = EPOLLIN;
                ev.data.fd = owner.m_listenFd;
                ::epoll_ctl(epollFd, EPOLL_CTL_ADD, owner.m_listenFd, &ev);
                listenWatched = true;
            }
            // -1 waits without limit; example: a deadline 700 ms ahead with frames waiting gives 2
            // ms, and a listen pause ending sooner shortens it further.
            int timeout = -1;
            if (nextDeadline != Clock::time_point::max())
                timeout = msUntil(nextDeadline, now);
            if (!awaitingName.empty() || !toRing.empty())
                timeout = timeout < 0 ? int(retryInterval.count())
                                      : std::min(timeout, int(retryInterval.count()));
            if (!listenWatched)
                timeout = timeout < 0 ? msUntil(listenPausedUntil, now)
                                      : std::min(timeout, msUntil(listenPausedUntil, now));
            const int ready = ::epoll_wait(epollFd, events.data(), int(events.size()), timeout);
            // EINTR leaves ready at -1, so the loop below is skipped and the pass goes on to
            // expire and handOn.
            if (ready < 0 && errno != EINTR)
                return;
            for (int i = 0; i < ready; ++i) {
                const int fd = events[size_t(i)].data.fd;
                // A write from close() ends the thread; the Loop's destructor then closes the held
                // connections.
                if (fd == owner.m_wakeFd)
                    return;
                if (fd == owner.m_listenFd) {
                    acceptAll();
                    continue;
                }
                const auto it = connections.find(fd);
                // An event for a descriptor no longer in connections is skipped.
                if (it != connections.end())
                    read(*it->second);
            }
            now = Clock::now();
            expire(now);
            handOn(now);
        }
    }
};

// Without a cache given, one with the system resolver and the default keep is made.
RegistrationListener::RegistrationListener(RegistrationRing &ring, QuitHandler onQuit,
                                           std::shared_ptr<NameCache> names)
    : m_ring(ring), m_onQuit(std::move(onQuit)),
      m_names(names ? std::move(names) : NameCache::create())
{}

RegistrationListener::~RegistrationListener()
{
    close();
}

void RegistrationListener::setLimits(const IntakeLimits &limits)
{
    std::lock_guard lock(m_configMutex);
    m_limits = limits;
}

void RegistrationListener::setAllowedSenders(const SenderFilter &filter)
{
    std::lock_guard lock(m_configMutex);
    m_filter = filter;
}

// Set without m_configMutex; the handler is called on the I/O thread.
void RegistrationListener::setProblemHandler(ProblemHandler handler)
{
    m_onProblem = std::move(handler);
}

void RegistrationListener::setListenAddress(const QString &address)
{
    // Empty leaves INADDR_ANY, so every interface is listened on.
    m_listenAddress = address.trimmed();
}

// Closes any open listener first. A port outside 0–65535 or an address inet_pton rejects throws
// EINVAL, which listenerFailureText turns into the address text when an address is set. Port 0
// lets the system choose; getsockname reads back the port actually bound.
void RegistrationListener::open(int port)
{
    close();
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(quint16(port));
    if (port < 0 || port > 65535 ||
        (!m_listenAddress.isEmpty() &&
         ::inet_pton(AF_INET, m_listenAddress.toLatin1().constData(), &address.sin_addr) != 1))
        throw ListenError(QString::fromLocal8Bit(std::strerror(EINVAL)), EINVAL);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throw ListenError(QString::fromLocal8Bit(std::strerror(errno)), errno);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0) {
        const int error = errno;
        ::close(fd);
        throw ListenError(QString::fromLocal8Bit(std::strerror(error)), error);
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
    m_listenFd = fd;
    // Started last, so the thread sees both descriptors already set.
    m_thread = std::thread([this] { ioLoop(); });
}

// Does nothing when not open. The eventfd write wakes either epoll_wait or the paused poll; the
// join comes before the descriptors are closed, so the thread has stopped using them first.
void RegistrationListener::close()
{
    if (m_listenFd < 0)
        return;
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    m_thread.join();
    ::close(m_listenFd);
    m_listenFd = -1;
    ::close(m_wakeFd);
    m_wakeFd = -1;
    // The counts of held and waiting frames go back to zero, since the ended thread's connections
    // and queues are gone.
    m_held = 0;
    m_waiting = 0;
}

// The Loop lives on the thread's stack; an exception is traced and ends the thread, and the
// listening socket stays open until close().
void RegistrationListener::ioLoop()
{
    Loop loop(*this);
    try {
        loop.run();
    } catch (const std::exception &e) {
        trace(QStringLiteral("serv: ") + messageOf(e));
    }
}

} // namespace tarnwick
