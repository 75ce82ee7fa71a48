#pragma once

#include "intake/SubscriptionRequest.h"
#include "platform/core/Error.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwick {

class NameCache;
class RegistrationRing;

// A port that cannot be listened on: the system's message, and its error number (EADDRINUSE
// when another program holds the port).
class ListenError : public Error
{
public:
    ListenError(const QString &message, int code) : Error(message), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

// The registration listener serv: TCP on every local IPv4 address, an accepting thread and at
// most ten reusable connection threads, each connection carrying one frame (servAccept). While
// all ten are busy, a new connection waits until one is free. Nothing is ever sent back on a
// connection.
class RegistrationListener
{
public:
    static constexpr int maxConnectionThreads = 10;
    // Connections the system completes before the accepting thread takes them. A backlog of 5
    // was seen to drop connections in bursts from a few senders (the sender believes its frame
    // delivered, the registration is lost), so the system keeps more of them.
    static constexpr int backlog = 128;
    // Connections held at once (waiting for their first bytes, for a thread, or handled);
    // beyond that, new ones wait in the system's backlog. Well below the descriptor limit.
    static constexpr int maxHeldConnections = 256;

    using QuitHandler = std::function<void(const SubscriptionRequest &)>;

    // onQuit runs on a connection thread for every QUIT frame (the subscription worker's run
    // request). names defaults to a cache over the system's reverse lookup.
    RegistrationListener(RegistrationRing &ring, QuitHandler onQuit,
                         std::shared_ptr<NameCache> names = {});
    ~RegistrationListener();
    RegistrationListener(const RegistrationListener &) = delete;
    RegistrationListener &operator=(const RegistrationListener &) = delete;

    // Starts listening on port (0 picks a free one). Throws ListenError with the system's message
    // when the port cannot be bound. An open listener is closed first.
    void open(int port);
    // Stops accepting at once; handlers still running give up their frame, and all threads have
    // ended when this returns.
    void close();

    bool isOpen() const { return m_listenFd >= 0; }
    // The port actually listened on.
    int port() const { return m_port; }

private:
    void acceptLoop();
    void connectionLoop();
    void servAccept(int fd, bool expired);
    bool quitPause();

    RegistrationRing &m_ring;
    QuitHandler m_onQuit;
    std::shared_ptr<NameCache> m_names;
    int m_listenFd = -1;
    int m_wakeFd = -1; // readable once closing: ends every wait of the listener's threads
    int m_port = 0;
    std::atomic<bool> m_closing{false};
    std::thread m_acceptThread;

    std::mutex m_mutex; // guards everything below
    std::condition_variable m_changed;
    std::vector<std::thread> m_connectionThreads;
    struct Accepted
    {
        int fd;
        bool expired; // sent nothing within the read limit
    };
    std::deque<Accepted> m_accepted; // ready, waiting for a connection thread
    int m_busy = 0;                  // connections handed on and not yet closed
    int m_idle = 0;                  // connection threads waiting for a connection
};

} // namespace tarnwick
