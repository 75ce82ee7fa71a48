/*
 * Runs reverse lookups on detached threads, at most one per address at a time, and keeps each
 * answer, a name or empty, for keep; both public paths lock m_mutex and go through startLookup,
 * after which lookup waits on m_resolved and tryLookup returns at once.
 */
#include "intake/NameCache.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace tarnwick {

// Built only through a shared_ptr because each lookup thread holds one from shared_from_this,
// keeping the cache alive until its last lookup ends.
std::shared_ptr<NameCache> NameCache::create(Resolver resolver, std::chrono::milliseconds keep)
{
    return std::shared_ptr<NameCache>(new NameCache(std::move(resolver), keep));
}

NameCache::NameCache(Resolver resolver, std::chrono::milliseconds keep)
    : m_resolver(std::move(resolver)), m_keep(keep)
{}

QString NameCache::systemResolver(const QString &address)
{
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &sa.sin_addr) != 1)
        return {};
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name fail instead of coming back in numeric form, so
    // such an address gives empty.
    if (::getnameinfo(reinterpret_cast<const sockaddr *>(&sa), sizeof sa, host, sizeof host,
                      nullptr, 0, NI_NAMEREQD) != 0)
        return {};
    return QString::fromLatin1(host);
}

void NameCache::forgetOldEntries(std::chrono::steady_clock::time_point now)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->done && now - it->at >= m_keep)
            it = m_entries.erase(it);
        else
            ++it;
    }
}

bool NameCache::startLookup(const QString &address, std::chrono::steady_clock::time_point now)
{
    auto it = m_entries.find(address);
    // A finished answer older than keep falls through and is looked up again; insert then replaces
    // it.
    if (it != m_entries.end() && (!it->done || now - it->at < m_keep))
        return true;
    if (m_entries.size() > 4096)
        forgetOldEntries(now);
    if (m_inFlight >= maxLookupsInFlight)
        return false; // the name server is swamped: go on without a name
    m_entries.insert(address, Entry{});
    ++m_inFlight;
    // The resolver runs without the lock, so a slow name server holds no caller; the result is
    // written under the lock and every waiter is woken.
    std::thread([self = shared_from_this(), address] {
        const QString name = self->m_resolver(address);
        std::lock_guard done(self->m_mutex);
        Entry &entry = self->m_entries[address];
        entry.name = name;
        entry.done = true;
        entry.at = std::chrono::steady_clock::now();
        --self->m_inFlight;
        self->m_resolved.notify_all();
    }).detach();
    return true;
}

std::optional<QString> NameCache::tryLookup(const QString &address)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(m_mutex);
    // A refused start gives an empty name rather than nullopt, so the listener stops waiting for
    // it.
    if (!startLookup(address, now))
        return QString();
    const auto it = m_entries.constFind(address);
    if (it != m_entries.cend() && it->done)
        return it->name;
    return std::nullopt;
}

QString NameCache::lookup(const QString &address, std::chrono::milliseconds wait)
{
    const auto now = std::chrono::steady_clock::now();
    std::unique_lock lock(m_mutex);
    if (!startLookup(address, now))
        return {};
    if (!m_resolved.wait_for(lock, wait, [&] {
            auto e = m_entries.constFind(address);
            return e != m_entries.cend() && e->done;
        }))
        return {};
    return m_entries.value(address).name;
}

} // namespace tarnwick
