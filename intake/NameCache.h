#pragma once

#include <QHash>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tarnwick {

// Reverse lookup of peer addresses, kept per address for a few minutes (names and failures
// alike), with a bounded wait: a name server that does not answer must not hold a connection
// thread for seconds on every frame. A lookup that outlives the wait finishes on its own thread
// and fills the cache for the next frame from that address.
class NameCache : public std::enable_shared_from_this<NameCache>
{
public:
    using Resolver = std::function<QString(const QString &address)>;

    static constexpr int maxLookupsInFlight = 16;

    static std::shared_ptr<NameCache>
    create(Resolver resolver = systemResolver,
           std::chrono::milliseconds keep = std::chrono::minutes(5));

    // The peer name of a dotted-decimal IPv4 address; empty when it has none or when the lookup
    // did not finish within wait.
    QString lookup(const QString &address, std::chrono::milliseconds wait);

    // Without waiting: the name when the lookup has finished (empty when the address has none
    // or the name server is swamped), nothing while it runs. The first call for an address
    // starts its lookup.
    std::optional<QString> tryLookup(const QString &address);

    // getnameinfo with a name required: empty when the address has no name.
    static QString systemResolver(const QString &address);

private:
    NameCache(Resolver resolver, std::chrono::milliseconds keep);

    struct Entry
    {
        QString name;
        bool done = false;
        std::chrono::steady_clock::time_point at;
    };

    // Starts the lookup unless one runs or a fresh answer is kept; false when none may start.
    bool startLookup(const QString &address, std::chrono::steady_clock::time_point now);
    void forgetOldEntries(std::chrono::steady_clock::time_point now); // caller holds m_mutex

    Resolver m_resolver;
    std::chrono::milliseconds m_keep;
    std::mutex m_mutex;
    std::condition_variable m_resolved;
    QHash<QString, Entry> m_entries;
    int m_inFlight = 0;
};

} // namespace tarnwick
