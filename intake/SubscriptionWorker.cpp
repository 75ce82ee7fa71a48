/*
 * Turns a QUIT request into a subscription command sent to the service that asked. run() registers
 * each service (address and port) once and starts a detached thread on serve(), which pauses and
 * then calls attempt() until a connection is made, a local setting fails, or the worker stops. The
 * pause between attempts doubles each time. Shared is held by shared_ptr, so threads that outlive
 * stop() still have its mutex, map and wake eventfd. stop() writes the eventfd, which ends every
 * poll in pause(), connectOnce() and SocketSource at once, and signals are emitted only through
 * withWorker(), which does nothing after stop() clears the worker.
 */
#include "intake/SubscriptionWorker.h"

#include "intake/FrameParser.h"
#include "intake/FrameReader.h"
#include "intake/IntakeTiming.h"
#include "intake/SocketSource.h"
#include "platform/catalogue/Translation.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnwick {

namespace {
using namespace std::chrono_literals;
// One connection attempt to an unreachable computer is not left to the system's two minutes.
constexpr auto attemptLimit = 5s;

QString addressText(const in_addr &address)
{
    // The buffer is zero-filled, so an address inet_ntop cannot write gives an empty string.
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return QString::fromLatin1(text);
}

// Only the first IPv4 result is used. An empty host returns nullopt without a lookup. The address
// is copied out before freeaddrinfo releases the list.
std::optional<in_addr> resolve(const QString &host)
{
    if (host.isEmpty())
        return std::nullopt;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.toLocal8Bit().constData(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    const in_addr address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return address;
}

// Owns one descriptor and closes it on scope exit. Setting fd to -1 hands it to someone else, as
// connectOnce does when it returns a connected socket.
struct Socket
{
    int fd = -1;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace

// Each of the first four dot-separated parts must be a number from 0 to 255, or Error is thrown.
// Both checks run before any formatting, so a fixed-width command is produced or nothing is.
QString subscriptionCommand(const QString &commandToken, const QString &address, int port)
{
    const QStringList parts = address.split(u'.');
    int numbers[4] = {};
    bool ok = parts.size() >= 4;
    for (int i = 0; ok && i < 4; ++i) {
        numbers[i] = parts[i].toInt(&ok);
        ok = ok && numbers[i] >= 0 && numbers[i] <= 255;
    }
    if (!ok)
        throw Error(Tr::tr("Adresa računara \"%1\" nije ispravna IPv4 adresa").arg(address));
    if (port < 1 || port > 65535)
        throw Error(Tr::tr("Lokalni IP port \"%1\" nije ispravan broj porta").arg(port));
    return QString::asprintf("BrNx 1 0000022 TaWk %s rSTR %s,%s", qPrintable(commandToken),
                             qPrintable(QString::asprintf("%3.3d.%3.3d.%3.3d.%3.3d", numbers[0],
                                                          numbers[1], numbers[2], numbers[3])),
                             qPrintable(QString::asprintf("%5.5d", port))) +
           QLatin1Char('.');
}

QString announcedAddress(const QString &hostAddress, const QString &connectionAddress)
{
    if (hostAddress.startsWith(QLatin1String("127.")) && !connectionAddress.isEmpty())
        return connectionAddress;
    return hostAddress;
}

QString localHostAddress()
{
    char name[256] = {};
    // One byte is left out of the size, so the zero-filled buffer stays terminated even if the
    // name is cut short.
    if (::gethostname(name, sizeof name - 1) != 0)
        throw Error(QString::fromLocal8Bit(std::strerror(errno)));
    const std::optional<in_addr> address = resolve(QString::fromLocal8Bit(name));
    if (!address)
        throw Error(Tr::tr("Računar \"%1\" nema IPv4 adresu").arg(QString::fromLocal8Bit(name)));
    return addressText(*address);
}

// State owned jointly by the worker and every serve thread, so a thread still running after the
// worker is destroyed touches only this block.
struct SubscriptionWorker::Shared
{
    mutable std::mutex mutex; // guards everything below but wakeFd
    std::condition_variable changed;
    SubscriptionWorker *worker = nullptr; // null once stopped: signals go nowhere then
    std::function<QVariant()> localPort;
    bool stopped = false;
    struct Service
    {
        SubscriptionRequest request;
    };
    std::map<QString, Service> services;
    // Serve threads started and not yet ended. run increments it under the lock, serve decrements
    // it, and stop waits on changed until it reaches 0.
    int threads = 0;
    QString lastFailure;
    // Written once by stop and never read back, so it stays readable and every later poll on it
    // returns at once.
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC); // readable once stopped

    ~Shared() { ::close(wakeFd); }

    bool isStopped() const
    {
        std::lock_guard lock(mutex);
        return stopped;
    }
    // Waits, ending early when stopped; false when stopped.
    bool pause(std::chrono::milliseconds wait) const
    {
        pollfd wake = {wakeFd, POLLIN, 0};
        const auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            // ceil keeps a remainder under a millisecond from becoming a 0 ms poll. For example,
            // 0.4 ms left polls for 1 ms.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            // A timeout (0) loops to recompute what is left. A readable wake descriptor ends the
            // wait early, and the return value then depends on isStopped.
            if (::poll(&wake, 1, int(left.count())) != 0 && errno != EINTR)
                break;
        }
        return !isStopped();
    }
    // Runs f with the worker while it is there (f emits its signals).
    template <typename F> void withWorker(F f)
    {
        // The mutex is held while f runs, so stop() cannot clear worker during an emission. A slot
        // connected directly runs under this non-recursive mutex and must not call run or anything
        // else that locks it.
        std::lock_guard lock(mutex);
        if (worker)
            f(*worker);
    }

    // One connection attempt; -1 with the reason in why when it was not made.
    int connectOnce(const QString &address, quint16 port, QString &why) const
    {
        const auto failed = [&why](int error) {
            why = QString::fromLocal8Bit(std::strerror(error));
            return -1;
        };
        in_addr to_addr = {};
        // Only dotted IPv4 text is accepted; no name is resolved here.
        if (::inet_pton(AF_INET, address.toLatin1().constData(), &to_addr) != 1) {
            why = Tr::tr("Adresa servisa \"%1\" nije ispravna").arg(address);
            return -1;
        }
        Socket s;
        s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (s.fd < 0)
            return failed(errno);
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_addr = to_addr;
        to.sin_port = htons(port);
        if (::connect(s.fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
            if (errno != EINPROGRESS)
                return failed(errno);
            pollfd fds[2] = {{s.fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
            int ready;
            // An interrupted poll starts again with the full attemptLimit.
            while ((ready = ::poll(fds, 2, int(std::chrono::milliseconds(attemptLimit).count()))) <
                       0 &&
                   errno == EINTR) {
            }
            if (ready < 0)
                return failed(errno);
            if (ready == 0)
                return failed(ETIMEDOUT);
            // Stopping leaves why unchanged; the caller checks isStopped before reporting
            // anything.
            if (fds[1].revents)
                return -1; // stopping: nothing to say about the service
            int error = 0;
            socklen_t length = sizeof error;
            // Once the socket is writable, SO_ERROR holds the result of the pending connect, for
            // example a refused connection.
            if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                return failed(errno);
            if (error != 0)
                return failed(error);
        }
        const int flags = ::fcntl(s.fd, F_GETFL);
        ::fcntl(s.fd, F_SETFL, flags & ~O_NONBLOCK);
        // Ownership passes to the caller. Clearing s.fd keeps the destructor from closing the
        // descriptor.
        const int fd = s.fd;
        s.fd = -1;
        return fd;
    }
};

namespace {
QString serviceKey(const SubscriptionRequest &request, int port)
{
    return request.serviceAddress + QLatin1Char(':') + QString::number(port);
}
} // namespace

SubscriptionWorker::SubscriptionWorker(std::function<QVariant()> localPort, QObject *parent)
    : QObject(parent), m_shared(std::make_shared<Shared>())
{
    // Set before any thread can exist, so no lock is needed yet.
    m_shared->worker = this;
    m_shared->localPort = std::move(localPort);
}

SubscriptionWorker::~SubscriptionWorker()
{
    // Serve threads then no longer reach this object or call localPort.
    stop();
}

bool SubscriptionWorker::run(const SubscriptionRequest &request)
{
    // A 0 from parseServicePort is taken as an invalid port. The same trimmed text is parsed again
    // by serve for each attempt.
    const int port = parseServicePort(request.servicePort.trimmed());
    if (port == 0) {
        trace(QStringLiteral("thConnect: port servisa \"%1\" sa računara %2 nije ispravan")
                  .arg(request.servicePort.left(200), request.serviceAddress));
        return false;
    }
    const QString key = serviceKey(request, port);
    // The stopped check, the insertion and the thread count are done under one lock, so stop()
    // either rejects this request or waits for its thread.
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->stopped)
        return false;
    if (auto it = m_shared->services.find(key); it != m_shared->services.end()) {
        // The running thread copies the request before each attempt, so the newer one is used from
        // the next attempt on.
        it->second.request = request; // the newer QUIT replaces the one that waits
        return true;
    }
    if (int(m_shared->services.size()) >= maxServices) {
        trace(QStringLiteral("thConnect: previše servisa, QUIT sa %1 odbačen").arg(key));
        return false;
    }
    m_shared->services[key] = Shared::Service{request};
    ++m_shared->threads;
    // The thread keeps its own shared_ptr copy, so Shared lives until the last thread ends.
    std::thread(&SubscriptionWorker::serve, m_shared, key).detach();
    return true;
}

void SubscriptionWorker::stop()
{
    std::unique_lock lock(m_shared->mutex);
    // The wake is written only once; later calls of stop just wait again, up to stopLimit.
    if (!m_shared->stopped) {
        m_shared->stopped = true;
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_shared->wakeFd, &one, sizeof one);
    }
    // serve decrements threads under the lock and then notifies, so the predicate sees each thread
    // end.
    m_shared->changed.wait_for(lock, stopLimit, [&] { return m_shared->threads == 0; });
    if (m_shared->threads > 0)
        trace(QStringLiteral("thConnect: %1 servis(a) nije završilo na vreme")
                  .arg(m_shared->threads));
    // From here on, withWorker emits nothing and attempt reads no port.
    m_shared->worker = nullptr;
    m_shared->localPort = {};
}

bool SubscriptionWorker::isRunning() const
{
    return servicesInProgress() > 0;
}

int SubscriptionWorker::servicesInProgress() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->threads;
}

void SubscriptionWorker::serve(std::shared_ptr<Shared> shared, QString key)
{
    // The service is given the few seconds a QUIT announces before it listens.
    bool go = shared->pause(IntakeTiming::quitPause());
    auto wait = IntakeTiming::connectRetry();
    const auto longest = IntakeTiming::connectRetry() * 60;
    while (go) {
        SubscriptionRequest request;
        {
            std::lock_guard lock(shared->mutex);
            // The entry run inserted stays in the map until this thread erases it, so operator[]
            // finds it. It is copied under the lock because run may replace it.
            request = shared->services[key].request;
        }
        // done starts true, so an exception from attempt (a local setting) reports and then ends
        // this service instead of retrying.
        bool done = true;
        try {
            done = attempt(*shared, request, parseServicePort(request.servicePort.trimmed()));
        } catch (const std::exception &e) {
            const QString message = messageOf(e);
            trace(QStringLiteral("thConnect: ") + message);
            shared->withWorker([&](SubscriptionWorker &w) {
                // Told once while it lasts: every QUIT would otherwise open the same box.
                if (shared->lastFailure != message) {
                    shared->lastFailure = message;
                    Q_EMIT w.failed(message);
                }
            });
        }
        if (done)
            break;
        go = shared->pause(wait);
        // If connectRetry is 1 s, the pauses go 1, 2, 4, 8, 16, 32 s, then stay at 60 s.
        wait = std::min(wait * 2, longest);
    }
    {
        // Once the entry is erased, a later QUIT from this service starts a new thread. The notify
        // comes after the lock is released.
        std::lock_guard lock(shared->mutex);
        shared->services.erase(key);
        --shared->threads;
        if (shared->worker)
            Q_EMIT shared->worker->finished();
    }
    shared->changed.notify_all();
}

// Returns true when nothing more should be tried: stopped, sent, or the send failed. Returns false
// when the connection was not made. Throws Error for a bad host address or local port.
bool SubscriptionWorker::attempt(Shared &shared, const SubscriptionRequest &request, int port)
{
    // 1-3. The monitor's address and the stored port, read now.
    QString address = localHostAddress();
    QVariant stored;
    {
        std::lock_guard lock(shared.mutex);
        if (shared.stopped)
            return true;
        // localPort is called under the mutex, and stop() clears it under the same lock.
        stored = shared.localPort ? shared.localPort() : QVariant();
    }
    bool ok = false;
    const int localPort = stored.toString().trimmed().toInt(&ok);
    if (!ok)
        throw Error(
            Tr::tr("Lokalni IP port \"%1\" nije ispravan broj porta").arg(stored.toString()));
    // The result is discarded. This call only makes a bad address or port throw before any
    // connection is opened.
    subscriptionCommand(request.commandToken, address, localPort); // fails before connecting

    // 4, 6. One attempt at the sender's address, then a second's wait once it accepted.
    Socket s;
    QString why;
    s.fd = shared.connectOnce(request.serviceAddress, quint16(port), why);
    if (s.fd < 0) {
        // A -1 while stopping comes from the wake descriptor and says nothing about the service,
        // so no outcome is emitted.
        if (shared.isStopped())
            return true;
        shared.withWorker([&](SubscriptionWorker &w) {
            Q_EMIT w.outcome(request.serviceAddress, port, false, why);
        });
        return false;
    }
    // False means stop() ran during the wait. The return ends the service, and s closes the
    // connection.
    if (!shared.pause(IntakeTiming::connectRetry()))
        return true;

    sockaddr_in local = {};
    socklen_t length = sizeof local;
    // The local end of the connected socket is the address the service sees. It replaces the
    // host's address only when that address is loopback.
    if (::getsockname(s.fd, reinterpret_cast<sockaddr *>(&local), &length) == 0)
        address = announcedAddress(address, addressText(local.sin_addr));
    // 5, 7. The command and its "." in one send.
    const QString command = subscriptionCommand(request.commandToken, address, localPort);
    const QByteArray bytes = command.toLatin1();
    // Success means the whole command went out in one call. MSG_NOSIGNAL turns a write to a closed
    // peer into an error instead of a signal.
    if (::send(s.fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size()) {
        trace(QStringLiteral("thConnect: %1 -> %2:%3 (%4)")
                  .arg(command, request.serviceAddress)
                  .arg(port)
                  .arg(request.serviceHost));
        shared.withWorker([&](SubscriptionWorker &w) {
            shared.lastFailure.clear();
            Q_EMIT w.sent(command);
            Q_EMIT w.subscribed(request.serviceAddress, port);
        });
        // 8. The reply up to its first ".", kept only for the services' list (its first 200
        // characters); neither its length nor its silence is waited on beyond bounds.
        SocketSource source(s.fd, IntakeTiming::readLimit(), shared.wakeFd);
        TokenReader reader(source);
        const QString reply = QString::fromLatin1(reader.readToken('.', 4096)).trimmed().left(200);
        shared.withWorker([&](SubscriptionWorker &w) {
            Q_EMIT w.outcome(request.serviceAddress, port, true, reply);
        });
    } else {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        shared.withWorker([&](SubscriptionWorker &w) {
            Q_EMIT w.outcome(request.serviceAddress, port, false, why);
        });
    }
    // 9. The connection closes as s goes.
    return true;
}

} // namespace tarnwick
