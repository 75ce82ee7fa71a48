#pragma once

#include "intake/FrameReader.h"

#include <chrono>

namespace tarnwick {

// A connected socket as a byte source. Everything read from it must arrive within the read
// limit, counted from the source's creation: a peer that trickles a byte now and then (each
// within the limit) would otherwise keep a connection thread for as long as it likes, and ten
// such peers would stop all intake. A wake descriptor (an eventfd) that becomes readable ends
// the wait at once, as the end of the connection.
class SocketSource : public ByteSource
{
public:
    SocketSource(int fd, std::chrono::milliseconds readLimit, int wakeFd = -1)
        : m_fd(fd), m_deadline(std::chrono::steady_clock::now() + readLimit), m_wakeFd(wakeFd)
    {}

    qsizetype receive(char *buffer, qsizetype max) override;
    bool timedOut() const override { return m_timedOut; }

private:
    int m_fd;
    std::chrono::steady_clock::time_point m_deadline;
    int m_wakeFd;
    bool m_ended = false;
    bool m_timedOut = false;
};

} // namespace tarnwick
