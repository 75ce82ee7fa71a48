#include "intake/SubscriptionWorker.h"

#include "intake/FrameReader.h"
#include "intake/IntakeTiming.h"
#include "intake/SocketSource.h"
#include "platform/catalogue/Translation.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return QString::fromLatin1(text);
}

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
    if (::gethostname(name, sizeof name - 1) != 0)
        throw Error(QString::fromLocal8Bit(std::strerror(errno)));
    const std::optional<in_addr> address = resolve(QString::fromLocal8Bit(name));
    if (!address)
        throw Error(Tr::tr("Računar \"%1\" nema IPv4 adresu").arg(QString::fromLocal8Bit(name)));
    return addressText(*address);
}

SubscriptionWorker::SubscriptionWorker(std::function<QVariant()> localPort, QObject *parent)
    : QObject(parent), m_localPort(std::move(localPort)), m_wakeFd(::eventfd(0, EFD_CLOEXEC))
{}

SubscriptionWorker::~SubscriptionWorker()
{
    stop();
    ::close(m_wakeFd);
}

bool SubscriptionWorker::run(const SubscriptionRequest &request)
{
    std::lock_guard lock(m_mutex);
    if (m_stopped || m_running)
        return false;
    if (m_thread.joinable())
        m_thread.join(); // the previous request has returned: its thread is ending
    m_running = true;
    m_thread = std::thread([this, request] {
        try {
            thConnectExecute(request);
        } catch (const std::exception &e) {
            Q_EMIT failed(messageOf(e));
        }
        m_running = false;
        Q_EMIT finished();
    });
    return true;
}

void SubscriptionWorker::stop()
{
    std::lock_guard lock(m_mutex);
    if (!m_stopped) {
        m_stopped = true;
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    }
    if (m_thread.joinable())
        m_thread.join();
}

bool SubscriptionWorker::pause(std::chrono::milliseconds wait)
{
    pollfd wake = {m_wakeFd, POLLIN, 0};
    while (::poll(&wake, 1, int(wait.count())) < 0 && errno == EINTR) {
    }
    return !m_stopped;
}

int SubscriptionWorker::connectOnce(const QString &host, const QString &fallbackAddress,
                                    quint16 port)
{
    std::optional<in_addr> address = resolve(host);
    if (!address)
        address = resolve(fallbackAddress);
    if (!address)
        return -1;
    Socket s;
    s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s.fd < 0)
        return -1;
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr = *address;
    to.sin_port = htons(port);
    if (::connect(s.fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        if (errno != EINPROGRESS)
            return -1;
        pollfd fds[2] = {{s.fd, POLLOUT, 0}, {m_wakeFd, POLLIN, 0}};
        int ready;
        while ((ready = ::poll(fds, 2, int(std::chrono::milliseconds(attemptLimit).count()))) < 0 &&
               errno == EINTR) {
        }
        if (ready <= 0 || fds[1].revents)
            return -1;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return -1;
    }
    const int flags = ::fcntl(s.fd, F_GETFL);
    ::fcntl(s.fd, F_SETFL, flags & ~O_NONBLOCK);
    const int fd = s.fd;
    s.fd = -1;
    return fd;
}

void SubscriptionWorker::thConnectExecute(const SubscriptionRequest &request)
{
    // 1-3. The monitor's address and the stored port, read now.
    QString address = localHostAddress();
    bool ok = false;
    const QVariant stored = m_localPort ? m_localPort() : QVariant();
    const int localPort = stored.toString().trimmed().toInt(&ok);
    if (!ok)
        throw Error(
            Tr::tr("Lokalni IP port \"%1\" nije ispravan broj porta").arg(stored.toString()));
    subscriptionCommand(request.commandToken, address, localPort); // fails before connecting
    // 4.
    const int servicePort = request.servicePort.trimmed().toInt(&ok);
    if (!ok || servicePort < 1 || servicePort > 65535)
        throw Error(
            Tr::tr("Port servisa \"%1\" nije ispravan broj porta").arg(request.servicePort));

    // 6. One attempt, then a second's wait, until the service accepts.
    Socket s;
    for (;;) {
        if (m_stopped)
            return;
        s.fd = connectOnce(request.serviceHost, request.serviceAddress, quint16(servicePort));
        if (!pause(IntakeTiming::connectRetry()))
            return;
        if (s.fd >= 0)
            break;
    }

    sockaddr_in local = {};
    socklen_t length = sizeof local;
    if (::getsockname(s.fd, reinterpret_cast<sockaddr *>(&local), &length) == 0)
        address = announcedAddress(address, addressText(local.sin_addr));
    // 5, 7. The command and its "." in one send.
    const QString command = subscriptionCommand(request.commandToken, address, localPort);
    const QByteArray bytes = command.toLatin1();
    if (::send(s.fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size()) {
        Q_EMIT sent(command);
        trace(QStringLiteral("thConnect: ") + command);
        // 8. The reply up to its first ".", discarded; a silent service is not waited for
        // longer than any other read.
        SocketSource source(s.fd, IntakeTiming::readLimit(), m_wakeFd);
        TokenReader reader(source);
        reader.readToken('.');
    }
    // 9. The connection closes as s goes.
}

} // namespace tarnwick
