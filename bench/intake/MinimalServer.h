/*
 * Accepts TCP connections on a kernel-chosen port from one background thread, drains each until
 * the sender closes, and counts those that delivered any bytes. The constructor starts the thread;
 * the destructor stops it through an eventfd and joins it before closing both descriptors. Other
 * threads read port and the atomic count while it runs.
 */
#pragma once
// The intake's yardstick, shared by the intake and the end-to-end benchmarks.

#include "intake/RegistrationListener.h"

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tarnwick::bench {

// The least a server can do: accept, read until the sender closes, close, count.
class MinimalServer
{
public:
    MinimalServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Zeroed, so sin_port is 0 and bind takes a free port, which getsockname then reads back.
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_fd, RegistrationListener::backlog);
        socklen_t n = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &n);
        port = ntohs(a.sin_port);
        m_wake = ::eventfd(0, EFD_CLOEXEC);
        m_thread = std::thread([this] {
            char buffer[4096];
            for (;;) {
                pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
                ::poll(fds, 2, -1);
                // The wake descriptor is checked first, so shutdown wins even when a connection is
                // waiting too.
                if (fds[1].revents)
                    return;
                const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0)
                    continue;
                qint64 got = 0, n;
                while ((n = ::recv(c, buffer, sizeof buffer, 0)) > 0)
                    got += n;
                ::close(c);
                // A connection closed without sending anything is not counted.
                if (got > 0)
                    ++count;
            }
        });
    }
    ~MinimalServer()
    {
        const quint64 one = 1;
        [[maybe_unused]] auto n = ::write(m_wake, &one, sizeof one);
        m_thread.join();
        ::close(m_fd);
        ::close(m_wake);
    }
    int port = 0;
    std::atomic<qint64> count{0};

private:
    int m_fd;
    int m_wake;
    std::thread m_thread;
};

} // namespace tarnwick::bench
