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
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw Error(QString::fromLocal8Bit(std::strerror(errno)));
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
        throw Error(QString::fromLocal8Bit(std::strerror(error)));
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
    for (int fd : m_accepted)
        ::close(fd);
    m_accepted.clear();
    m_busy = m_idle = 0;
    ::close(m_wakeFd);
    m_wakeFd = -1;
}

void RegistrationListener::acceptLoop()
{
    for (;;) {
        {
            // While every connection thread is busy the next connection stays in the backlog.
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_closing || m_busy < maxConnectionThreads; });
            if (m_closing)
                return;
        }
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOMEM || errno == ENOBUFS) {
                // Out of descriptors: let running handlers finish before trying again.
                pollfd wake = {m_wakeFd, POLLIN, 0};
                ::poll(&wake, 1, 100);
            }
            continue;
        }
        std::lock_guard lock(m_mutex);
        ++m_busy;
        m_accepted.push_back(fd);
        if (m_idle == 0 && int(m_connectionThreads.size()) < maxConnectionThreads)
            m_connectionThreads.emplace_back([this] { connectionLoop(); });
        else
            m_changed.notify_all();
    }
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
        const int fd = m_accepted.front();
        m_accepted.pop_front();
        lock.unlock();
        try {
            servAccept(fd);
        } catch (const std::exception &e) {
            trace(QStringLiteral("serv: ") + messageOf(e));
        }
        ::close(fd);
        lock.lock();
        --m_busy;
        m_changed.notify_all();
    }
}

bool RegistrationListener::quitPause()
{
    std::unique_lock lock(m_mutex);
    return !m_changed.wait_for(lock, IntakeTiming::quitPause(), [this] { return m_closing.load(); });
}

void RegistrationListener::servAccept(int fd)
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

    SocketSource source(fd, IntakeTiming::readLimit(), m_wakeFd);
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
