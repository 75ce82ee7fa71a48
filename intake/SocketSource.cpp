/*
 * Reads the socket with poll, bounded by the one deadline set when the source was made, so the
 * time left shrinks across calls. Interrupted polls and reads are retried. A passed deadline marks
 * a timeout. A readable wake descriptor, a poll error, a closed peer or a failed read ends the
 * source, and every later receive returns 0.
 */
#include "intake/SocketSource.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace tarnwick {

qsizetype SocketSource::receive(char *buffer, qsizetype max)
{
    if (m_ended || max <= 0)
        return 0;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            m_deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            m_timedOut = m_ended = true;
            return 0;
        }
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, m_wakeFd >= 0 ? 2 : 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || (m_wakeFd >= 0 && fds[1].revents)) {
            m_ended = true;
            return 0;
        }
        if (ready == 0)
            continue; // the deadline is checked above
        // Reached only when poll reported the socket readable, so this recv returns data, 0 for a
        // closed peer, or an error.
        const ssize_t n = ::recv(m_fd, buffer, size_t(max), 0);
        if (n > 0)
            return n;
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        m_ended = true;
        return 0;
    }
}

} // namespace tarnwick
