#include "intake/RegistrationListener.h"

#include "intake/FrameReader.h"
#include "intake/IntakeTiming.h"
#include "intake/NameCache.h"
#include "intake/RegistrationRing.h"
#include "intake/SocketSource.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnwick {

RegistrationListener::RegistrationListener(RegistrationRing &ring, QuitHandler onQuit,
                                           std::shared_ptr<NameCache> names)
    : m_ring(ring), m_onQuit(std::move(onQuit)),
      m_names(names ? std::move(names) : NameCache::create())
{}

RegistrationListener::~RegistrationListener()
{
    close();
}

void RegistrationListener::open(int port)
{
    close();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throw ListenError(QString::fromLocal8Bit(std::strerror(errno)), errno);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(quint16(port));
    if (port < 0 || port > 65535 ||
        ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0) {
        const int error = port < 0 || port > 65535 ? EINVAL : errno;
        ::close(fd);
        throw ListenError(QString::fromLocal8Bit(std::strerror(error)), error);
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
    m_closing = false;
    m_listenFd = fd;
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

void RegistrationListener::close()
{
    if (m_listenFd < 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    m_changed.notify_all();
    m_ring.wakeWaiters(); // a handler waiting for a pending slot gives up
    m_acceptThread.join();
    ::close(m_listenFd);
    m_listenFd = -1;
    for (std::thread &t : m_connectionThreads)
        t.join();
    m_connectionThreads.clear();
    for (const Accepted &c : m_accepted)
        ::close(c.fd);
    m_accepted.clear();
    m_busy = m_idle = 0;
    ::close(m_wakeFd);
    m_wakeFd = -1;
}

void RegistrationListener::acceptLoop()
{
    // Connections are accepted as soon as they arrive, so that a burst never overflows the
    // small backlog (a refused or dropped connection loses its registration). An accepted
    // connection goes to a connection thread once its first bytes (or its end) have arrived:
    // connections that send nothing wait here, not on one of the ten threads, until the read
    // limit gives them up.
    struct Silent
    {
        int fd;
        std::chrono::steady_clock::time_point since;
    };
    std::vector<Silent> silent;
    std::vector<pollfd> fds;
    for (;;) {
        int held;
        {
            std::lock_guard lock(m_mutex);
            held = m_busy;
        }
        const bool room = held + int(silent.size()) < maxHeldConnections;
        const auto now = std::chrono::steady_clock::now();
        const auto limit = IntakeTiming::readLimit();
        int timeout = room ? -1 : 50; // full: look again once handlers have finished some
        for (const Silent &c : silent) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(c.since + limit - now);
            const int ms = int(std::max<long long>(0, left.count())) + 1;
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
        }
        fds.clear();
        fds.push_back({m_wakeFd, POLLIN, 0});
        fds.push_back({m_listenFd, short(room ? POLLIN : 0), 0});
        for (const Silent &c : silent)
            fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), nfds_t(fds.size()), timeout) < 0 && errno != EINTR)
            break;
        if (fds[0].revents)
            break;

        std::vector<std::pair<int, bool>> ready; // fd, gave nothing within the read limit
        const auto after = std::chrono::steady_clock::now();
        for (size_t i = 0; i < silent.size();) {
            if (fds[i + 2].revents) {
                ready.emplace_back(silent[i].fd, false);
            } else if (after - silent[i].since >= limit) {
                ready.emplace_back(silent[i].fd, true);
            } else {
                ++i;
                continue;
            }
            fds.erase(fds.begin() + long(i) + 2);
            silent.erase(silent.begin() + long(i));
        }
        if (fds[1].revents) {
            for (int n = 0; held + int(silent.size() + ready.size()) < maxHeldConnections; ++n) {
                const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) {
                    if (errno == EMFILE || errno == ENFILE || errno == ENOMEM || errno == ENOBUFS) {
                        // Out of descriptors: let running handlers finish first.
                        pollfd wake = {m_wakeFd, POLLIN, 0};
                        ::poll(&wake, 1, 100);
                    }
                    break;
                }
                silent.push_back({fd, after});
            }
        }
        if (ready.empty())
            continue;
        std::lock_guard lock(m_mutex);
        for (const auto &[fd, expired] : ready) {
            ++m_busy;
            m_accepted.push_back({fd, expired});
        }
        // At most ten threads; while all are busy the connections wait in m_accepted.
        int wanted = int(m_accepted.size()) - m_idle;
        while (wanted-- > 0 && int(m_connectionThreads.size()) < maxConnectionThreads)
            m_connectionThreads.emplace_back([this] { connectionLoop(); });
        m_changed.notify_all();
    }
    for (const Silent &c : silent)
        ::close(c.fd);
}

void RegistrationListener::connectionLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_changed.wait(lock, [this] { return m_closing || !m_accepted.empty(); });
        --m_idle;
        if (m_closing)
            return; // close() closes what is still queued
        const Accepted c = m_accepted.front();
        m_accepted.pop_front();
        lock.unlock();
        try {
            servAccept(c.fd, c.expired);
        } catch (const std::exception &e) {
            trace(QStringLiteral("serv: ") + messageOf(e));
        }
        ::close(c.fd);
        lock.lock();
        --m_busy;
    }
}

bool RegistrationListener::quitPause()
{
    std::unique_lock lock(m_mutex);
    return !m_changed.wait_for(lock, IntakeTiming::quitPause(),
                               [this] { return m_closing.load(); });
}

void RegistrationListener::servAccept(int fd, bool expired)
{
    sockaddr_in peer = {};
    socklen_t length = sizeof peer;
    QString peerAddress, peerPort;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) == 0) {
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        peerAddress = QString::fromLatin1(text);
        peerPort = QString::number(ntohs(peer.sin_port));
    }
    const QString peerName = m_names->lookup(peerAddress, IntakeTiming::nameLookupLimit());
    trace(QString::fromUtf8("Registracija sa računara %1:%2").arg(peerAddress, peerPort));

    // A connection that stayed silent for the whole read limit has nothing more to wait for.
    SocketSource source(fd, expired ? std::chrono::milliseconds(0) : IntakeTiming::readLimit(),
                        m_wakeFd);
    Frame frame = readFrame(source, [this] { return quitPause(); });
    switch (frame.kind) {
    case Frame::Kind::Registration:
        frame.registration.remoteComputerName = peerName;
        frame.registration.remoteComputerIp = peerAddress;
        m_ring.store(frame.registration, &m_closing);
        break;
    case Frame::Kind::Quit:
        if (m_onQuit && !m_closing)
            m_onQuit(makeSubscriptionRequest(peerName, peerAddress, frame.quitPort));
        break;
    case Frame::Kind::Abandoned:
        break;
    }
}

} // namespace tarnwick
