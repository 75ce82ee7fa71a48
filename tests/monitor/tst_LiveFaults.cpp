// The live monitor when what it stands on fails: the database going away while registrations
// arrive over TCP, and a machine without a sound card. A real main window on a real SQLite file.
#include "alarms/AlarmConsoleSetup.h"
#include "alarms/AlarmQueue.h"
#include "app/TarnwickApplication.h"
#include "app/uTarnwick.h"
#include "db/ADOConnectionMSSQL.h"
#include "db/DataSourceLocator.h"
#include "db/uDMMain.h"
#include "intake/RegistrationListener.h"
#include "monitor/uAlertForm.h"
#include "platform/core/Trace.h"
#include "platform/dataset/MemDataset.h"
#include "platform/dialogs/MessageBoxes.h"
#include "platform/store/RegistryStore.h"
#include "problems/DatabaseLossBar.h"
#include "settings/MainWindowValues.h"
#include "tests/fixtures/Checked.h"
#include "tests/fixtures/ReportFixture.h"
#include "tests/fixtures/WindowServices.h"
#include "tests/intake/IntakeTestSupport.h"
#include "tests/monitor/LiveWindows.h"

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarnwick;
using namespace intaketest;
using fixtures::ReportFixture;

namespace {

// A REG1 frame as a communication service sends it.
QByteArray reg1Frame(const QString &card, const char *event, int terminal)
{
    const QByteArray data =
        card.toLatin1() + ",05.03.24,14:07:09," + event + ',' + QByteArray::number(terminal);
    return "A B " + QByteArray::number(data.size() + 1).rightJustified(7, '0') + " Prvk 2 REG1 " +
           data + ".";
}

QString sqliteString(const QString &file)
{
    return QStringLiteral("Provider=SQLite;Data Source=") + file;
}

} // namespace

class TestLiveFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void databaseLostWhileRegistrationsArrive();
    void noSoundCardStillAlerts();

private:
    QVariant field(int row, const char *name) const
    {
        return m_window->liveList()->value(row, QString::fromLatin1(name));
    }
    bool sendAndWait(const QByteArray &frame, int rows);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RegistryStore> m_store;
    std::unique_ptr<TfTarnwick> m_window;
    std::unique_ptr<TfAlert> m_alert;
    QString m_language = QStringLiteral("sr");
    std::optional<QString> m_answer;
    QStringList m_traces;
};

void TestLiveFaults::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QString fixture = m_dir->filePath(QStringLiteral("fixture.db"));
    ReportFixture::createSqlite(fixture);
    m_store = std::make_unique<RegistryStore>(m_dir->filePath(QStringLiteral("Tarnwick.reg")));
    const QString key = QStringLiteral("fTarnwick");
    m_store->setValue(key, QStringLiteral("ConnectionString"),
                      RegValue::string(sqliteString(fixture)));
    RegistrationRing ring;
    RegistrationListener probe(ring, {});
    probe.open(0);
    m_store->setValue(key, QStringLiteral("LocalIPPort"), RegValue::number(quint32(probe.port())));
    probe.close();
    m_answer.reset();
    TDataSourceLocator::setAnswerer([this](const std::optional<QString> &) { return m_answer; });
    m_traces.clear();
    setTraceListener([this](const QString &line) { m_traces << line; });
}

void TestLiveFaults::cleanup()
{
    livetest::closeLiveWindows(m_alert, m_window);
    m_store.reset();
    m_dir.reset();
}

bool TestLiveFaults::sendAndWait(const QByteArray &frame, int rows)
{
    if (sendFrame(m_window->listenerPort(), frame) <= 0)
        return false;
    return QTest::qWaitFor([&] { return m_window->liveList()->recordCount() >= rows; }, 10000);
}

void TestLiveFaults::databaseLostWhileRegistrationsArrive()
{
    // The boxes stand for the modal ones: each runs an event loop of its own while open, in
    // which registrations go on arriving and failing.
    int open = 0;
    int mostOpen = 0;
    QStringList boxes;
    std::function<void()> whileOpen;
    MessageBoxes::setInterceptor([&](const QString &caption, const QString &text, int) {
        boxes << caption + u'|' + text;
        mostOpen = std::max(mostOpen, ++open);
        if (auto work = std::exchange(whileOpen, {}))
            work();
        --open;
    });
    m_window =
        std::make_unique<TfTarnwick>(m_store.get(), &m_language, fixtures::recordingServices());
    QSignalSpy done(m_window.get(), &TfTarnwick::firstShowDone);
    m_window->showFirstTime();
    QVERIFY(done.wait());
    QVERIFY(m_window->listenerPort() > 0);
    QCOMPARE(boxes, QStringList());

    // Ana Petrović's card at the main door while the database is there.
    QVERIFY(sendAndWait(reg1Frame(QStringLiteral("12345678"), "2", 1), 1));
    QCOMPARE(field(0, "LastName"), QVariant(QString::fromUtf8("Petrović")));

    // The database file is overwritten under the open connection: every lookup now fails. The
    // program runs the file with write-ahead logging, whose index and log would otherwise let the
    // connection go on trusting the pages it holds: both are wiped too, after the alarm console's
    // own connection is closed (its polling would rebuild the index as it was).
    auto *console = m_window->findChild<AlarmConsole *>();
    QVERIFY(console);
    console->queue()->closeDatabase();
    {
        QFile db(m_dir->filePath(QStringLiteral("fixture.db")));
        QVERIFY(db.open(QIODevice::ReadWrite));
        QVERIFY(db.write(QByteArray(8192, 'x')) == 8192);
        QFile index(m_dir->filePath(QStringLiteral("fixture.db-shm")));
        if (index.exists()) {
            QVERIFY(index.open(QIODevice::ReadWrite));
            QVERIFY(index.write(QByteArray(4096, '\0')) == 4096);
            QFile log(m_dir->filePath(QStringLiteral("fixture.db-wal")));
            QVERIFY(log.open(QIODevice::ReadWrite));
            QVERIFY(log.write(QByteArray(64, 'x')) == 64);
        }
    }
    // Each failing lookup would have been a box; one bar stands for all of them, and nothing
    // takes the operator's keyboard.
    QVERIFY(sendAndWait(reg1Frame(QStringLiteral("12345678"), "2", 1), 2));
    QVERIFY(sendAndWait(reg1Frame(QStringLiteral("22222222"), "2", 1), 3));
    QVERIFY(sendAndWait(reg1Frame(QStringLiteral("33333333"), "2", 1), 4));
    QCOMPARE(m_window->liveList()->recordCount(), 4);
    QCOMPARE(boxes, QStringList());
    QCOMPARE(mostOpen, 0);
    const QList<DatabaseLossBar *> bars = m_window->findChildren<DatabaseLossBar *>();
    QCOMPARE(bars.size(), 1);
    QVERIFY(bars[0]->isVisible());
    // Listed with what the frames gave, without the looked-up person.
    int row = 1;
    for (const char *card : {"12345678", "22222222", "33333333"}) {
        QCOMPARE(field(row, "MediaID"), QVariant(card));
        QCOMPARE(field(row, "Date"), QVariant("05.03.24"));
        QCOMPARE(field(row, "TermID"), QVariant(1));
        QVERIFY(field(row, "LastName").toString().isEmpty());
        ++row;
    }

    // "Baza podataka..." on a sound copy: the lookups resume on the new connection.
    const QString sound = m_dir->filePath(QStringLiteral("sound.db"));
    ReportFixture::createSqlite(sound);
    m_answer = sqliteString(sound);
    FIND_CHILD(actDatabase, m_window, QAction, QStringLiteral("actDatabase"));
    actDatabase->trigger();
    QVERIFY(m_window->dataModule()->connMain->isOpen());
    QVERIFY(bars[0]->isHidden()); // the connection is back
    QVERIFY(sendAndWait(reg1Frame(QStringLiteral("12345678"), "2", 1), 5));
    QCOMPARE(field(4, "LastName"), QVariant(QString::fromUtf8("Petrović")));
    QCOMPARE(field(4, "EmpID"), QVariant("E001"));
    QCOMPARE(boxes, QStringList());
}

void TestLiveFaults::noSoundCardStillAlerts()
{
    // The alarm class alerts and has a sound; the machine has no sound card (main() points ALSA
    // at a card that is not there).
    const QString wav = m_dir->filePath(QStringLiteral("alarm.wav"));
    {
        QFile f(wav);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 0.1 s of silence, 8 kHz mono 16-bit PCM: a file any player takes.
        QByteArray wave("RIFF\x64\x06\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00"
                        "\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00"
                        "data\x40\x06\x00\x00",
                        44);
        wave.append(1600, '\0');
        QCOMPARE(f.write(wave), qint64(44 + 1600));
    }
    const QString key = QStringLiteral("fTarnwick");
    m_store->setValue(key, storedvalues::alertSwitchValue(QStringLiteral("Alarm")),
                      RegValue::string(QStringLiteral("TRUE")));
    m_store->setValue(key, storedvalues::soundFileValue(QStringLiteral("Alarm")),
                      RegValue::string(wav));
    QStringList boxes;
    MessageBoxes::setInterceptor(
        [&](const QString &caption, const QString &text, int) { boxes << caption + u'|' + text; });
    m_window =
        std::make_unique<TfTarnwick>(m_store.get(), &m_language, MainWindowServices::standard());
    m_alert = std::make_unique<TfAlert>(m_store.get());
    m_window->alarmSinks().addSink(m_alert.get());
    QSignalSpy done(m_window.get(), &TfTarnwick::firstShowDone);
    m_window->showFirstTime();
    QVERIFY(done.wait());

    // Three alarms of the gate controller (REG2 AE at controller 12).
    const QByteArray data = "00000000,05.03.24,14:07:09,AE,0C";
    const QByteArray alarm = "A B " + QByteArray::number(data.size() + 1).rightJustified(7, '0') +
                             " Prvk 2 REG2 " + data + ".";
    for (int n = 1; n <= 3; ++n)
        QVERIFY(sendAndWait(alarm, n));
    QCOMPARE(field(2, "LogActName"), QVariant("Alarm otvoren"));
    QVERIFY(m_alert->isVisible());
    QCOMPARE(m_alert->lblClient()->text(), QStringLiteral("Alarm na kapiji"));
    QCOMPARE(boxes, QStringList());
    // One trace line for each sound that could not be played.
    const QStringList notPlayed = m_traces.filter(QStringLiteral("Sound %1 not played: ").arg(wav));
    QCOMPARE(notPlayed.size(), 3);
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Before the first ALSA call of the process: the default device is a card that this machine
    // does not have, whatever the machine running the test has.
    QTemporaryDir alsa;
    const QString conf = alsa.filePath(QStringLiteral("asound.conf"));
    QFile c(conf);
    if (!c.open(QIODevice::WriteOnly))
        return 1;
    c.write("pcm.!default {\n  type hw\n  card 31\n}\nctl.!default {\n  type hw\n  card 31\n}\n");
    c.close();
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(conf));
    qputenv("CANBERRA_DRIVER", "alsa");
    TarnwickApplication app(argc, argv);
    TestLiveFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_LiveFaults.moc"
