#include "platform/sound/CanberraWavePlayer.h"

#include <QDataStream>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace tarnwick;

Q_DECLARE_METATYPE(tarnwick::CanberraWavePlayer::Source)
Q_DECLARE_METATYPE(tarnwick::SoundHealth::Problem)

namespace {

// A mono 16-bit PCM WAV file with a short tone.
bool writeWav(const QString &path, int milliseconds)
{
    const quint32 rate = 8000;
    const quint32 frames = rate * quint32(milliseconds) / 1000;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&f);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 dataBytes = frames * 2;
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (quint32 i = 0; i < frames; ++i)
        out << qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
    return out.status() == QDataStream::Ok;
}

// Reads the FIFO that ALSA plays into, on a thread of its own: libcanberra's playback threads
// may block on a full FIFO while holding libcanberra's lock, which the test thread then waits
// for. It can be held back to keep a sound from playing out. It runs until the process ends,
// because cancelled playback threads may still write after every sound has reported its end.
class FifoDrain
{
public:
    explicit FifoDrain(int fd) : m_fd(fd)
    {
        std::thread([this] { run(); }).detach();
    }
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_changed.notify_all();
    }

private:
    void run()
    {
        char buffer[65536];
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            ::poll(&p, 1, -1);
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_held; });
            while (::read(m_fd, buffer, sizeof buffer) > 0) {
            }
        }
    }

    const int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
};

} // namespace

class TestCanberraWavePlayer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void playsAndFinishes_data();
    void playsAndFinishes();
    void emptyNamePlaysNothing();
    void healthSaysEachCauseOnce();
    void twoSoundsInARow();
    void destroyedWhilePlaying();
    void cleanupTestCase();

private:
    QTemporaryDir m_dir;
    QString m_wav;
    QString m_longWav;
    FifoDrain *m_drain = nullptr; // left to the end of the process, see FifoDrain
};

void TestCanberraWavePlayer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // libcanberra's ALSA backend opens the PCM "default" (no device name is set). Here that is
    // ALSA's file plugin over the null device, writing every sample into a FIFO that FifoDrain
    // reads. The null device alone consumes a sound at once, so a sound could never be caught
    // still playing; a FIFO that nobody reads holds a long sound back. The configuration has
    // to be in place before the first ALSA call of the process.
    const QByteArray fifo = QFile::encodeName(m_dir.filePath(QStringLiteral("pcm.fifo")));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const int fifoRead = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(fifoRead >= 0);
    // A playback thread closing its device flushes ALSA's buffer while it holds libcanberra's
    // lock; a roomy FIFO takes that flush even while the drain is held back.
    QVERIFY(::fcntl(fifoRead, F_SETPIPE_SZ, 1 << 20) >= (1 << 20));
    // A writer of our own keeps the FIFO from reporting hang-up between two sounds, which
    // would wake the drain's poll() without end. Both ends stay open until the process ends:
    // a playback thread writing into a FIFO without reader would die of SIGPIPE.
    QVERIFY(::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC) >= 0);
    m_drain = new FifoDrain(fifoRead);

    const QString conf = m_dir.filePath(QStringLiteral("asound.conf"));
    QFile c(conf);
    QVERIFY(c.open(QIODevice::WriteOnly));
    c.write("pcm.!default {\n  type file\n  slave.pcm \"nullpcm\"\n  format \"raw\"\n  file \"");
    c.write(fifo);
    c.write("\"\n}\npcm.nullpcm {\n  type null\n}\n");
    c.close();
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(conf));
    qputenv("CANBERRA_DRIVER", "alsa");

    m_wav = m_dir.filePath(QStringLiteral("tone.wav"));
    QVERIFY(writeWav(m_wav, 300));
    // 120 s at 8000 samples of 2 bytes: far more than the FIFO and ALSA's buffer hold together.
    m_longWav = m_dir.filePath(QStringLiteral("long.wav"));
    QVERIFY(writeWav(m_longWav, 120000));
}

void TestCanberraWavePlayer::playsAndFinishes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<CanberraWavePlayer::Source>("source");
    QTest::addColumn<SoundHealth::Problem>("problem");

    const QString notWav = m_dir.filePath(QStringLiteral("notes.wav"));
    QFile f(notWav);
    if (f.open(QIODevice::WriteOnly))
        f.write("this is not a sound\n");

    QTest::newRow("WAV file") << m_wav << CanberraWavePlayer::Source::File
                              << SoundHealth::Problem::None;
    QTest::newRow("missing file gives the default sound")
        << m_dir.filePath(QStringLiteral("missing.wav")) << CanberraWavePlayer::Source::DefaultSound
        << SoundHealth::Problem::FileMissing;
    QTest::newRow("unplayable file gives the default sound")
        << notWav << CanberraWavePlayer::Source::DefaultSound
        << SoundHealth::Problem::PlaybackFailed;
    QTest::newRow("folder gives the default sound")
        << m_dir.path() << CanberraWavePlayer::Source::DefaultSound
        << SoundHealth::Problem::FileUnreadable;
}

void TestCanberraWavePlayer::playsAndFinishes()
{
    QFETCH(QString, file);
    QFETCH(CanberraWavePlayer::Source, source);
    QFETCH(SoundHealth::Problem, problem);

    CanberraWavePlayer player;
    SoundHealth health;
    // A known problem first, so that a sound that plays must clear it.
    health.report(SoundHealth::Problem::NoSoundSystem);
    player.setHealth(&health);
    QSignalSpy finished(&player, &CanberraWavePlayer::finished);
    player.play(file);
    QCOMPARE(player.lastSource(), source);
    QCOMPARE(health.problem(), problem);
    QCOMPARE(health.file(), problem == SoundHealth::Problem::None ? QString() : file);
    QCOMPARE(player.lastResult(), 0);
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<quint32>(), player.lastSoundId());
    QCOMPARE(finished.at(0).at(1).toInt(), 0); // played out
}

void TestCanberraWavePlayer::emptyNamePlaysNothing()
{
    CanberraWavePlayer player;
    QSignalSpy finished(&player, &CanberraWavePlayer::finished);
    player.play(QString());
    QCOMPARE(player.lastSource(), CanberraWavePlayer::Source::Nothing);
    QCOMPARE(player.lastSoundId(), 0u);
    QVERIFY(!finished.wait(300));
}

void TestCanberraWavePlayer::healthSaysEachCauseOnce()
{
    using P = SoundHealth::Problem;
    SoundHealth health;
    QSignalSpy changed(&health, &SoundHealth::changed);
    const QString a = QStringLiteral("/x/a.wav"), b = QStringLiteral("/x/b.wav");
    health.report(P::None); // nothing was wrong: nothing to say
    health.report(P::DeviceUnavailable, a, QStringLiteral("File or data not found"));
    health.report(P::DeviceUnavailable, b, QStringLiteral("File or data not found"));
    QCOMPARE(changed.size(), 1); // the device is the cause, whichever file tried it
    health.report(P::FileMissing, a);
    health.report(P::FileMissing, a);
    health.report(P::FileMissing, b); // another class's file is another cause
    QCOMPARE(changed.size(), 3);
    QCOMPARE(health.file(), b);
    health.report(P::None, a);
    health.report(P::None, b);
    QCOMPARE(changed.size(), 4);
    QCOMPARE(health.problem(), P::None);
    QVERIFY(health.file().isEmpty() && health.detail().isEmpty());
}

void TestCanberraWavePlayer::twoSoundsInARow()
{
    CanberraWavePlayer player;
    QSignalSpy finished(&player, &CanberraWavePlayer::finished);
    // With the FIFO held back, the long sound cannot have played out when the second starts.
    m_drain->hold();
    player.play(m_longWav);
    const quint32 first = player.lastSoundId();
    const auto firstSource = player.lastSource();
    player.play(m_wav);
    m_drain->release();
    const quint32 second = player.lastSoundId();
    QCOMPARE(firstSource, CanberraWavePlayer::Source::File);
    QVERIFY(second != first);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
    QHash<quint32, int> codes;
    for (const QList<QVariant> &args : finished)
        codes.insert(args.at(0).value<quint32>(), args.at(1).toInt());
    QVERIFY(codes.contains(first) && codes.contains(second));
    QCOMPARE(codes[first], -11);  // CA_ERROR_CANCELED: the new sound stopped it
    QCOMPARE(codes[second], 0);   // played out
    QVERIFY(!finished.wait(200)); // each sound reports its end once
}

void TestCanberraWavePlayer::destroyedWhilePlaying()
{
    // Players come and go while their sounds still play (each row above, the main window at
    // exit). The sound of a destroyed player ends with it, and no playback thread may outlive
    // what it runs on.
    for (int i = 0; i < 5; ++i) {
        CanberraWavePlayer player;
        player.play(m_longWav);
        QCOMPARE(player.lastResult(), 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(CanberraWavePlayer::soundsInFlight(), 0, 10000);
}

void TestCanberraWavePlayer::cleanupTestCase()
{
    // Every playback thread has reported before the process ends, so that a fault of one of
    // them happens while the test still runs.
    QTRY_COMPARE_WITH_TIMEOUT(CanberraWavePlayer::soundsInFlight(), 0, 10000);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestCanberraWavePlayer test;
    // QtTest's crash handler reports a fault of a background thread and then let the process
    // run on to exit 0; without it such a fault ends the run with SIGSEGV and CTest sees it.
    QStringList args = app.arguments();
    args << QStringLiteral("-nocrashhandler");
    return QTest::qExec(&test, args);
}

#include "tst_CanberraWavePlayer.moc"
