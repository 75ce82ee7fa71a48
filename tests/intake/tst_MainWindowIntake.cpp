// The main window's part in the registration intake: listening on the stored port after the
// first showing, the status bar, and the hand-off of each registration to the processing.
#include "app/IntakeSetup.h"
#include "app/TarnwickApplication.h"
#include "app/uTarnwick.h"
#include "db/DataSourceLocator.h"
#include "intake/ListenerMessages.h"
#include "intake/RegistrationListener.h"
#include "intake/RegistrationRing.h"
#include "platform/core/Error.h"
#include "platform/dialogs/MessageBoxes.h"
#include "platform/store/RegistryStore.h"
#include "problems/ProblemLog.h"
#include "problems/ProblemsSetup.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"
#include "tests/fixtures/Checked.h"
#include "tests/fixtures/ReportFixture.h"
#include "tests/fixtures/WindowServices.h"
#include "tests/intake/IntakeTestSupport.h"

#include "platform/core/Trace.h"
#include <QApplication>
#include <QLabel>
#include <QSqlDatabase>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <QtTest>
#include <mutex>

using namespace tarnwick;
using namespace intaketest;

Q_DECLARE_METATYPE(tarnwick::RegValue)

class TestMainWindowIntake : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void listensOnStoredPortAfterFirstShow();
    void busyPortIsReported();
    void failedProcessingIsListedAndIntakeGoesOn();
    void portOutsideRangeIsNotListenedOn_data();
    void portOutsideRangeIsNotListenedOn();
    void reopenOnNewPort();
    void registrationDuringStartupNoticeIsListedAfter();
    void earlyAndWindowReadingsAgree_data();
    void earlyAndWindowReadingsAgree();

private:
    std::unique_ptr<TfTarnwick> showWindow(int port);
    int freePort();
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RegistryStore> m_store;
    QString m_language = QStringLiteral("sr");
    QStringList m_boxes;
};

void TestMainWindowIntake::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<RegistryStore>(m_dir->filePath(QStringLiteral("Tarnwick.reg")));
    m_boxes.clear();
    MessageBoxes::setInterceptor([this](const QString &caption, const QString &text, int icon) {
        m_boxes << QStringLiteral("%1|%2|%3").arg(caption, text).arg(icon);
    });
    // An embedded database with the installation's tables: the window accepts no other.
    const QString file = m_dir->filePath(QStringLiteral("site.db"));
    QVERIFY(fixtures::createSiteDatabase(file));
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("ConnectionString"),
                      RegValue::string(QStringLiteral("Provider=SQLite;Data Source=") + file));
    TDataSourceLocator::setAnswerer([](const std::optional<QString> &) { return std::nullopt; });
}

void TestMainWindowIntake::cleanup()
{
    MessageBoxes::setInterceptor({});
    TDataSourceLocator::setAnswerer({});
}

int TestMainWindowIntake::freePort()
{
    return intaketest::freePort();
}

std::unique_ptr<TfTarnwick> TestMainWindowIntake::showWindow(int port)
{
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("LocalIPPort"),
                      RegValue::number(quint32(port)));
    auto w =
        std::make_unique<TfTarnwick>(m_store.get(), &m_language, fixtures::recordingServices());
    QSignalSpy done(w.get(), &TfTarnwick::firstShowDone);
    w->showFirstTime();
    if (!done.wait())
        return {};
    return w;
}

void TestMainWindowIntake::listensOnStoredPortAfterFirstShow()
{
    const int port = freePort();
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("LocalIPPort"),
                      RegValue::number(quint32(port)));
    auto w =
        std::make_unique<TfTarnwick>(m_store.get(), &m_language, fixtures::recordingServices());
    QCOMPARE(w->listenerPort(), 0); // nothing listens before the first showing
    QSignalSpy done(w.get(), &TfTarnwick::firstShowDone);
    w->showFirstTime();
    QVERIFY(done.wait());
    QCOMPARE(w->listenerPort(), port);
    auto *label = w->findChild<QLabel *>(QStringLiteral("lblListener"));
    QVERIFY(label && label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("Port %1").arg(port));

    QList<TRegistration> processed;
    w->setRegistrationProcessor([&](const TRegistration &r) { processed << r; });
    QVERIFY(sendFrame(port, "A B 0000032 Prvk 2 REG1 000000A6,05.03.24,14:07:09,15,3.") > 0);
    QTRY_COMPARE(processed.size(), 1);
    QCOMPARE(processed[0].mediaId, QStringLiteral("000000A6"));
    QCOMPARE(processed[0].remoteComputerIp, QStringLiteral("127.0.0.1"));
    QVERIFY(m_boxes.isEmpty());

    w.reset(); // the listener closes with the window
    QCOMPARE(connectTo(port), -1);
}

void TestMainWindowIntake::busyPortIsReported()
{
    // Another program holds the port, then lets it go: no box, the status bar says so, and
    // the port is tried again (every 10 s) until the listener has it.
    std::mutex mutex;
    QStringList lines;
    setTraceListener([&](const QString &line) {
        std::lock_guard lock(mutex);
        lines << line;
    });
    RegistrationRing ring;
    auto other = std::make_unique<RegistrationListener>(ring, RegistrationListener::QuitHandler());
    other->open(0);
    const int port = other->port();
    auto w = showWindow(port);
    QVERIFY(w);
    QCOMPARE(w->listenerPort(), 0);
    QVERIFY(m_boxes.isEmpty());
    auto *label = w->findChild<QLabel *>(QStringLiteral("lblListener"));
    // Said in the operator's words, with what to do; the system's own text goes to the trace.
    const QString busy = listenerFailureText(port, EADDRINUSE, 10);
    QVERIFY(busy.startsWith(QStringLiteral("Port %1 je zauzet").arg(port)));
    QVERIFY(busy.contains(QStringLiteral("novi pokušaj za 10 s")));
    // The status bar shows its start, the tooltip all of it.
    QCOMPARE(label->toolTip(), busy);
    QVERIFY(label->text().startsWith(QStringLiteral("Port %1 je zauzet").arg(port)));
    QVERIFY(label->width() <= 400);
    // A hint in the status bar does not hide why nothing is received.
    w->statusBar()->showMessage(QStringLiteral("Kraj rada"));
    QVERIFY(label->isVisible());

    other.reset(); // the port is free
    QElapsedTimer freed;
    freed.start();
    // The next attempt, 10 s after the last; a loaded machine's timers may fire a little late.
    QTRY_COMPARE_WITH_TIMEOUT(w->listenerPort(), port, 15000);
    QVERIFY2(freed.elapsed() <= 12000, qPrintable(QString::number(freed.elapsed())));
    QCOMPARE(label->text(), QStringLiteral("Port %1").arg(port));
    QVERIFY(sendFrame(port, frameFor(QStringLiteral("AFTER"))) > 0);
    QVERIFY(m_boxes.isEmpty());
    setTraceListener({});
    std::lock_guard lock(mutex);
    // One trace line per change of the status, not one per attempt.
    QCOMPARE(lines.count(QStringLiteral("serv: ") + busy), 1);
    QCOMPARE(lines.count(QStringLiteral("serv: Port %1").arg(port)), 1);
}

void TestMainWindowIntake::failedProcessingIsListedAndIntakeGoesOn()
{
    auto w = showWindow(freePort());
    QVERIFY(w && w->listenerPort() > 0);
    QStringList processed;
    w->setRegistrationProcessor([&](const TRegistration &r) {
        processed << r.mediaId;
        if (r.mediaId == QLatin1String("BAD"))
            throw FrameError(QStringLiteral("'4.' is not a valid integer value"));
    });
    QVERIFY(sendFrame(w->listenerPort(), frameFor(QStringLiteral("BAD"))) > 0);
    QTRY_COMPARE(processed.size(), 1);
    // Caused by what came from the network: listed under "Problemi", no box.
    ProblemLog *log = w->problems()->log();
    QTRY_COMPARE(log->rowCount(), 1);
    QCOMPARE(log->problem(0).details, QStringLiteral("'4.' is not a valid integer value"));
    QCOMPARE(log->problem(0).source, QStringLiteral("127.0.0.1"));
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(sendFrame(w->listenerPort(), frameFor(QStringLiteral("GOOD"))) > 0);
    QTRY_COMPARE(processed, (QStringList{"BAD", "GOOD"}));
}

void TestMainWindowIntake::portOutsideRangeIsNotListenedOn_data()
{
    QTest::addColumn<quint32>("port");
    QTest::newRow("0, which would be any free port") << 0u;
    QTest::newRow("80") << 80u;
    QTest::newRow("1023") << 1023u;
    QTest::newRow("70000") << 70000u;
}

void TestMainWindowIntake::portOutsideRangeIsNotListenedOn()
{
    QFETCH(quint32, port);
    auto w = showWindow(int(port));
    QVERIFY(w);
    QCOMPARE(w->listenerPort(), 0);
    // Not silently replaced by another port: the status bar says why nothing is received.
    auto *label = w->findChild<QLabel *>(QStringLiteral("lblListener"));
    QCOMPARE(label->toolTip(), refusedListenerPort(int(port)));
    QVERIFY(label->toolTip().contains(QStringLiteral("nije između 1024 i 65535")));
    QVERIFY(label->text().startsWith(QStringLiteral("Port %1 nije između").arg(port)));
    QVERIFY(label->isVisible());
    QVERIFY(m_boxes.isEmpty());
}

void TestMainWindowIntake::reopenOnNewPort()
{
    auto w = showWindow(freePort());
    QVERIFY(w);
    const int first = w->listenerPort();
    const int second = freePort();
    Q_EMIT w->listenerPortChanged(second); // as the settings dialog announces a new port
    QCOMPARE(w->listenerPort(), second);
    QCOMPARE(connectTo(first), -1);
    FIND_CHILD(lblListener, w, QLabel, QStringLiteral("lblListener"));
    QCOMPARE(lblListener->text(), QStringLiteral("Port %1").arg(second));
    int processed = 0;
    w->setRegistrationProcessor([&](const TRegistration &) { ++processed; });
    QVERIFY(sendFrame(second, frameFor(QStringLiteral("NEWPORT"))) > 0);
    QTRY_COMPARE(processed, 1);
}

void TestMainWindowIntake::registrationDuringStartupNoticeIsListedAfter()
{
    // As start-up does it: the intake opens on the stored settings before any box; a frame that
    // arrives while a notice waits is kept, and listed once the window runs.
    const int port = freePort();
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("LocalIPPort"),
                      RegValue::number(quint32(port)));
    std::unique_ptr<IntakeHub> hub = openIntakeEarly(*m_store);
    QVERIFY(hub->isListening());
    QCOMPARE(hub->port(), port);

    MessageBoxes::setInterceptor({}); // a real, modal box this time
    int sent = -1;
    int heldWhileOpen = -1;
    QElapsedTimer open;
    QTimer answer;
    answer.setInterval(10);
    connect(&answer, &QTimer::timeout, this, [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        if (sent < 0) {
            sent = sendFrame(port, frameFor(QStringLiteral("EARLY")));
            open.start();
        }
        // The operator answers once the frame is in, or after ten seconds in any case.
        if (hub->heldRegistrations() == 1 || open.elapsed() > 10000) {
            heldWhileOpen = hub->heldRegistrations();
            answer.stop();
            box->close();
        }
    });
    answer.start();
    ShowMessageBox(QStringLiteral("Obaveštenje"), QStringLiteral("notice"), IconInformation);
    QVERIFY(sent > 0);
    QCOMPARE(heldWhileOpen, 1);

    MainWindowServices services;
    services.intake = std::move(hub);
    auto w = std::make_unique<TfTarnwick>(m_store.get(), &m_language, std::move(services));
    QList<TRegistration> processed;
    w->setRegistrationProcessor([&](const TRegistration &r) { processed << r; });
    QCOMPARE(w->listenerPort(), port); // listening all along
    QSignalSpy done(w.get(), &TfTarnwick::firstShowDone);
    w->showFirstTime();
    QVERIFY(done.wait());
    QTRY_COMPARE(processed.size(), 1);
    QCOMPARE(processed[0].mediaId, QStringLiteral("EARLY"));
    QVERIFY(sendFrame(port, frameFor(QStringLiteral("LATER"))) > 0);
    QTRY_COMPARE(processed.size(), 2);
    QCOMPARE(processed[1].mediaId, QStringLiteral("LATER"));
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TarnwickApplication app(argc, argv);
    TestMainWindowIntake test;
    return QTest::qExec(&test, argc, argv);
}

void TestMainWindowIntake::earlyAndWindowReadingsAgree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<RegValue>("stored");
    QTest::addColumn<int>("used"); // by the intake opened before the window, and by the window
    const auto row = [](const char *label, const char *name, const RegValue &stored, int used) {
        QTest::newRow(label) << QString::fromLatin1(name) << stored << used;
    };
    const auto text = [](const char *t) { return RegValue::string(QString::fromLatin1(t)); };
    row("connections", "IntakeMaxConnections", RegValue::number(200), 200);
    row("connections as text", "IntakeMaxConnections", text("200"), 1024);
    row("no connections", "IntakeMaxConnections", RegValue::number(0), 1);
    row("too many connections", "IntakeMaxConnections", RegValue::number(70000), 65536);
    row("per address", "IntakeMaxPerAddress", RegValue::number(4), 4);
    row("per address, a negative number", "IntakeMaxPerAddress", RegValue::number(0xffffffffu), 1);
    row("read limit", "IntakeReadLimit", RegValue::number(12), 12);
    row("read limit of an hour and more", "IntakeReadLimit", RegValue::number(4000), 3600);
    // The port as stored: the hub refuses one outside 1024-65535 and says why.
    row("port 80", "LocalIPPort", RegValue::number(80), 80);
    row("port as text", "LocalIPPort", text("1972"), 1972);
}

void TestMainWindowIntake::earlyAndWindowReadingsAgree()
{
    QFETCH(QString, name);
    QFETCH(RegValue, stored);
    QFETCH(int, used);
    m_store->setValue(QStringLiteral("fTarnwick"), name, stored);
    const auto valueOf = [&name](const IntakeSettings &s) {
        if (name == QLatin1String("IntakeMaxConnections"))
            return s.limits.maxConnections;
        if (name == QLatin1String("IntakeMaxPerAddress"))
            return s.limits.maxPerAddress;
        if (name == QLatin1String("IntakeReadLimit"))
            return int(s.readLimit.count());
        return s.port;
    };
    QCOMPARE(valueOf(storedIntakeSettings(*m_store)), used);
    FormStorage values(m_store.get(), QStringLiteral("fTarnwick\\"), nullptr);
    storedvalues::declare(values);
    values.restore();
    QCOMPARE(valueOf(intakeSettingsOf(values)), used);
}

#include "tst_MainWindowIntake.moc"
