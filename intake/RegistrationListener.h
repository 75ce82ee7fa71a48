#pragma once

#include "intake/IntakeLimits.h"
#include "intake/SubscriptionRequest.h"
#include "platform/core/Error.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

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

// The registration listener serv: TCP on the stored listening address (every local IPv4 address
// by default), each connection carrying one frame; nothing is ever sent back.
//
// One I/O thread reads every connection without blocking (epoll): a connection costs its small
// frame buffer and a deadline, never a thread, so senders that stay silent or trickle a byte now
// and then cannot hold up anyone else. Every token is bounded, the whole frame must arrive
// within the read limit, and the limits of IntakeLimits bound the connections held. Frames are
// handed on in the order they complete; the peer's name is looked up on the side and waited for
// at most the name lookup limit, so a slow name server delays only its own frames.
class RegistrationListener
{
public:
    // Connections the system completes before the I/O thread takes them.
    static constexpr int backlog = 4096;
    // Registrations completed while the ring is full (the user-interface thread behind) and kept
    // in order; beyond this the listener stops reading until the ring takes some.
    static constexpr int maxWaitingRegistrations = 65536;

    using QuitHandler = std::function<void(const SubscriptionRequest &)>;
    using ProblemHandler = std::function<void(const IntakeProblem &)>;

    // onQuit runs on the I/O thread for every QUIT frame with a valid port (the subscription
    // worker's run request); it must not wait. names defaults to a cache over the system's
    // reverse lookup.
    RegistrationListener(RegistrationRing &ring, QuitHandler onQuit,
                         std::shared_ptr<NameCache> names = {});
    ~RegistrationListener();
    RegistrationListener(const RegistrationListener &) = delete;
    RegistrationListener &operator=(const RegistrationListener &) = delete;

    // Take effect for the next connection; may be called from any thread at any time.
    void setLimits(const IntakeLimits &limits);
    void setAllowedSenders(const SenderFilter &filter);
    // Every frame dropped and every connection refused or closed for a limit, on the I/O
    // thread (hand it to another thread, do not wait in it). Set before open.
    void setProblemHandler(ProblemHandler handler);
    // The local address to listen on, dotted decimal; empty for every local address. Takes
    // effect at the next open.
    void setListenAddress(const QString &address);

    // Starts listening on port (0 picks a free one). Throws ListenError with the system's message
    // when the port cannot be bound. An open listener is closed first.
    void open(int port);
    // Stops at once: connections are closed and frames not yet handed on are given up; the I/O
    // thread has ended when this returns.
    void close();

    bool isOpen() const { return m_listenFd >= 0; }
    // The port actually listened on.
    int port() const { return m_port; }

    // Counters since construction.
    quint64 droppedFrames() const { return m_dropped.load(); }
    quint64 refusedConnections() const { return m_refused.load(); }
    int heldConnections() const { return m_held.load(); }
    int waitingRegistrations() const { return m_waiting.load(); }

private:
    struct Loop;
    void ioLoop();

    RegistrationRing &m_ring;
    QuitHandler m_onQuit;
    ProblemHandler m_onProblem;
    std::shared_ptr<NameCache> m_names;
    int m_listenFd = -1;
    int m_wakeFd = -1; // readable once closing
    int m_port = 0;
    QString m_listenAddress;
    std::thread m_thread;

    std::mutex m_configMutex; // guards the two below
    IntakeLimits m_limits;
    SenderFilter m_filter;

    std::atomic<quint64> m_dropped{0};
    std::atomic<quint64> m_refused{0};
    std::atomic<int> m_held{0};
    std::atomic<int> m_waiting{0};
};

} // namespace tarnwick
