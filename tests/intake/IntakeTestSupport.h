#pragma once

#include "intake/RegistrationListener.h"
#include "intake/RegistrationRing.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <arpa/inet.h>
#include <cerrno>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace intaketest {

// Joins its thread when the test function leaves, also after a failed check. Declare it before
// the listener, so that the listener closes first and a sender still connecting gets refused.
// A thread that may wait for something the failed test will never do gets a stop, called only
// when the thread was not joined by the test itself, that makes it finish (a producer waiting
// for a free slot is told to give up).
struct Joiner
{
    std::thread thread;
    std::function<void()> stop;
    ~Joiner()
    {
        if (!thread.joinable())
            return;
        if (stop)
            stop();
        thread.join();
    }
};

// A blocking client connection to 127.0.0.1:port, or -1. With from, the connection leaves
// from that loopback address (127.0.0.2 and so on are the machine's own too), so a test can
// play several senders.
// A port on 127.0.0.1 that was free a moment ago and where nothing listens now.
inline int freePort()
{
    tarnwick::RegistrationRing ring;
    tarnwick::RegistrationListener probe(ring, {});
    probe.open(0);
    return probe.port();
}

inline int connectTo(int port, const char *from = nullptr)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (from) {
        sockaddr_in local = {};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
            ::close(fd);
            return -1;
        }
    }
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

inline int localPortOf(int fd)
{
    sockaddr_in a = {};
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
    return ntohs(a.sin_port);
}

// Sends one frame on a connection of its own and closes it; returns the client's port.
inline int sendFrame(int port, const QByteArray &frame, const char *from = nullptr)
{
    const int fd = connectTo(port, from);
    if (fd < 0)
        return -1;
    const int local = localPortOf(fd);
    ::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL);
    ::close(fd);
    return local;
}

// True when the peer has closed fd within ms milliseconds (a close with bytes unread resets).
inline bool closedByPeer(int fd, int ms)
{
    pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0)
        return false;
    char c;
    const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

inline QByteArray frameFor(const QString &mediaId, int terminal = 3)
{
    const QByteArray data =
        mediaId.toLatin1() + ",05.03.24,14:07:09,15," + QByteArray::number(terminal);
    return "A B " + QByteArray::number(data.size() + 1).rightJustified(7, '0') + " Prvk 2 REG1 " +
           data + ".";
}

// The user-interface side of the ring for tests: takes every announced slot at once, or, while
// held, keeps the announcements to take them later.
class Consumer : public QObject
{
public:
    explicit Consumer(tarnwick::RegistrationRing &ring) : m_ring(ring) { ring.setTarget(this); }

    bool event(QEvent *e) override
    {
        if (e->type() != tarnwick::RegistrationReady)
            return QObject::event(e);
        const int slot = static_cast<tarnwick::RegistrationReadyEvent *>(e)->slot();
        announced << slot;
        if (held)
            pending << slot;
        else
            takeSlot(slot);
        return true;
    }
    void takeSlot(int slot)
    {
        m_ring.take(slot, [&](const tarnwick::TRegistration &r) {
            slots << slot;
            taken << r;
        });
    }
    void release()
    {
        held = false;
        const QList<int> waiting = std::exchange(pending, {});
        for (int slot : waiting)
            takeSlot(slot);
    }

    bool held = false;
    QList<int> announced;
    QList<int> pending;
    QList<int> slots;
    QList<tarnwick::TRegistration> taken;

private:
    tarnwick::RegistrationRing &m_ring;
};

} // namespace intaketest
