// The live monitor end to end: the test communication service, as a separate process, sends frames
// over 127.0.0.1 to a real main window, which lists them, traces them and raises the alert window.

#include "app/TarnwickApplication.h"
#include "app/uTarnwick.h"
#include "db/DataSourceLocator.h"
#include "intake/RegistrationListener.h"
#include "intake/RegistrationRing.h"
#include "monitor/LiveMonitor.h"
#include "monitor/uAlertForm.h"
#include "platform/core/Trace.h"
#include "platform/dataset/MemDataset.h"
#include "platform/dialogs/MessageBoxes.h"
#include "platform/sound/WavePlayer.h"
#include "platform/store/RegistryStore.h"
#include "settings/MainWindowValues.h"
#include "tests/fixtures/ReportFixture.h"
#include "tests/fixtures/WindowServices.h"
#include "tests/monitor/LiveWindows.h"

#include <QDateTime>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>

using namespace tarnwick;
using fixtures::ReportFixture;

namespace {

QString testService()
{
    return qEnvironmentVariable("TARNWICK_BINARY_DIR") +
           QStringLiteral("/tools/testservice/tarnwick-testservice");
}

} // namespace

class TestLiveEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void framesFromTheServiceReachListTraceAndAlert();
    void stampedFrameCarriesTheMomentOfSending();

private:
    // Runs the test service once with these arguments against the window's port; the frames'
    // own date and time are the service's clock, read around the run.
    bool send(int port, const QStringList &arguments);
    QVariant field(int row, const char *name) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RegistryStore> m_store;
    std::unique_ptr<TfTarnwick> m_window;
    std::unique_ptr<TfAlert> m_alert;
    QString m_language = QStringLiteral("sr");
    QStringList m_boxes;
    QStringList m_traces;
    QStringList m_played;
};

void TestLiveEndToEnd::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY2(QFile::exists(testService()),
             qPrintable(testService() + QStringLiteral(" missing (run under ctest)")));
    const QString fixture = m_dir->filePath(QStringLiteral("fixture.db"));
    ReportFixture::createSqlite(fixture);

    // The settings file as an operator leaves it: the database, a port of its own, alerts on.
    const QString settingsFile = m_dir->filePath(QStringLiteral("Tarnwick.reg"));
    {
        RegistryStore prepared(settingsFile);
        const QString key = QStringLiteral("fTarnwick");
        prepared.setValue(
            key, QStringLiteral("ConnectionString"),
            RegValue::string(QStringLiteral("Provider=SQLite;Data Source=") + fixture));
        RegistrationRing ring;
        RegistrationListener probe(ring, {});
        probe.open(0);
        QVERIFY(probe.port() > 0);
        prepared.setValue(key, QStringLiteral("LocalIPPort"),
                          RegValue::number(quint32(probe.port())));
        prepared.setValue(key, storedvalues::alertSwitchValue(QStringLiteral("Alarm")),
                          RegValue::string(QStringLiteral("TRUE")));
        prepared.setValue(key, storedvalues::soundFileValue(QStringLiteral("Alarm")),
                          RegValue::string(QStringLiteral("/usr/share/sounds/alarm.wav")));
        prepared.setValue(key, storedvalues::alertSwitchValue(QStringLiteral("Unknown")),
                          RegValue::string(QStringLiteral("TRUE")));
        prepared.save();
    }
    m_store = std::make_unique<RegistryStore>(settingsFile);
    QCOMPARE(m_store->load(), RegistryStore::LoadResult::Loaded);

    m_boxes.clear();
    m_traces.clear();
    m_played.clear();
    MessageBoxes::setInterceptor([this](const QString &caption, const QString &text, int) {
        m_boxes << caption + u'|' + text;
    });
    TDataSourceLocator::setAnswerer([](const std::optional<QString> &) { return std::nullopt; });
    setTraceListener([this](const QString &line) {
        if (line.startsWith(QLatin1String("Media ads: ")) || line.startsWith(QLatin1String("Ime ")))
            m_traces << line;
    });

    // Created as the start-up creates them: the main window, then the alert window it reaches.
    m_window = std::make_unique<TfTarnwick>(m_store.get(), &m_language,
                                            fixtures::recordingServices(&m_played));
    m_alert = std::make_unique<TfAlert>(m_store.get());
    m_window->alarmSinks().addSink(m_alert.get());
    QSignalSpy done(m_window.get(), &TfTarnwick::firstShowDone);
    m_window->showFirstTime();
    QVERIFY(done.wait());
}

void TestLiveEndToEnd::cleanup()
{
    livetest::closeLiveWindows(m_alert, m_window);
    m_store.reset();
    m_dir.reset();
}

bool TestLiveEndToEnd::send(int port, const QStringList &arguments)
{
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start(testService(), QStringList{QStringLiteral("--port"), QString::number(port),
                                             QStringLiteral("--count"), QStringLiteral("1"),
                                             QStringLiteral("--quiet")} +
                                     arguments);
    if (!service.waitForStarted())
        return false;
    // The window answers nothing the service waits for, but its event loop must run so that the
    // registration is processed while the service is still around.
    QSignalSpy finished(&service, &QProcess::finished);
    if (!finished.wait(30000))
        return false;
    return service.exitStatus() == QProcess::NormalExit && service.exitCode() == 0;
}

QVariant TestLiveEndToEnd::field(int row, const char *name) const
{
    return m_window->liveList()->value(row, QString::fromLatin1(name));
}

void TestLiveEndToEnd::framesFromTheServiceReachListTraceAndAlert()
{
    const int port = m_window->listenerPort();
    QVERIFY(port > 0);
    QCOMPARE(port, int(m_store->value(QStringLiteral("fTarnwick"), QStringLiteral("LocalIPPort"))
                           .value_or(RegValue::number(0))
                           .dword));
    MemDataset *list = m_window->liveList();
    QVERIFY(list);
    QCOMPARE(list->recordCount(), 0);
    const QDate firstDay = QDate::currentDate();

    // A card read of Ana Petrović's card at the main door's reader (controller 1, code 2).
    QVERIFY(send(port,
                 {"--format", "REG1", "--cards", "12345678", "--events", "2", "--terminals", "1"}));
    QTRY_COMPARE(list->recordCount(), 1);
    QCOMPARE(field(0, "MediaID"), QVariant("12345678"));
    QCOMPARE(field(0, "LastName"), QVariant(QString::fromUtf8("Petrović")));
    QCOMPARE(field(0, "FirstName"), QVariant("Ana"));
    QCOMPARE(field(0, "EmpID"), QVariant("E001"));
    QCOMPARE(field(0, "DoorName"), QVariant("Glavna vrata"));
    QCOMPARE(field(0, "NonID"), QVariant(false));
    QCOMPARE(field(0, "RemoteComputerIP"), QVariant("127.0.0.1"));
    QVERIFY(!m_alert->isVisible());

    // The gate controller's alarm (REG2 AE at controller 12): listed and raised.
    QVERIFY(send(
        port, {"--format", "REG2", "--cards", "00000000", "--events", "AE", "--terminals", "12"}));
    QTRY_COMPARE(list->recordCount(), 2);
    QCOMPARE(field(1, "MediaID"), QVariant("00000000"));
    QCOMPARE(field(1, "NonID"), QVariant(true));
    QCOMPARE(field(1, "NonIDCode"), QVariant(174));
    QCOMPARE(field(1, "TermID"), QVariant(12));
    QCOMPARE(field(1, "DoorName"), QVariant("Kapija"));
    QCOMPARE(field(1, "LogActName"), QVariant("Alarm otvoren"));
    QCOMPARE(field(1, "EventName"), QVariant("Alarm na kapiji"));
    QVERIFY(!field(1, "LastName").isValid() || field(1, "LastName").toString().isEmpty());
    QVERIFY(m_alert->isVisible());
    const QString alarmDate = field(1, "Date").toString(); // dd.MM.yy as the service sent it
    const QString alarmTime = field(1, "Time").toString();
    const QDate sentDay = QDate::fromString(alarmDate, QStringLiteral("dd.MM.yy")).addYears(100);
    QVERIFY2(sentDay >= firstDay && sentDay <= QDate::currentDate(), qPrintable(alarmDate));
    QCOMPARE(m_alert->lblTop()->text(), sentDay.toString(QStringLiteral("dd.MM.yyyy. ")) +
                                            alarmTime + QStringLiteral(" - Alarm otvoren"));
    QCOMPARE(m_alert->lblClient()->text(), QStringLiteral("Alarm na kapiji"));
    QCOMPARE(m_played, QStringList{"/usr/share/sounds/alarm.wav"});

    // A card that no one holds: listed without a person, and the unknown-person alert.
    QVERIFY(send(port,
                 {"--format", "REG1", "--cards", "999999A6", "--events", "1", "--terminals", "1"}));
    QTRY_COMPARE(list->recordCount(), 3);
    QCOMPARE(field(2, "MediaID"), QVariant("999999A6"));
    QVERIFY(field(2, "LastName").toString().isEmpty());
    QVERIFY(field(2, "EmpID").toString().isEmpty());
    QCOMPARE(field(2, "NonID"), QVariant(false));
    QVERIFY(m_alert->lblTop()->text().endsWith(QStringLiteral(" - Nepoznata osoba")));
    QCOMPARE(m_alert->lblClient()->text(), QStringLiteral("Nepoznata osoba"));
    QCOMPARE(m_played.size(), 1); // the unknown class has no sound file here

    QCOMPARE(list->currentRow(), 2); // the newest row is the focused one
    QCOMPARE(m_traces,
             (QStringList{QStringLiteral("Media ads: 12345678"),
                          QString::fromUtf8("Ime qry: Petrović Ana"),
                          QString::fromUtf8("Ime ads: Petrović Ana"),
                          QStringLiteral("Media ads: 00000000"), QStringLiteral("Ime qry:  "),
                          QStringLiteral("Ime ads:  "), QStringLiteral("Media ads: 999999A6"),
                          QStringLiteral("Ime qry:  "), QStringLiteral("Ime ads:  ")}));
    QCOMPARE(m_boxes, QStringList());
}

// The end-to-end benchmark reads the time from sending to the listed row out of the card field.
void TestLiveEndToEnd::stampedFrameCarriesTheMomentOfSending()
{
    auto micros = [] {
        return qint64(std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count());
    };
    const qint64 before = micros();
    QVERIFY(send(m_window->listenerPort(), {"--stamp", "--events", "1", "--terminals", "1"}));
    const qint64 after = micros();
    QTRY_COMPARE(m_window->liveList()->recordCount(), 1);
    const QString card = field(0, "MediaID").toString();
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{16}$")).match(card).hasMatch(),
             qPrintable(card));
    bool ok = false;
    const qint64 sentAt = card.toLongLong(&ok, 16);
    QVERIFY(ok);
    QVERIFY2(sentAt >= before && sentAt <= after,
             qPrintable(QStringLiteral("%1 not in %2..%3").arg(sentAt).arg(before).arg(after)));
    QVERIFY(field(0, "LastName").toString().isEmpty()); // nobody holds such a card
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TarnwickApplication app(argc, argv);
    TestLiveEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_LiveEndToEnd.moc"
