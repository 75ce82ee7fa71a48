#pragma once

#include "intake/FrameReader.h"

#include <chrono>

namespace tarnwick {

// A connected socket as a byte source. Every receive waits at most the read limit; a wake
// descriptor (an eventfd) that becomes readable ends the wait at once, as the end of the
// connection.
class SocketSource : public ByteSource
{
public:
    SocketSource(int fd, std::chrono::milliseconds readLimit, int wakeFd = -1)
        : m_fd(fd), m_readLimit(readLimit), m_wakeFd(wakeFd)
    {}

    qsizetype receive(char *buffer, qsizetype max) override;
    bool timedOut() const override { return m_timedOut; }

private:
    int m_fd;
    std::chrono::milliseconds m_readLimit;
    int m_wakeFd;
    bool m_ended = false;
    bool m_timedOut = false;
};

} // namespace tarnwick
