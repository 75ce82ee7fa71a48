// The main window's part in the registration intake: listening on the stored port after the
// first showing, the status bar, and the hand-off of each registration to the processing.
#include "app/IntakeSetup.h"
#include "app/TarnwickApplication.h"
#include "app/uTarnwick.h"
#include "db/DataSourceLocator.h"
#include "intake/RegistrationListener.h"
#include "intake/RegistrationRing.h"
#include "platform/core/Error.h"
#include "platform/dialogs/MessageBoxes.h"
#include "platform/store/RegistryStore.h"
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

class TestMainWindowIntake : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void listensOnStoredPortAfterFirstShow();
    void busyPortIsReported();
    void failedProcessingReachesErrorBoxAndIntakeGoesOn();
    void reopenOnNewPort();
    void registrationDuringStartupNoticeIsListedAfter();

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
    const QString busy = QStringLiteral("Port %1 je zauzet: novi pokušaj za 10 s").arg(port);
    QCOMPARE(label->text(), busy);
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

void TestMainWindowIntake::failedProcessingReachesErrorBoxAndIntakeGoesOn()
{
    auto w = showWindow(freePort());
    QVERIFY(w && w->listenerPort() > 0);
    QStringList processed;
    w->setRegistrationProcessor([&](const TRegistration &r) {
        processed << r.mediaId;
        if (r.mediaId == QLatin1String("BAD"))
            throw Error(QStringLiteral("Lookup failed"));
    });
    QVERIFY(sendFrame(w->listenerPort(), frameFor(QStringLiteral("BAD"))) > 0);
    QTRY_COMPARE(processed.size(), 1);
    QTRY_COMPARE(m_boxes.size(), 1);
    QVERIFY2(m_boxes[0].contains(QStringLiteral("Lookup failed")), qPrintable(m_boxes[0]));
    QVERIFY(sendFrame(w->listenerPort(), frameFor(QStringLiteral("GOOD"))) > 0);
    QTRY_COMPARE(processed, (QStringList{"BAD", "GOOD"}));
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

#include "tst_MainWindowIntake.moc"
