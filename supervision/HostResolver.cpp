#include "supervision/HostResolver.h"

#include "platform/core/Trace.h"

#include <arpa/inet.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <thread>

namespace tarnwick {

// What the lookup thread shares with the object: the object itself while it lives.
struct HostResolver::Shared
{
    std::mutex mutex;
    HostResolver *target = nullptr;
};

HostResolver::HostResolver(QObject *parent) : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->target = this;
}

HostResolver::~HostResolver()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->target = nullptr;
}

QString HostResolver::addressOf(const QString &name)
{
    const QByteArray host = name.trimmed().toLocal8Bit();
    if (host.isEmpty())
        return {};
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.constData(), nullptr, &hints, &found) != 0 || !found)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    const in_addr address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    ::freeaddrinfo(found);
    return QString::fromLatin1(text);
}

void HostResolver::resolve(const QStringList &names)
{
    if (names.isEmpty())
        return;
    std::thread([shared = m_shared, names] {
        for (const QString &name : names) {
            {
                std::lock_guard lock(shared->mutex);
                if (!shared->target)
                    return;
            }
            const QString address = addressOf(name);
            if (address.isEmpty()) {
                trace(QStringLiteral("Nadzor: računar \"%1\" nema IPv4 adresu").arg(name));
                continue;
            }
            // Posted while the object is known to live; the event goes with it if it is
            // destroyed before the event is handled.
            std::lock_guard lock(shared->mutex);
            if (HostResolver *target = shared->target) {
                QMetaObject::invokeMethod(
                    target, [target, name, address] { Q_EMIT target->resolved(name, address); },
                    Qt::QueuedConnection);
            }
        }
    }).detach();
}

} // namespace tarnwick
