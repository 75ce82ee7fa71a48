#include "supervision/HostResolver.h"

#include "platform/core/Trace.h"
#include "platform/core/WorkerThread.h"

#include <QThread>

#include <arpa/inet.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>

namespace tarnwick {

// What the worker shares with the object. Names and answers travel here under the mutex, and
// Qt's queue only wakes the other side: ThreadSanitizer sees this mutex, not Qt's locking.
struct HostResolver::Shared
{
    std::mutex mutex;
    QStringList pending;                      // to resolve, in order
    QList<std::pair<QString, QString>> found; // name and address, not yet emitted
    bool closing = false;                     // the object is going: nothing more is posted
};

class HostResolver::Worker : public QObject
{
    Q_OBJECT
public:
    Worker(std::shared_ptr<Shared> shared, HostResolver *target)
        : m_shared(std::move(shared)), m_target(target)
    {}
    ~Worker() override
    {
        std::lock_guard lock(m_shared->mutex); // orders the thread's end after the last post
    }

    Q_INVOKABLE void resolvePending()
    {
        for (;;) {
            QString name;
            {
                std::lock_guard lock(m_shared->mutex);
                if (m_shared->closing || m_shared->pending.isEmpty())
                    return;
                name = m_shared->pending.takeFirst();
            }
            const QString address = addressOf(name);
            if (address.isEmpty()) {
                trace(QStringLiteral("Nadzor: računar \"%1\" nema IPv4 adresu").arg(name));
                continue;
            }
            // Posted under the lock: the object's end waits for it, so the target is alive.
            std::lock_guard lock(m_shared->mutex);
            if (m_shared->closing)
                return;
            m_shared->found.append({name, address});
            QMetaObject::invokeMethod(m_target, "takeResults", Qt::QueuedConnection);
        }
    }

private:
    std::shared_ptr<Shared> m_shared;
    HostResolver *m_target;
};

HostResolver::HostResolver(QObject *parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()), m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(QStringLiteral("thResolve"));
    m_worker = new Worker(m_shared, this);
    m_worker->moveToThread(m_thread.get());
    connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    startWorkerThread(*m_thread);
}

HostResolver::~HostResolver()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->closing = true;
    }
    joinWorkerThread(m_thread, joinBoundMs, m_shared->mutex);
}

void HostResolver::takeResults()
{
    QList<std::pair<QString, QString>> found;
    {
        std::lock_guard lock(m_shared->mutex);
        found.swap(m_shared->found);
    }
    for (const auto &[name, address] : found)
        Q_EMIT resolved(name, address);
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
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->pending += names;
    }
    QMetaObject::invokeMethod(m_worker, "resolvePending", Qt::QueuedConnection);
    std::lock_guard lock(m_shared->mutex); // orders the wake-up before the worker's end
}

} // namespace tarnwick

#include "HostResolver.moc"
