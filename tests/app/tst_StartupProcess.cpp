// The start-up rules need real processes: one instance per user, settings saved when the session
// ends with a signal, untouched when the process is killed.
#include "platform/core/SingleInstanceLock.h"
#include "platform/store/RegistryStore.h"
#include "tests/fixtures/Checked.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarnwick;

class TestStartupProcess : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void firstRunWritesDefaultsOnTerm();
    void secondStartRaisesTheFirst();
    void settingsAreReadOnceTheLockIsHeld();
    void signalsSaveKillDoesNot_data();
    void signalsSaveKillDoesNot();
    void corruptStoreIsKeptAside();
    void unreadableStoreIsKeptAside_data();
    void unreadableStoreIsKeptAside();
    void damagedValuesResetAndToldFirst();
    void failedSaveAtSessionEndDoesNotHoldUp();
    void fullDiskAtSaveKeepsTheOldFile();
    void permissionsOfAnOrdinaryUser_data();
    void permissionsOfAnOrdinaryUser();
    void sessionEndWhileConnectingEndsAtOnce();
    void terminationWhileCatalogueWarningIsOpen();

private:
    QString storePath() const
    {
        return m_home->filePath(QStringLiteral("config/Brennix/Tarnwick.reg"));
    }
    void writeStore(const QByteArray &content);
    // The settings file's bytes; empty when it cannot be read.
    QByteArray storeBytes() const;
    static int awaitReader(const QString &fifo);
    static bool writeAndClose(int fd, const QByteArray &content);
    // inChild runs in the started process before the program does.
    std::unique_ptr<QProcess> start(const std::function<void()> &inChild = {},
                                    const QString &program = {});
    static bool waitForTrace(QProcess &p, const QString &line, int ms = 20000,
                             QByteArray *output = nullptr);
    void prepareDatabase(RegistryStore &store);

    std::unique_ptr<QTemporaryDir> m_home;
    QList<QProcess *> m_running;
};

void TestStartupProcess::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QDir(m_home->path()).mkpath(QStringLiteral("config/Brennix"));
    QDir(m_home->path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(m_home->filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestStartupProcess::cleanup()
{
    for (QProcess *p : m_running) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    qDeleteAll(m_running);
    m_running.clear();
}

QByteArray TestStartupProcess::storeBytes() const
{
    QFile f(storePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestStartupProcess::writeStore(const QByteArray &content)
{
    QFile f(storePath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Waits up to 20 seconds for a reader of a named pipe; the descriptor to write to, or -1.
int TestStartupProcess::awaitReader(const QString &fifo)
{
    QElapsedTimer timer;
    timer.start();
    int fd = -1;
    while (fd < 0 && timer.elapsed() < 20000) {
        // Without a reader a non-blocking open fails at once (ENXIO) instead of waiting.
        fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            QTest::qSleep(20);
    }
    if (fd >= 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool TestStartupProcess::writeAndClose(int fd, const QByteArray &content)
{
    const bool whole = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::close(fd);
    return whole;
}

void TestStartupProcess::prepareDatabase(RegistryStore &store)
{
    // An existing embedded database, so that start-up opens it without asking.
    const QString db = m_home->filePath(QStringLiteral("empty.db"));
    QFile f(db);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    store.setValue(QStringLiteral("fTarnwick"), QStringLiteral("ConnectionString"),
                   RegValue::string(QStringLiteral("Provider=SQLite;Data Source=") + db));
}

std::unique_ptr<QProcess> TestStartupProcess::start(const std::function<void()> &inChild,
                                                    const QString &program)
{
    auto p = std::make_unique<QProcess>();
    if (inChild)
        p->setChildProcessModifier(inChild);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home->filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("HOME"), m_home->path());
    env.insert(QStringLiteral("TARNWICK_TRACE"), QStringLiteral("1")); // the test reads the trace
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(program.isEmpty()
                 ? qEnvironmentVariable("TARNWICK_BINARY_DIR") + QStringLiteral("/app/tarnwick")
                 : program,
             {});
    return p;
}

bool TestStartupProcess::waitForTrace(QProcess &p, const QString &line, int ms, QByteArray *output)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray seen;
    while (timer.elapsed() < ms && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(200);
        seen += p.readAll();
        if (output)
            *output = seen;
        if (QString::fromUtf8(seen).contains(line))
            return true;
    }
    qWarning().noquote() << "output so far:" << seen;
    return false;
}

void TestStartupProcess::firstRunWritesDefaultsOnTerm()
{
    auto p = start();
    QVERIFY(p->waitForStarted());
    QVERIFY(waitForTrace(*p, QStringLiteral("Glavni prozor prikazan")));
    ::kill(pid_t(p->processId()), SIGTERM);
    QVERIFY(p->waitForFinished(15000));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 0);

    RegistryStore store(storePath());
    QCOMPARE(store.load(), RegistryStore::LoadResult::Loaded);
    REQUIRE_VALUE(stored1, store.value(QString(), QStringLiteral("Language")));
    QCOMPARE(stored1.text, QStringLiteral("en"));
    REQUIRE_VALUE(stored2,
                  store.value(QStringLiteral("fTarnwick"), QStringLiteral("MaxListItems")));
    QCOMPARE(stored2.dword, 300u);
    REQUIRE_VALUE(stored3, store.value(QStringLiteral("fTarnwick"), QStringLiteral("ShowCmd")));
    QCOMPARE(stored3.dword, 3u);
    REQUIRE_VALUE(stored4,
                  store.value(QStringLiteral("fTarnwick"), QStringLiteral("dtDateFrom_Date")));
    QVERIFY(stored4.isBinary());
}

void TestStartupProcess::secondStartRaisesTheFirst()
{
    RegistryStore seed(storePath());
    prepareDatabase(seed);
    seed.setValue(QString(), QStringLiteral("Language"), RegValue::string(QStringLiteral("sr")));
    seed.save();

    auto first = start();
    QVERIFY(first->waitForStarted());
    QVERIFY(waitForTrace(*first, QStringLiteral("Glavni prozor prikazan")));
    const QByteArray before = storeBytes();
    QVERIFY(!before.isEmpty());
    const QDateTime mtime = QFileInfo(storePath()).lastModified();

    QElapsedTimer timer;
    timer.start();
    auto second = start();
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY2(timer.elapsed() < 5000, "a second instance must end at once");
    QCOMPARE(second->readAll().contains("Glavni prozor prikazan"), false);
    // The first one brings its window to the front, asked through its local socket.
    QVERIFY(waitForTrace(*first, QStringLiteral("Drugo pokretanje programa: prozor je doveden "
                                                "napred")));
    QVERIFY(QFileInfo(m_home->filePath(QStringLiteral("run/") +
                                       SingleInstanceLock::lockFileName().replace(
                                           QStringLiteral(".lock"), QStringLiteral(".sock"))))
                .exists());
    QCOMPARE(storeBytes(), before);
    QCOMPARE(QFileInfo(storePath()).lastModified(), mtime);
    QCOMPARE(first->state(), QProcess::Running); // the first instance is not disturbed
    ::kill(pid_t(first->processId()), SIGTERM);
    QVERIFY(first->waitForFinished(15000));
    RegistryStore after(storePath());
    after.load();
    REQUIRE_VALUE(stored5, after.value(QString(), QStringLiteral("Language")));
    QCOMPARE(stored5.text, QStringLiteral("sr"));
}

void TestStartupProcess::settingsAreReadOnceTheLockIsHeld()
{
    // The settings file is a named pipe, so the test sees each read and decides what it returns:
    // the early read (for the language) gets one text, any later read another.
    RegistryStore seed(m_home->filePath(QStringLiteral("seed.reg")));
    prepareDatabase(seed);
    seed.setValue(QString(), QStringLiteral("Language"), RegValue::string(QStringLiteral("sr")));
    seed.setValue(QStringLiteral("fTarnwick"), QStringLiteral("MaxListItems"),
                  RegValue::number(111));
    seed.save();
    QFile seedFile(seed.filePath());
    QVERIFY(seedFile.open(QIODevice::ReadOnly));
    const QByteArray early = seedFile.readAll();
    seedFile.close();
    seed.setValue(QStringLiteral("fTarnwick"), QStringLiteral("MaxListItems"),
                  RegValue::number(222));
    seed.save();
    QVERIFY(seedFile.open(QIODevice::ReadOnly));
    const QByteArray late = seedFile.readAll();
    QVERIFY(early != late);
    QCOMPARE(::mkfifo(QFile::encodeName(storePath()).constData(), 0600), 0);

    auto p = start();
    QVERIFY(p->waitForStarted());
    const int first = awaitReader(storePath());
    QVERIFY(first >= 0);
    // A new pipe in its place before the first read ends, so that only a new open of the file can
    // take the second text, and an open right after that read cannot find the old pipe.
    const QByteArray next = QFile::encodeName(storePath() + QStringLiteral(".next"));
    QCOMPARE(::mkfifo(next.constData(), 0600), 0);
    QCOMPARE(::rename(next.constData(), QFile::encodeName(storePath()).constData()), 0);
    QVERIFY(writeAndClose(first, early));
    const int second = awaitReader(storePath());
    QVERIFY2(second >= 0, "nothing read the settings again after the language: they were all "
                          "read before the single-instance lock");
    // The instance reading the settings now must already hold the lock.
    const int lock = ::open(QFile::encodeName(m_home->filePath(QStringLiteral("run/") +
                                                               SingleInstanceLock::lockFileName()))
                                .constData(),
                            O_RDWR | O_CLOEXEC);
    const int taken = lock >= 0 ? ::flock(lock, LOCK_EX | LOCK_NB) : 0;
    if (lock >= 0)
        ::close(lock);
    QVERIFY(writeAndClose(second, late));
    QVERIFY2(lock >= 0 && taken != 0, "the settings were read while no instance held the lock");

    QVERIFY(waitForTrace(*p, QStringLiteral("Glavni prozor prikazan")));
    ::kill(pid_t(p->processId()), SIGTERM);
    QVERIFY(p->waitForFinished(15000));
    QCOMPARE(p->exitCode(), 0);
    RegistryStore store(storePath());
    QCOMPARE(store.load(), RegistryStore::LoadResult::Loaded);
    REQUIRE_VALUE(items, store.value(QStringLiteral("fTarnwick"), QStringLiteral("MaxListItems")));
    QCOMPARE(items.dword, 222u);
}

void TestStartupProcess::signalsSaveKillDoesNot_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("saves");
    QTest::newRow("SIGTERM") << int(SIGTERM) << true;
    QTest::newRow("SIGINT") << int(SIGINT) << true;
    QTest::newRow("SIGHUP") << int(SIGHUP) << true;
    QTest::newRow("SIGKILL") << int(SIGKILL) << false;
}

void TestStartupProcess::signalsSaveKillDoesNot()
{
    QFETCH(int, signal);
    QFETCH(bool, saves);
    RegistryStore seed(storePath());
    prepareDatabase(seed);
    // A value in the old, wrong kind: any save rewrites it as a number.
    seed.setValue(QStringLiteral("fTarnwick"), QStringLiteral("MaxListItems"),
                  RegValue::string(QStringLiteral("500")));
    seed.save();
    const QByteArray before = storeBytes();
    QVERIFY(!before.isEmpty());

    auto p = start();
    QVERIFY(p->waitForStarted());
    QVERIFY(waitForTrace(*p, QStringLiteral("Glavni prozor prikazan")));
    ::kill(pid_t(p->processId()), signal);
    QVERIFY(p->waitForFinished(15000));

    const QByteArray after = storeBytes();
    if (!saves) {
        QCOMPARE(after, before);
        return;
    }
    QCOMPARE(p->exitCode(), 0);
    RegistryStore store(storePath());
    QCOMPARE(store.load(), RegistryStore::LoadResult::Loaded);
    REQUIRE_VALUE(stored6,
                  store.value(QStringLiteral("fTarnwick"), QStringLiteral("MaxListItems")));
    QCOMPARE(stored6, RegValue::number(300));
    QVERIFY(store.value(QStringLiteral("fTarnwick"), QStringLiteral("NormPos")).has_value());
}

void TestStartupProcess::corruptStoreIsKeptAside()
{
    writeStore("\x01\x02 this is no registry export");
    auto p = start();
    QVERIFY(p->waitForStarted());
    QVERIFY(waitForTrace(*p, QStringLiteral("Obaveštenje o podešavanjima")));
    const QStringList aside = QDir(QFileInfo(storePath()).absolutePath())
                                  .entryList({QStringLiteral("Tarnwick.reg.bad-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QFile kept(QFileInfo(storePath()).absolutePath() + u'/' + aside.first());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("\x01\x02 this is no registry export"));
    // The notice is modal; the end of the session closes it along with the window.
    ::kill(pid_t(p->processId()), SIGTERM);
    QVERIFY(p->waitForFinished(15000));
    RegistryStore store(storePath());
    QCOMPARE(store.load(), RegistryStore::LoadResult::Loaded);
    // The session ended while the notice was open: the window never showed, so its values were
    // not written, and whatever is read next time is the default.
    QVERIFY(!store.value(QStringLiteral("fTarnwick"), QStringLiteral("LocalIPPort")));
}

void TestStartupProcess::unreadableStoreIsKeptAside_data()
{
    // Each holds for root as well: permissions would not stop root from reading.
    QTest::addColumn<QString>("kind");
    QTest::newRow("a directory in its place") << QStringLiteral("directory");
    QTest::newRow("a symbolic link loop") << QStringLiteral("loop");
    QTest::newRow("its folder is a file") << QStringLiteral("folder is a file");
}

void TestStartupProcess::unreadableStoreIsKeptAside()
{
    QFETCH(QString, kind);
    const QByteArray native = QFile::encodeName(storePath());
    const QString folder = QFileInfo(storePath()).absolutePath();
    if (kind == QLatin1String("directory")) {
        QVERIFY(QDir().mkpath(storePath()));
        QFile inside(storePath() + QStringLiteral("/keep"));
        QVERIFY(inside.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("loop")) {
        QCOMPARE(::symlink(native.constData(), native.constData()), 0);
    } else {
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocking(folder);
        QVERIFY(blocking.open(QIODevice::WriteOnly));
        blocking.write("not a folder");
    }

    auto p = start();
    QVERIFY(p->waitForStarted());
    QByteArray seen;
    QVERIFY(waitForTrace(*p, QStringLiteral("Obaveštenje o podešavanjima"), 20000, &seen));
    ::kill(pid_t(p->processId()), SIGTERM);
    QVERIFY(p->waitForFinished(15000));
    QCOMPARE(p->exitCode(), 0);
    const QString output = QString::fromUtf8(seen + p->readAll());
    QCOMPARE(output.count(QStringLiteral("Obaveštenje o podešavanjima")), 1);

    if (kind == QLatin1String("folder is a file")) {
        // Nothing can be moved or written there; the file in the way is left as it was. No
        // language could be read either: the text is English where the catalogue is installed.
        QVERIFY2(output.contains(QStringLiteral("Podešavanja nisu sačuvana: ")) ||
                     output.contains(QStringLiteral("The settings were not saved: ")),
                 qPrintable(output));
        QFile blocking(folder);
        QVERIFY(blocking.open(QIODevice::ReadOnly));
        QCOMPARE(blocking.readAll(), QByteArray("not a folder"));
        return;
    }
    // What stood in the file's place is kept aside as it was, and a new file is written.
    const QStringList aside = QDir(folder).entryList(
        {QStringLiteral("Tarnwick.reg.bad-*")}, QDir::AllEntries | QDir::System | QDir::Hidden);
    QCOMPARE(aside.size(), 1);
    const QByteArray kept = QFile::encodeName(folder + u'/' + aside.first());
    struct stat st = {};
    QCOMPARE(::lstat(kept.constData(), &st), 0);
    if (kind == QLatin1String("directory")) {
        QVERIFY(S_ISDIR(st.st_mode));
        QVERIFY(QFile::exists(QFile::decodeName(kept) + QStringLiteral("/keep")));
    } else {
        QVERIFY(S_ISLNK(st.st_mode));
    }
    RegistryStore store(storePath());
    QCOMPARE(store.load(), RegistryStore::LoadResult::Loaded);
    QVERIFY(store.value(QString(), QStringLiteral("Language")).has_value());
}

void TestStartupProcess::damagedValuesResetAndToldFirst()
{
    // No connection string: the connection prompt would open right after the window shows, so
    // the notice must come before the window.
    writeStore("Windows Registry Editor Version 5.00\n\n"
               "[HKEY_CURRENT_USER\\Software\\Brennix\\Tarnwick\\fTarnwick]\n"
               "\"LocalIPPort\"=dword:100000000\n"
               "\"DirImages\"=\"/srv/photos\"\n"
               "\"MaxListItems\"=dword:000");
    auto p = start();
    QVERIFY(p->waitForStarted());
    QByteArray output;
    QVERIFY(waitForTrace(*p, QStringLiteral("Obaveštenje o podešavanjima"), 20000, &output));
    const QString text = QString::fromUtf8(output);
    QVERIFY2(!text.contains(QStringLiteral("Glavni prozor prikazan")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("fTarnwick\\LocalIPPort")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("fTarnwick\\MaxListItems")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("DirImages")), qPrintable(text));
    const QStringList aside = QDir(QFileInfo(storePath()).absolutePath())
                                  .entryList({QStringLiteral("Tarnwick.reg.bad-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    ::kill(pid_t(p->processId()), SIGTERM);
    QVERIFY(p->waitForFinished(15000));
    const QString all = text + QString::fromUtf8(p->readAll());
    QCOMPARE(all.count(QStringLiteral("Obaveštenje o podešavanjima")), 1);

    RegistryStore store(storePath());
    QCOMPARE(store.load(), RegistryStore::LoadResult::Loaded);
    QCOMPARE(store.value(QStringLiteral("fTarnwick"), QStringLiteral("DirImages"))->text,
             QStringLiteral("/srv/photos"));
    // The session ended while the notice was open, so the window never showed and wrote
    // nothing: the two bad values are simply gone, which reads as their defaults.
    QVERIFY(!store.value(QStringLiteral("fTarnwick"), QStringLiteral("LocalIPPort")));
    QVERIFY(!store.value(QStringLiteral("fTarnwick"), QStringLiteral("MaxListItems")));
}

void TestStartupProcess::failedSaveAtSessionEndDoesNotHoldUp()
{
    RegistryStore seed(storePath());
    prepareDatabase(seed);
    seed.setValue(QString(), QStringLiteral("Language"), RegValue::string(QStringLiteral("sr")));
    seed.save();
    const QByteArray before = storeBytes();
    QVERIFY(!before.isEmpty());

    auto p = start();
    QVERIFY(p->waitForStarted());
    QVERIFY(waitForTrace(*p, QStringLiteral("Glavni prozor prikazan")));
    // A folder where the save's temporary file must go: the save fails as on a read-only or
    // full disk, for any user.
    QVERIFY(QDir().mkpath(storePath() + QStringLiteral(".tmp-%1").arg(p->processId())));
    ::kill(pid_t(p->processId()), SIGTERM);
    QVERIFY2(p->waitForFinished(15000), "a failed save held up the end of the session");
    QCOMPARE(p->exitCode(), 0);
    const QString output = QString::fromUtf8(p->readAll());
    QVERIFY2(output.contains(QStringLiteral("Podešavanja nisu sačuvana: ")), qPrintable(output));
    QCOMPARE(storeBytes(), before);
}

void TestStartupProcess::fullDiskAtSaveKeepsTheOldFile()
{
    RegistryStore seed(storePath());
    prepareDatabase(seed);
    seed.setValue(QString(), QStringLiteral("Language"), RegValue::string(QStringLiteral("sr")));
    seed.setValue(QStringLiteral("fTarnwick"), QStringLiteral("DirImages"),
                  RegValue::string(QStringLiteral("/srv/photos")));
    seed.save();
    const QByteArray before = storeBytes();
    QVERIFY(!before.isEmpty());

    // A file-size limit makes the program's file writes fail as on a full disk (EFBIG instead
    // of ENOSPC): the settings it writes at the end are larger than this.
    auto p = start([] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit small = {};
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 512;
        ::setrlimit(RLIMIT_FSIZE, &small);
    });
    QVERIFY(p->waitForStarted());
    QVERIFY(waitForTrace(*p, QStringLiteral("Glavni prozor prikazan")));
    ::kill(pid_t(p->processId()), SIGTERM);
    QVERIFY(p->waitForFinished(15000));
    QCOMPARE(p->exitCode(), 0);
    const QString output = QString::fromUtf8(p->readAll());
    QVERIFY2(output.contains(QStringLiteral("Podešavanja nisu sačuvana: ")), qPrintable(output));
    // The old file whole, and no half-written copy beside it.
    QCOMPARE(storeBytes(), before);
    QCOMPARE(QDir(QFileInfo(storePath()).absolutePath())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("Tarnwick.reg")});
}

void TestStartupProcess::permissionsOfAnOrdinaryUser_data()
{
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<bool>("corrupt");
    QTest::newRow("a file nobody may read") << false << true << false;
    QTest::newRow("a read-only folder") << true << false << false;
    QTest::newRow("a damaged file in a read-only folder") << true << false << true;
}

// File permissions as they stop an ordinary user; a root test run starts the program as
// "nobody", for whom they hold.
void TestStartupProcess::permissionsOfAnOrdinaryUser()
{
    QFETCH(bool, readable);
    QFETCH(bool, folderWritable);
    QFETCH(bool, corrupt);
    const uid_t nobody = 65534;
    const bool asRoot = ::geteuid() == 0;
    RegistryStore seed(storePath());
    prepareDatabase(seed);
    seed.setValue(QString(), QStringLiteral("Language"), RegValue::string(QStringLiteral("sr")));
    seed.save();
    if (corrupt)
        writeStore("\x01\x02 this is no registry export");
    const QByteArray before = storeBytes();
    QVERIFY(!before.isEmpty());
    const QString folder = QFileInfo(storePath()).absolutePath();
    if (asRoot) {
        for (const QString &path : {m_home->path(), m_home->filePath(QStringLiteral("config")),
                                    m_home->filePath(QStringLiteral("run")), folder, storePath()})
            QCOMPARE(::chown(QFile::encodeName(path).constData(), nobody, nobody), 0);
    }
    QCOMPARE(::chmod(QFile::encodeName(storePath()).constData(), readable ? 0600 : 0), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), folderWritable ? 0700 : 0500), 0);

    auto p = start([asRoot, nobody] {
        if (asRoot &&
            (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(99);
    });
    QVERIFY(p->waitForStarted());
    QByteArray seen;
    const bool told = !readable || corrupt;
    QVERIFY(waitForTrace(*p,
                         told ? QStringLiteral("Obaveštenje o podešavanjima")
                              : QStringLiteral("Glavni prozor prikazan"),
                         20000, &seen));
    ::kill(pid_t(p->processId()), SIGTERM);
    QVERIFY(p->waitForFinished(15000));
    QCOMPARE(p->exitCode(), 0);
    const QString output = QString::fromUtf8(seen + p->readAll());
    QCOMPARE(output.count(QStringLiteral("Obaveštenje o podešavanjima")), told ? 1 : 0);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QStringList aside = QDir(folder).entryList({QStringLiteral("Tarnwick.reg.bad-*")});
    if (!folderWritable) {
        // Nothing could be moved or written: the file stays as it was, and the operator is told
        // that the settings were not saved (in English when no language could be read).
        QVERIFY2(output.contains(QStringLiteral("Podešavanja nisu sačuvana: ")) ||
                     output.contains(QStringLiteral("The settings were not saved: ")),
                 qPrintable(output));
        QVERIFY(aside.isEmpty());
        QCOMPARE(storeBytes(), before);
        return;
    }
    // The file that could not be read is kept aside as it was; a new one is written.
    QCOMPARE(aside.size(), 1);
    QFile kept(folder + u'/' + aside.first());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), before);
    RegistryStore store(storePath());
    QCOMPARE(store.load(), RegistryStore::LoadResult::Loaded);
}

void TestStartupProcess::sessionEndWhileConnectingEndsAtOnce()
{
    // A server that takes the connection and never answers: the login would wait for its
    // 15-second time-out.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(listener >= 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    QCOMPARE(::listen(listener, 8), 0);
    QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len), 0);
    RegistryStore seed(storePath());
    seed.setValue(QStringLiteral("fTarnwick"), QStringLiteral("ConnectionString"),
                  RegValue::string(QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;"
                                                  "Initial Catalog=QZ;User ID=sa;Password=x")
                                       .arg(ntohs(a.sin_port))));
    seed.setValue(QStringLiteral("fTarnwick"), QStringLiteral("DirImages"),
                  RegValue::string(QStringLiteral("/srv/photos")));
    seed.save();

    auto p = start();
    QVERIFY(p->waitForStarted());
    QVERIFY(waitForTrace(*p, QStringLiteral("Glavni prozor prikazan")));
    pollfd incoming{listener, POLLIN, 0};
    QCOMPARE(::poll(&incoming, 1, 20000), 1); // the login has reached the server
    const int client = ::accept(listener, nullptr, nullptr);
    QVERIFY(client >= 0);
    ::kill(pid_t(p->processId()), SIGTERM);
    // Well inside the login time-out: the session's end does not wait for the server.
    const bool ended = p->waitForFinished(10000);
    ::close(client);
    ::close(listener);
    QVERIFY2(ended, "the end of the session waited for the database login");
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 0);
    RegistryStore store(storePath());
    QCOMPARE(store.load(), RegistryStore::LoadResult::Loaded);
    QCOMPARE(store.value(QStringLiteral("fTarnwick"), QStringLiteral("DirImages"))->text,
             QStringLiteral("/srv/photos"));
    QVERIFY(store.value(QStringLiteral("fTarnwick"), QStringLiteral("NormPos")).has_value());
}

void TestStartupProcess::terminationWhileCatalogueWarningIsOpen()
{
    // A copy of the program beside a catalogue it refuses: the warning box waits at start.
    const QString bin = m_home->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin + QStringLiteral("/locale/en/LC_MESSAGES")));
    const QString program = bin + QStringLiteral("/tarnwick");
    QVERIFY(QFile::copy(
        qEnvironmentVariable("TARNWICK_BINARY_DIR") + QStringLiteral("/app/tarnwick"), program));
    {
        QFile mo(bin + QStringLiteral("/locale/en/LC_MESSAGES/default.mo"));
        QVERIFY(mo.open(QIODevice::WriteOnly));
        mo.write("not a catalogue");
    }
    // The port to listen on: free now (a listener bound to port 0 tells one, then lets it go).
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    QCOMPARE(::bind(probe, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ::getsockname(probe, reinterpret_cast<sockaddr *>(&a), &n);
    ::close(probe);
    const int port = ntohs(a.sin_port);
    {
        RegistryStore seed(storePath());
        prepareDatabase(seed);
        seed.setValue(QStringLiteral("fTarnwick"), QStringLiteral("LocalIPPort"),
                      RegValue::number(quint32(port)));
        seed.save();
    }

    auto p = start({}, program);
    QVERIFY(p->waitForStarted());
    QByteArray output;
    QVERIFY(waitForTrace(*p, QStringLiteral("serv: Port %1").arg(port), 20000, &output));
    const QString early = QString::fromUtf8(output);
    QVERIFY2(early.contains(QStringLiteral("Katalog prevoda")), qPrintable(early));
    // The box waits, and registrations are received meanwhile.
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QCOMPARE(::connect(client, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ::close(client);
    ::kill(pid_t(p->processId()), SIGTERM);
    QVERIFY(p->waitForFinished(15000));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 0);
    const QString all = QString::fromUtf8(output + p->readAll());
    QVERIFY2(!all.contains(QStringLiteral("Glavni prozor prikazan")), qPrintable(all));

    // Ended the normal way: the settings were saved (the language written back).
    RegistryStore store(storePath());
    QCOMPARE(store.load(), RegistryStore::LoadResult::Loaded);
    REQUIRE_VALUE(language, store.value(QString(), QStringLiteral("Language")));
    QCOMPARE(language.text, QStringLiteral("en"));
    REQUIRE_VALUE(stored, store.value(QStringLiteral("fTarnwick"), QStringLiteral("LocalIPPort")));
    QCOMPARE(int(stored.dword), port);
}

QTEST_GUILESS_MAIN(TestStartupProcess)
#include "tst_StartupProcess.moc"
