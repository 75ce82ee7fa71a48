// The application object's share of error handling and of the regional formats. Needs its own
// main(): the application under test is the program's own application class.
#include "app/SettingsNotice.h"
#include "app/Startup.h"
#include "app/TarnwickApplication.h"
#include "platform/core/Trace.h"
#include "platform/dialogs/MessageBoxes.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarnwick;

namespace {

// An object whose event handler fails, as a handler does when the database has gone away.
class Failing : public QObject
{
public:
    // Counts each User event that reached the handler; the test expects 4, one posted by the test
    // plus three posted while the box is open.
    int handled = 0;
    bool event(QEvent *e) override
    {
        // Only QEvent::User throws; every other event goes on to QObject::event, so the object
        // stays usable between failures.
        if (e->type() == QEvent::User) {
            ++handled;
            throw std::runtime_error("Veza sa bazom je prekinuta");
        }
        return QObject::event(e);
    }
};

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void uncaughtErrorsShowOneBoxAtATime();
    void regionalFormatsSurviveLang();
    void damagedSettingsAreANotice_data();
    void damagedSettingsAreANotice();
};

// The first failure opens a box through the interceptor, which makes three more handlers fail
// while that box is open; those must reach the status line and the trace, not a second box.
void TestApplication::uncaughtErrorsShowOneBoxAtATime()
{
    Failing failing;
    QStringList boxes, status, traces;
    // Each hook captures this function's locals by reference, so all three are reset at the end.
    setTraceListener([&](const QString &line) { traces << line; });
    MessageBoxes::setStatusLine([&](const QString &text) { status << text; });
    MessageBoxes::setInterceptor([&](const QString &caption, const QString &text, int icon) {
        boxes << QStringLiteral("%1|%2|%3").arg(caption, text).arg(icon);
        // While the operator reads the box, more handlers fail.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
        // Running the new events inside the interceptor puts them in the time while the first box
        // is still open.
        QCoreApplication::processEvents();
        QVERIFY(MessageBoxes::generalErrorOpen());
    });
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    QCOMPARE(failing.handled, 4);
    QCOMPARE(boxes, QStringList{QStringLiteral("Tarnwick|Veza sa bazom je prekinuta|16")});
    QCOMPARE(status.size(), 3);
    QCOMPARE(status.first(), QStringLiteral("Veza sa bazom je prekinuta"));
    // Every failure is traced, whether shown in a box or not: 1 + 3 = 4 lines carry the message.
    QCOMPARE(traces.filter(QStringLiteral("Veza sa bazom je prekinuta")).size(), 4);
    QVERIFY(!MessageBoxes::generalErrorOpen());

    // The program goes on: the next failure gets its box again.
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    // The interceptor is still set, so this second box again sends three failures to the status
    // line and adds only one box, making 2.
    QCOMPARE(boxes.size(), 5 - 3);
    MessageBoxes::setInterceptor({});
    MessageBoxes::setStatusLine({});
    setTraceListener({});
}

// With LC_ALL, LC_TIME and LC_NUMERIC unset, pinRegionalFormats returns LANG and writes it into
// LC_TIME and LC_NUMERIC, so a later LANG for the translation leaves dates and numbers as they
// were.
void TestApplication::regionalFormatsSurviveLang()
{
    // Cleared first so values inherited from the environment cannot decide the result.
    qunsetenv("LC_ALL");
    qunsetenv("LC_TIME");
    qunsetenv("LC_NUMERIC");
    qputenv("LANG", "de_DE.UTF-8");
    const QString regional = pinRegionalFormats();
    QCOMPARE(regional, QStringLiteral("de_DE.UTF-8"));
    QCOMPARE(qgetenv("LC_TIME"), QByteArray("de_DE.UTF-8"));
    QCOMPARE(qgetenv("LC_NUMERIC"), QByteArray("de_DE.UTF-8"));
    qputenv("LANG", "sr"); // what the program sets for its translation
    QCOMPARE(QLocale(regional).dateFormat(QLocale::ShortFormat),
             QLocale(QLocale::German, QLocale::Germany).dateFormat(QLocale::ShortFormat));

    // An explicit LC_TIME is the user's choice and stays.
    qputenv("LC_TIME", "fr_FR.UTF-8");
    qputenv("LANG", "de_DE.UTF-8");
    // An LC_TIME set before the call outranks LANG: fr_FR.UTF-8 comes back although LANG is
    // de_DE.UTF-8.
    QCOMPARE(pinRegionalFormats(), QStringLiteral("fr_FR.UTF-8"));
}

// Each row gives the file's bytes and a text the notice must contain; an empty text means no
// notice at all.
void TestApplication::damagedSettingsAreANotice_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("told");
    const QByteArray header = "Windows Registry Editor Version 5.00\n\n"
                              "[HKEY_CURRENT_USER\\Software\\Brennix\\Tarnwick\\fTarnwick]\n";
    // Nine hex digits: 0x100000000 is one more than the largest 32-bit value, so this one value
    // cannot be read.
    QTest::newRow("one bad value") << header + "\"LocalIPPort\"=dword:100000000\n"
                                   << QStringLiteral("fTarnwick\\LocalIPPort");
    QTest::newRow("not a settings file")
        << QByteArray("\x01\x02 garbage") << QStringLiteral("nije ispravna");
    QTest::newRow("whole") << header + "\"LocalIPPort\"=dword:000007b4\n" << QString();
}

// keepDamagedSettingsAside returns the notice text and, for damaged content, leaves a
// byte-for-byte copy named Tarnwick.reg.bad-* beside the file.
void TestApplication::damagedSettingsAreANotice()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, told);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tarnwick.reg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    RegistryStore store(path);
    const QString notice = keepDamagedSettingsAside(store, store.load());
    QVERIFY2(notice.contains(told), qPrintable(notice));
    // contains() passes for any notice when told is empty, so this line is what requires the whole
    // file to give no notice.
    QCOMPARE(notice.isEmpty(), told.isEmpty());
    // What could not be read is kept aside, whole.
    const QStringList aside =
        QDir(dir.path()).entryList({QStringLiteral("Tarnwick.reg.bad-*")}, QDir::Files);
    QCOMPARE(aside.size(), told.isEmpty() ? 0 : 1);
    for (const QString &name : aside) {
        QFile kept(dir.filePath(name));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
    }

    QStringList boxes;
    MessageBoxes::setInterceptor([&](const QString &caption, const QString &text, int icon) {
        boxes << QStringLiteral("%1|%2|%3").arg(caption, text).arg(icon);
    });
    // A non-empty notice becomes exactly one information box titled Obaveštenje; an empty one
    // shows none.
    showSettingsNotice(notice);
    MessageBoxes::setInterceptor({});
    QCOMPARE(boxes,
             told.isEmpty()
                 ? QStringList()
                 : QStringList{
                       QStringLiteral("Obaveštenje|%1|%2").arg(notice).arg(int(IconInformation))});
}

int main(int argc, char **argv)
{
    // Set before the application exists, because Qt picks its platform plugin when the application
    // is constructed; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's own application class, so its handling of exceptions from event handlers is
    // what the first test sees.
    TarnwickApplication app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Application.moc"
