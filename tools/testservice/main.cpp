// tarnwick-testservice: stands in for a communication service. It sends registration frames to a
// monitor, sends QUIT frames, and answers the subscription command that a monitor sends back.
#include "tools/testservice/Frames.h"
#include "tools/testservice/RegistrationStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace testservice;

namespace {

std::atomic<bool> stopRequested{false};
extern "C" void onStopSignal(int)
{
    stopRequested = true;
}

std::mutex outputMutex;
void say(const QString &line)
{
    std::lock_guard lock(outputMutex);
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

struct Options
{
    QString host = QStringLiteral("127.0.0.1");
    int port = 1972;
    double rate = 0;
    qint64 count = 1;
    int senders = 1;
    QStringList cards;
    QStringList terminals;
    QStringList events;
    QString format = QStringLiteral("REG1");
    bool realistic = false;
    bool heavy = false; // the denser mix of events, for load tests
    QString storeFile;  // the database that each registration sent is stored in
    bool split = false;
    bool quit = false;
    int quitEvery = 0;
    int listenPort = -1;
    bool quiet = false;
    bool stamp = false;
    bool seeded = false;
    bool serial = false;
    double malformed = 0;
    double cutShare = 0;
    int idle = 0;
    quint64 seed = 0;
    QString idsFile;
};

enum class SendResult
{
    Sent,
    Refused,
    Failed
};

in_addr resolveHost(const QString &host)
{
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    in_addr address = {};
    if (::getaddrinfo(host.toLocal8Bit().constData(), nullptr, &hints, &found) == 0 && found) {
        address = reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr;
        ::freeaddrinfo(found);
    }
    return address;
}

// A connection to the monitor: the descriptor, or -1 with errno set.
int connectTo(const in_addr &host, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr = host;
    to.sin_port = htons(quint16(port));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// One connection, one frame, closed; split sends it in two segments with a short gap, reset
// closes with a reset instead of an orderly end.
SendResult sendFrame(const in_addr &host, int port, const QByteArray &frame, bool split,
                     bool reset = false)
{
    const int fd = connectTo(host, port);
    if (fd < 0)
        return errno == ECONNREFUSED ? SendResult::Refused : SendResult::Failed;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    bool ok;
    if (split) {
        const qsizetype half = frame.size() - frame.size() / 3; // inside the data part
        ok = ::send(fd, frame.constData(), size_t(half), MSG_NOSIGNAL) == half;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ok = ok && ::send(fd, frame.constData() + half, size_t(frame.size() - half),
                          MSG_NOSIGNAL) == frame.size() - half;
    } else {
        ok = ::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL) == frame.size();
    }
    if (reset) {
        const linger abort = {1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    ::close(fd);
    return ok ? SendResult::Sent : SendResult::Failed;
}

class FrameMaker
{
public:
    FrameMaker(const Options &o, quint32 seed) : m_o(o), m_random(seed) {}

    // Frame number i of a seeded run is the same whichever sender makes it.
    void startFrame(qint64 i)
    {
        std::seed_seq seq{quint32(m_o.seed), quint32(m_o.seed >> 32), quint32(i),
                          quint32(quint64(i) >> 32)};
        m_random.seed(seq);
    }
    std::mt19937 &random() { return m_random; }

    // With serial, the port token is the frame's number i + 1, so that a checker can tell every
    // frame apart in the monitor's list.
    FrameParts next(qint64 i)
    {
        QByteArray format = m_o.format.toLatin1();
        if (format == "mix" || m_o.realistic)
            format = pick(2) ? "REG2" : "REG1";
        QByteArray media = card();
        QByteArray code;
        if (!m_o.events.isEmpty()) {
            code = m_o.events[pick(m_o.events.size())].toLatin1();
        } else if (m_o.realistic) {
            // Shares in thousandths. The calm mix raises about one alarm a minute at three
            // registrations a second, which an operator can follow; the heavy one about 25.
            const int alarms = m_o.heavy ? 50 : 3, forced = m_o.heavy ? 40 : 2,
                      unknown = m_o.heavy ? 60 : 3, sensors = m_o.heavy ? 50 : 30;
            const int roll = pick(1000);
            if (roll < alarms) { // alarm opened or closed
                format = "REG2";
                code = pick(2) ? "AE" : "AF";
            } else if (roll < alarms + forced) { // forced entry: REG1 carries it in the media field
                format = "REG1";
                code = "15";
                media = QByteArray::number(150 + pick(4), 16).toUpper().rightJustified(8, '0');
            } else if (roll < alarms + forced + unknown) { // a card nobody holds
                media = QByteArray::number(0xF0000000u + quint32(pick(0xFFFFFF)), 16).toUpper();
                code = format == "REG2" ? "01" : "1";
            } else if (roll < alarms + forced + unknown + sensors) { // a sensor opened or closed
                format = "REG2";
                code = QByteArray::number(0x80 + pick(8), 16).toUpper();
            } else {
                code = format == "REG2" ? "01" : "1";
            }
        } else {
            code = format == "REG2" ? "01" : "1";
        }
        if (m_o.stamp) // a latency measurement reads the moment of sending back from the row
            media =
                QByteArray::number(qint64(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count()),
                                   16)
                    .toUpper()
                    .rightJustified(16, '0');
        const QDateTime now = QDateTime::currentDateTime();
        QByteArray terminal = m_o.terminals.isEmpty()
                                  ? QByteArray::number(1 + pick(8))
                                  : m_o.terminals[pick(m_o.terminals.size())].toLatin1();
        if (format == "REG2") {
            bool ok = false;
            const int n = terminal.toInt(&ok);
            if (ok)
                terminal = QByteArray::number(n, 16).toUpper();
        }
        const QByteArray data = media + ',' + now.toString(QStringLiteral("dd.MM.yy")).toLatin1() +
                                ',' + now.toString(QStringLiteral("HH:mm:ss")).toLatin1() + ',' +
                                code + ',' + terminal;
        const QByteArray comPort = QByteArray::number(1 + pick(4));
        return {format, m_o.serial ? QByteArray::number(i + 1) : comPort, data};
    }

private:
    int pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(m_random)); }
    QByteArray card()
    {
        if (!m_o.cards.isEmpty())
            return m_o.cards[pick(m_o.cards.size())].toLatin1();
        return QByteArray::number(0x10000000u + quint32(pick(0xFFFFFF)), 16).toUpper();
    }

    const Options &m_o;
    std::mt19937 m_random;
};

// Cards and terminals of an installation's database: the card number the controllers report is
// the first eight of the last ten characters of IDNo.
bool readDatabase(const QString &file, Options &o)
{
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("testservice"));
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            return false;
        QSqlQuery q(db);
        if (o.cards.isEmpty() && q.exec(QStringLiteral("SELECT IDNo FROM viewMediaIDActive"))) {
            while (q.next()) {
                const QString id = q.value(0).toString().trimmed();
                if (!id.isEmpty())
                    o.cards << id.right(10).left(8);
            }
        }
        if (o.terminals.isEmpty() && q.exec(QStringLiteral("SELECT IDTerminala FROM Terminal"))) {
            while (q.next())
                o.terminals << q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("testservice"));
    return !o.cards.isEmpty() || !o.terminals.isEmpty();
}

// Answers subscription commands on listenFd: reads up to the first ".", prints it, replies.
bool answerOneSubscription(int listenFd)
{
    while (!stopRequested) {
        pollfd p = {listenFd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // The command is a frame: six tokens each ended by a space, then as many bytes as the
        // third token says (the data part and its ".").
        QByteArray command;
        int spaces = 0;
        qint64 rest = -1;
        char c;
        while (rest != 0) {
            pollfd r = {fd, POLLIN, 0};
            if (::poll(&r, 1, 30000) <= 0 || ::recv(fd, &c, 1, 0) != 1)
                break;
            command.append(c);
            if (rest > 0) {
                --rest;
            } else if (c == ' ' && ++spaces == 6) {
                const QList<QByteArray> tokens = command.split(' ');
                rest = std::max(1LL, tokens.value(2).toLongLong());
            }
        }
        say(QStringLiteral("subscription: ") + QString::fromLatin1(command));
        const char reply[] = "TSvc 1 0000003 OK.";
        ::send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL);
        ::close(fd);
        return true;
    }
    return false;
}

int listenOn(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(quint16(port));
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 5) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Holds o.idle connections open without sending a byte until done, opening a new one for each
// that the monitor ends (it gives silent connections up after its read limit).
void holdIdle(const in_addr &host, const Options &o, const std::atomic<bool> &done,
              std::atomic<qint64> &opened, std::atomic<qint64> &ended)
{
    std::vector<pollfd> held;
    while (!done && !stopRequested) {
        while (int(held.size()) < o.idle) {
            const int fd = connectTo(host, o.port);
            if (fd < 0)
                break;
            held.push_back({fd, POLLIN, 0});
            ++opened;
        }
        if (::poll(held.data(), nfds_t(held.size()), 100) <= 0)
            continue;
        for (size_t i = 0; i < held.size();) {
            char c;
            if (held[i].revents && ::recv(held[i].fd, &c, 1, MSG_DONTWAIT) <= 0) {
                ::close(held[i].fd);
                held.erase(held.begin() + long(i));
                ++ended;
            } else {
                ++i;
            }
        }
    }
    for (const pollfd &p : held)
        ::close(p.fd);
}

// The numbers (1, 2, ...) of the frames that were sent and that the listener takes, one a line.
bool writeTaken(const QString &file, const std::vector<char> &taken)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "tarnwick-testservice: cannot write %s\n", qPrintable(file));
        return false;
    }
    QByteArray text;
    for (size_t i = 0; i < taken.size(); ++i) {
        if (taken[i])
            text += QByteArray::number(qint64(i) + 1) + '\n';
    }
    return f.write(text) == text.size();
}

const char *const helpText =
    R"(Stands in for a communication service of the access-control installation.

Sends registration frames to a Tarnwick monitor, one TCP connection per frame, in the listener's
frame format ("TSvc 1 <length> Prvk <port> REG1|REG2 card,dd.mm.yy,hh:mm:ss,event,terminal."),
sends QUIT frames and answers the subscription command that the monitor sends back.

Examples:
  tarnwick-testservice --count 100 --rate 10               100 frames, ten a second
  tarnwick-testservice --db demo.db --mix realistic --count 0   until Ctrl+C
  tarnwick-testservice --quit --listen 15027               QUIT, then print the subscription

It prints each frame it sent (only a summary with --quiet) and how many connections were
refused. Exit status: 0 when every frame was sent (and, with --quit --listen, the subscription
arrived), 1 otherwise, 2 for bad arguments.)";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick-testservice"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(helpText));
    parser.addHelpOption();
    auto option = [&](const char *name, const char *description, const char *value = nullptr,
                      const char *def = nullptr) {
        QCommandLineOption o(QString::fromLatin1(name), QString::fromLatin1(description));
        if (value) {
            o.setValueName(QString::fromLatin1(value));
            if (def)
                o.setDefaultValue(QString::fromLatin1(def));
        }
        parser.addOption(o);
    };
    option("host", "Monitor's address (default 127.0.0.1).", "HOST", "127.0.0.1");
    option("port", "Monitor's listener port (default 1972).", "PORT", "1972");
    option("rate", "Frames per second, 0 = as fast as possible (default 0).", "N", "0");
    option("count", "Frames to send, 0 = until SIGTERM/SIGINT (default 1).", "N", "1");
    option("senders", "Parallel connections (default 1).", "N", "1");
    option("db",
           "SQLite database of the installation: cards from viewMediaIDActive.IDNo, "
           "terminals from Terminal.IDTerminala.",
           "FILE");
    option("cards", "Card numbers to use, comma-separated.", "LIST");
    option("terminals", "Terminal numbers to use, comma-separated (decimal).", "LIST");
    option("events", "Event codes to use, comma-separated, as the frame carries them.", "LIST");
    option("format", "REG1, REG2 or mix (default REG1).", "FORMAT", "REG1");
    option("mix",
           "realistic: mostly identifications of known cards, now and then an alarm "
           "(REG2 AE/AF), a forced entry, an unknown card, a sensor event (about one alarm "
           "in 300 registrations); heavy: the same with an alarm in every 7, for load tests.",
           "KIND");
    option("no-store", "Do not store the registrations sent in the --db database (load tests).");
    option("split", "Send each frame in two TCP segments.");
    option("quit", "Send one QUIT frame and exit (after answering, with --listen).");
    option("quit-every", "Send a QUIT frame every SECONDS while sending.", "SECONDS");
    option("listen",
           "Listen for the subscription command on PORT, print it and answer with a "
           "reply ending in \".\".",
           "PORT");
    option("quiet", "Only a summary line at the end.");
    option("stamp", "Card field = the moment the frame is made, in microseconds since 1970 "
                    "(16 hexadecimal digits), for measuring the time to the listed row.");
    option("malformed",
           "Share (0..1) of the frames that are malformed: bad length tokens, missing fields, "
           "binary junk, lengths above 2049.",
           "SHARE", "0");
    option("cut-share", "Share (0..1) of the connections that close before the fifth field.",
           "SHARE", "0");
    option("idle", "Hold N connections open without sending anything while sending.", "N", "0");
    option("seed",
           "Seed: the same seed, count and options give the same frames (but their "
           "date and time).",
           "N");
    option("serial", "Port token = the frame's number (1, 2, ...), to tell frames apart.");
    option("ids",
           "Write the numbers of the frames the listener takes as registrations to FILE, "
           "one a line (with --count).",
           "FILE");
    parser.process(app);

    Options o;
    bool ok = true;
    auto number = [&](const char *name) {
        bool good = false;
        const double v = parser.value(QString::fromLatin1(name)).toDouble(&good);
        if (!good || v < 0) {
            std::fprintf(stderr, "tarnwick-testservice: --%s needs a number\n", name);
            ok = false;
        }
        return v;
    };
    o.host = parser.value(QStringLiteral("host"));
    o.port = int(number("port"));
    o.rate = number("rate");
    o.count = qint64(number("count"));
    o.senders = std::max(1, int(number("senders")));
    auto list = [&](const char *name) {
        return parser.value(QString::fromLatin1(name)).split(u',', Qt::SkipEmptyParts);
    };
    o.cards = list("cards");
    o.terminals = list("terminals");
    o.events = list("events");
    o.stamp = parser.isSet(QStringLiteral("stamp"));
    o.serial = parser.isSet(QStringLiteral("serial"));
    o.malformed = number("malformed");
    o.cutShare = number("cut-share");
    o.idle = int(number("idle"));
    if (parser.isSet(QStringLiteral("seed"))) {
        o.seeded = true;
        o.seed = quint64(number("seed"));
    }
    o.idsFile = parser.value(QStringLiteral("ids"));
    if (!o.idsFile.isEmpty() && o.count <= 0) {
        std::fprintf(stderr, "tarnwick-testservice: --ids needs --count\n");
        ok = false;
    }
    o.format = parser.value(QStringLiteral("format"));
    if (o.format != QLatin1String("REG1") && o.format != QLatin1String("REG2") &&
        o.format != QLatin1String("mix")) {
        std::fprintf(stderr, "tarnwick-testservice: --format is REG1, REG2 or mix\n");
        ok = false;
    }
    if (parser.isSet(QStringLiteral("mix"))) {
        const QString mix = parser.value(QStringLiteral("mix"));
        o.heavy = mix == QLatin1String("heavy");
        o.realistic = o.heavy || mix == QLatin1String("realistic");
        if (!o.realistic) {
            std::fprintf(stderr, "tarnwick-testservice: --mix is realistic or heavy\n");
            ok = false;
        }
    }
    o.split = parser.isSet(QStringLiteral("split"));
    o.quit = parser.isSet(QStringLiteral("quit"));
    if (parser.isSet(QStringLiteral("quit-every")))
        o.quitEvery = int(number("quit-every"));
    if (parser.isSet(QStringLiteral("listen")))
        o.listenPort = int(number("listen"));
    o.quiet = parser.isSet(QStringLiteral("quiet"));
    if (ok && parser.isSet(QStringLiteral("db")) &&
        !readDatabase(parser.value(QStringLiteral("db")), o)) {
        std::fprintf(stderr, "tarnwick-testservice: no cards or terminals in %s\n",
                     qPrintable(parser.value(QStringLiteral("db"))));
        return 1;
    }
    if (!ok)
        return 2;
    if (parser.isSet(QStringLiteral("db")) && !parser.isSet(QStringLiteral("no-store")))
        o.storeFile = parser.value(QStringLiteral("db"));
    RegistrationStore store;
    if (!o.storeFile.isEmpty() && !store.open(o.storeFile)) {
        std::fprintf(stderr, "tarnwick-testservice: cannot store registrations in %s: %s\n",
                     qPrintable(o.storeFile), qPrintable(store.error()));
        return 1;
    }

    struct sigaction sa = {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);

    const in_addr host = resolveHost(o.host);
    int listenFd = -1;
    if (o.listenPort >= 0) {
        listenFd = listenOn(o.listenPort);
        if (listenFd < 0) {
            std::fprintf(stderr, "tarnwick-testservice: cannot listen on %d: %s\n", o.listenPort,
                         std::strerror(errno));
            return 1;
        }
        sockaddr_in a = {};
        socklen_t n = sizeof a;
        ::getsockname(listenFd, reinterpret_cast<sockaddr *>(&a), &n);
        o.listenPort = ntohs(a.sin_port);
        if (!o.quiet)
            say(QStringLiteral("listening for the subscription on port %1").arg(o.listenPort));
    }
    const QByteArray quitFrame =
        "TSvc 1 QUIT " + QByteArray::number(o.listenPort >= 0 ? o.listenPort : 0) + ".";

    if (o.quit) {
        const SendResult r = sendFrame(host, o.port, quitFrame, false);
        say(QStringLiteral("QUIT %1").arg(r == SendResult::Sent      ? QStringLiteral("sent")
                                          : r == SendResult::Refused ? QStringLiteral("refused")
                                                                     : QStringLiteral("failed")));
        if (r != SendResult::Sent)
            return 1;
        if (listenFd < 0)
            return 0;
        return answerOneSubscription(listenFd) ? 0 : 1;
    }

    std::atomic<qint64> sent{0}, refused{0}, failed{0}, quits{0};
    std::atomic<qint64> next{0};
    std::atomic<qint64> kinds[frameKindCount] = {};
    // Per frame of a counted run, for --ids: 1 once it was sent and the listener takes it.
    std::vector<char> taken(o.idsFile.isEmpty() ? 0 : size_t(o.count), 0);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int s = 0; s < o.senders; ++s) {
        threads.emplace_back([&, s] {
            FrameMaker maker(o, quint32(QDateTime::currentMSecsSinceEpoch()) + quint32(s) * 7919u);
            while (!stopRequested) {
                const qint64 i = next++;
                if (o.count > 0 && i >= o.count)
                    break;
                if (o.rate > 0) // frame i leaves at start + i / rate
                    std::this_thread::sleep_until(
                        start + std::chrono::microseconds(qint64(1e6 * double(i) / o.rate)));
                if (o.seeded)
                    maker.startFrame(i);
                const FrameParts parts = maker.next(i);
                const FrameKind kind = pickKind(maker.random(), o.malformed, o.cutShare);
                const WireFrame wire = spoil(kind, parts, maker.random());
                // The service stores what its controllers report whether or not a monitor
                // listens; a frame spoiled on its way is still the registration it carried.
                if (store.isOpen() && !store.add(parts))
                    std::fprintf(stderr, "tarnwick-testservice: not stored: %s\n",
                                 qPrintable(store.error()));
                switch (sendFrame(host, o.port, wire.bytes, o.split, wire.reset)) {
                case SendResult::Sent:
                    ++sent;
                    ++kinds[int(kind)];
                    if (!taken.empty())
                        taken[size_t(i)] = listenerTakes(kind);
                    if (!o.quiet)
                        say(QStringLiteral("sent: ") + QString::fromLatin1(wire.bytes));
                    break;
                case SendResult::Refused:
                    ++refused;
                    break;
                case SendResult::Failed:
                    ++failed;
                    break;
                }
            }
        });
    }
    std::atomic<bool> sendingDone{false};
    std::thread quitter;
    if (o.quitEvery > 0) {
        quitter = std::thread([&] {
            auto at = std::chrono::steady_clock::now();
            while (!stopRequested && !sendingDone) {
                at += std::chrono::seconds(o.quitEvery);
                while (!stopRequested && !sendingDone && std::chrono::steady_clock::now() < at)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (stopRequested || sendingDone)
                    break;
                if (sendFrame(host, o.port, quitFrame, false) == SendResult::Sent) {
                    ++quits;
                    if (!o.quiet)
                        say(QStringLiteral("QUIT sent"));
                }
            }
        });
    }
    std::thread idler;
    std::atomic<qint64> idleOpened{0}, idleEnded{0};
    if (o.idle > 0)
        idler = std::thread([&] { holdIdle(host, o, sendingDone, idleOpened, idleEnded); });
    std::thread answering;
    if (listenFd >= 0)
        answering = std::thread([&] {
            while (!stopRequested && !sendingDone)
                answerOneSubscription(listenFd);
        });
    for (std::thread &t : threads)
        t.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sendingDone = true;
    if (quitter.joinable())
        quitter.join();
    if (idler.joinable())
        idler.join();
    if (answering.joinable()) {
        stopRequested = true;
        answering.join();
    }
    say(QStringLiteral("summary: sent %1 frames in %2 s (%3/s), refused %4, failed %5, QUIT %6")
            .arg(sent.load())
            .arg(seconds, 0, 'f', 3)
            .arg(seconds > 0 ? double(sent.load()) / seconds : 0.0, 0, 'f', 0)
            .arg(refused.load())
            .arg(failed.load())
            .arg(quits.load()));
    if (o.malformed > 0 || o.cutShare > 0 || o.idle > 0 || !taken.empty()) {
        QStringList counts;
        qint64 takes = 0;
        for (int k = 0; k < frameKindCount; ++k) {
            counts << QStringLiteral("%1 %2")
                          .arg(QString::fromLatin1(kindName(FrameKind(k))))
                          .arg(kinds[k].load());
            if (listenerTakes(FrameKind(k)))
                takes += kinds[k];
        }
        say(QStringLiteral("kinds: %1; idle connections %2 (%3 ended by the monitor); "
                           "registrations the listener takes %4")
                .arg(counts.join(QStringLiteral(", ")))
                .arg(idleOpened.load())
                .arg(idleEnded.load())
                .arg(takes));
    }
    if (!taken.empty() && !writeTaken(o.idsFile, taken))
        return 1;
    return refused == 0 && failed == 0 ? 0 : 1;
}
