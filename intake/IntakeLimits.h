#pragma once

#include "intake/FrameParser.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <vector>

namespace tarnwick {

// What one sender may cost the listener. Stored with the settings; these are the defaults.
struct IntakeLimits
{
    // Connections held at once, from everyone. Each costs one FrameParser buffer and its
    // bookkeeping: about 2.6 KB, so 1,024 of them about 2.7 MB (the system's socket buffers
    // come on top and are the kernel's).
    int maxConnections = 1024;
    // Connections held at once from one sender address. Above it, the longest idle one of that
    // address (no byte for idleAfter) makes room; a connection that is receiving is never
    // closed for a limit: the new one is refused instead.
    int maxPerAddress = 32;
    std::chrono::milliseconds idleAfter{5000};
};

// Memory the listener holds per connection (the figure stated above, checked by a test).
constexpr qsizetype connectionBytes = FrameParser::capacity + 160;

// The senders whose frames are taken: IPv4 addresses and networks ("10.0.0.7",
// "192.168.1.0/24"). Empty takes every sender.
class SenderFilter
{
public:
    SenderFilter() = default;
    // Entries separated by commas, semicolons, spaces or line ends. Entries that are neither an
    // address nor a network are left out and listed in invalid.
    static SenderFilter parse(const QString &text, QStringList *invalid = nullptr);

    bool isEmpty() const { return m_networks.empty(); }
    // address in host byte order
    bool allows(std::uint32_t address) const;
    bool allows(const QString &dottedAddress) const;

private:
    struct Network
    {
        std::uint32_t address;
        std::uint32_t mask;
    };
    std::vector<Network> m_networks;
};

// A frame or connection the listener gave up, for the operator's list of problems.
struct IntakeProblem
{
    QDateTime time;
    QString address; // the sender's, dotted decimal
    DropReason reason = DropReason::None;
    QString text; // the frame's first bytes as they arrived (at most 200 characters)
};

} // namespace tarnwick
