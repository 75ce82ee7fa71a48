// What a remote sender or a lost database causes on the live path, seen in the main window: no
// window opens, "Problemi" lists each malformed frame, one bar stands for a lost database; and
// every message of these errors in words an operator understands, in Serbian and English.
#include "app/SettingsNotice.h"
#include "app/TarnwickApplication.h"
#include "app/uTarnwick.h"
#include "db/ADOConnectionMSSQL.h"
#include "db/DataSourceLocator.h"
#include "db/uDMMain.h"
#include "db/uDMTarnwick.h"
#include "intake/ListenerMessages.h"
#include "intake/RegistrationListener.h"
#include "intake/RegistrationRing.h"
#include "monitor/Styles.h"
#include "platform/catalogue/Translation.h"
#include "platform/core/Error.h"
#include "platform/dataset/MemDataset.h"
#include "platform/dataset/QueryDataset.h"
#include "platform/dialogs/MessageBoxes.h"
#include "platform/store/RegistryStore.h"
#include "problems/DatabaseLossBar.h"
#include "problems/ProblemLog.h"
#include "problems/ProblemsDialog.h"
#include "problems/ProblemsSetup.h"
#include "problems/ProblemsStatus.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"
#include "settingsdialog/uDlgSettingsTW.h"
#include "tests/fixtures/Checked.h"
#include "tests/fixtures/ReportFixture.h"
#include "tests/fixtures/WindowServices.h"
#include "tests/intake/IntakeTestSupport.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>
#include <cerrno>
#include <cstring>

using namespace tarnwick;
using namespace intaketest;

namespace {
// A registration frame whose data part is given whole (its length token follows it).
QByteArray frameWithData(const QByteArray &data)
{
    // The length token is the data size plus 1, zero-padded to 7 digits. The burst's data
    // "000000A6,05.03.24,14:07:09,15,7." is 32 bytes, which gives "0000033".
    return "A B " + QByteArray::number(data.size() + 1).rightJustified(7, '0') + " Prvk 2 REG1 " +
           data + ".";
}

// A snapshot of the top-level widgets. Comparing two snapshots reveals any window or box opened in
// between.
QSet<QWidget *> topLevels()
{
    const QWidgetList all = QApplication::topLevelWidgets();
    return QSet<QWidget *>(all.begin(), all.end());
}
} // namespace

class TestRemoteProblems : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void malformedBurstOpensNoWindow();
    void databaseLossShowsOneBar();
    void subscriptionFailureIsListed();
    void intakeDropsAreListed();
    void operatorTexts_data();
    void operatorTexts();

private:
    // Finds a free port by opening a listener on port 0, stores it as LocalIPPort, and shows the
    // main window. Returns null unless firstShowDone arrives and the window listens on that port;
    // callers check this with QVERIFY(w).
    std::unique_ptr<TfTarnwick> showWindow();
    // The texts of each error as the operator reads them in the language running now, and the
    // library's text that goes with each into the details.
    QHash<QString, QString> currentTexts(QHash<QString, QString> &details);

    // Recreated by init for each test, so the registry file and site.db start fresh every time.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RegistryStore> m_store;
    // Given to the window by pointer; "sr" is the language every test starts in.
    QString m_language = QStringLiteral("sr");
    QString m_site;
    // Intercepted message boxes as "caption|text|icon". The tests expect it empty wherever no box
    // may open.
    QStringList m_boxes;
};

// Message boxes are recorded instead of shown. A new site database becomes the connection string.
// The data source locator is given an answerer that returns nullopt for every question.
void TestRemoteProblems::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<RegistryStore>(m_dir->filePath(QStringLiteral("Tarnwick.reg")));
    m_boxes.clear();
    MessageBoxes::setInterceptor([this](const QString &caption, const QString &text, int icon) {
        m_boxes << QStringLiteral("%1|%2|%3").arg(caption, text).arg(icon);
    });
    m_site = m_dir->filePath(QStringLiteral("site.db"));
    QVERIFY(fixtures::createSiteDatabase(m_site));
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("ConnectionString"),
                      RegValue::string(QStringLiteral("Provider=SQLite;Data Source=") + m_site));
    TDataSourceLocator::setAnswerer([](const std::optional<QString> &) { return std::nullopt; });
}

// Undoes every global that init or operatorTexts set. The English catalogue started in
// operatorTexts would otherwise stay active for the tests after it.
void TestRemoteProblems::cleanup()
{
    MessageBoxes::setInterceptor({});
    TDataSourceLocator::setAnswerer({});
    i18n::stop();
    i18n::setCatalogueRoot(QString());
}

std::unique_ptr<TfTarnwick> TestRemoteProblems::showWindow()
{
    // A throwaway listener used only to get a port from the system. It is closed before the window
    // opens its own listener on that port.
    RegistrationRing ring;
    RegistrationListener probe(ring, {});
    probe.open(0);
    const int port = probe.port();
    probe.close();
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("LocalIPPort"),
                      RegValue::number(quint32(port)));
    auto w =
        std::make_unique<TfTarnwick>(m_store.get(), &m_language, fixtures::recordingServices());
    QSignalSpy done(w.get(), &TfTarnwick::firstShowDone);
    w->showFirstTime();
    if (!done.wait() || w->listenerPort() != port)
        return {};
    return w;
}

// Sends 40 frames whose last field is "i." with i from 0 to 39. The library rejects that field as
// an integer, so each frame becomes one problem row and no window or box appears. The rows may
// arrive in any order, so only times that never increase down the list are checked. The set of i
// must reach 40 distinct values.
void TestRemoteProblems::malformedBurstOpensNoWindow()
{
    auto w = showWindow();
    QVERIFY(w);
    const QSet<QWidget *> before = topLevels();
    QWidget *focused = QApplication::focusWidget();
    constexpr int burst = 40;
    for (int i = 0; i < burst; ++i)
        QVERIFY(sendFrame(w->listenerPort(), frameWithData("000000A6,05.03.24,14:07:09,15," +
                                                           QByteArray::number(i) + ".")) > 0);
    ProblemLog *log = w->problems()->log();
    QTRY_COMPARE(log->rowCount(), burst);
    // Nothing was put on the screen, nothing took the keyboard.
    QCOMPARE(topLevels(), before);
    QCOMPARE(QApplication::focusWidget(), focused);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(u'\n')));
    // One row each (in the order the connections completed, newest first), with the sender, the
    // frame and the library's text apart.
    QSet<int> listed;
    for (int r = 0; r < burst; ++r) {
        const ProblemLog::Problem &p = log->problem(r);
        QCOMPARE(p.source, QStringLiteral("127.0.0.1"));
        const QString prefix = QStringLiteral("Prvk 2 REG1 000000A6,05.03.24,14:07:09,15,");
        QVERIFY2(p.text.startsWith(prefix) && p.text.endsWith(u'.'), qPrintable(p.text));
        // Strips the prefix and the trailing "." to recover i: "...,15,7." gives "7", which gives
        // 7.
        const int i = p.text.mid(prefix.size()).chopped(1).toInt();
        listed << i;
        QVERIFY(p.reason.startsWith(QStringLiteral("Zapis registracije nije ispravan")));
        QCOMPARE(p.details, QStringLiteral("'%1.' is not a valid integer value").arg(i));
        if (r > 0)
            QVERIFY(p.time <= log->problem(r - 1).time);
    }
    QCOMPARE(listed.size(), burst);
    // Each is still listed with what it carried, and the count waits in the status bar.
    QCOMPARE(w->liveList()->recordCount(), burst);
    ProblemsStatus *status = w->problems()->statusButton();
    QVERIFY(status->isVisible());
    QCOMPARE(status->text(), QStringLiteral("Problemi: %1 novih").arg(burst));
    // The operator opens the list when he chooses.
    QTest::mouseClick(status, Qt::LeftButton);
    FIND_CHILD(list, w.get(), ProblemsDialog, QStringLiteral("dlgProblems"));
    QVERIFY(list->isVisible() && !list->isModal());
    QCOMPARE(log->unseenCount(), 0);
    // A good frame still goes through.
    QVERIFY(sendFrame(w->listenerPort(), frameFor(QStringLiteral("12345678"), 1)) > 0);
    // The good frame reaches the live list and adds no problem row.
    QTRY_COMPARE(w->liveList()->recordCount(), burst + 1);
    QCOMPARE(log->rowCount(), burst);
}

// With the main connection closed, frames keep reaching the live list. A single bar appears, with
// no problem rows, no boxes and no new windows.
void TestRemoteProblems::databaseLossShowsOneBar()
{
    auto w = showWindow();
    QVERIFY(w);
    DatabaseLossBar *bar = w->problems()->databaseBar();
    QVERIFY(bar->isHidden());
    const QSet<QWidget *> before = topLevels();
    dmMain->connMain->close();
    for (int i = 0; i < 5; ++i)
        QVERIFY(sendFrame(w->listenerPort(), frameFor(QStringLiteral("12345678"), 1)) > 0);
    QTRY_COMPARE(w->liveList()->recordCount(), 5);
    QVERIFY(bar->isVisible());
    QCOMPARE(w->findChildren<DatabaseLossBar *>().size(), 1);
    QCOMPARE(topLevels(), before);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(u'\n')));
    QCOMPARE(w->problems()->log()->rowCount(), 0);
    // Back when the connection is.
    dmMain->connMain->open();
    QVERIFY(bar->isHidden());
    QVERIFY(sendFrame(w->listenerPort(), frameFor(QStringLiteral("12345678"), 1)) > 0);
    QTRY_COMPARE(w->liveList()->recordCount(), 6);
    QVERIFY(bar->isHidden());
}

// A subscription failure becomes a row at once, hence QCOMPARE and not QTRY. The library text goes
// into details.
void TestRemoteProblems::subscriptionFailureIsListed()
{
    auto w = showWindow();
    QVERIFY(w);
    const QSet<QWidget *> before = topLevels();
    w->problems()->subscriptionFailed(QStringLiteral("Connection refused"));
    QCOMPARE(w->problems()->log()->rowCount(), 1);
    QCOMPARE(w->problems()->log()->problem(0).details, QStringLiteral("Connection refused"));
    QCOMPARE(topLevels(), before);
    QVERIFY(m_boxes.isEmpty());
}

void TestRemoteProblems::intakeDropsAreListed()
{
    // Only one address may send: a frame from any other is dropped by the listener, and so is a
    // frame with a token far longer than any real one. Each is a row of "Problemi" with the
    // sender's address, and neither opens a window.
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("AllowedSenders"),
                      RegValue::string(QStringLiteral("127.0.0.2")));
    auto w = showWindow();
    QVERIFY(w);
    const QSet<QWidget *> before = topLevels();
    ProblemLog *log = w->problems()->log();
    sendFrame(w->listenerPort(), frameFor(QStringLiteral("12345678"), 1));
    QTRY_COMPARE(log->rowCount(), 1);
    QCOMPARE(log->problem(0).source, QStringLiteral("127.0.0.1"));
    QVERIFY2(log->problem(0).reason.startsWith(QStringLiteral("Pošiljalac nije dozvoljen")),
             qPrintable(log->problem(0).reason));
    QVERIFY(log->problem(0).reason.contains(QStringLiteral("Dozvoljeni pošiljaoci")));

    // The change is written both to the store and to the window's form storage before
    // settingsAccepted is emitted. The listener should then take the emptied sender list, which
    // the last frame of this test relies on.
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("AllowedSenders"),
                      RegValue::string(QString()));
    w->storForm()->writeValue(storedvalues::AllowedSenders, QString());
    Q_EMIT w->settingsAccepted(); // as the settings dialog's "Prihvati" does
    // The first token is 200 bytes long; the rest has the usual frame layout.
    sendFrame(w->listenerPort(), QByteArray(200, 'A') + " B 0000010 Prvk 2 REG1 x.");
    QTRY_COMPARE(log->rowCount(), 2);
    QCOMPARE(log->problem(0).source, QStringLiteral("127.0.0.1"));
    QVERIFY2(log->problem(0).reason.startsWith(QStringLiteral("Predugačak deo okvira")),
             qPrintable(log->problem(0).reason));
    QVERIFY(log->problem(0).text.startsWith(QStringLiteral("AAAA")));
    // Neither dropped frame reached the live list.
    QCOMPARE(w->liveList()->recordCount(), 0);
    QCOMPARE(w->problems()->statusButton()->text(), QStringLiteral("Problemi: 2 novih"));
    QCOMPARE(topLevels(), before);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(u'\n')));
    // Once the sender is allowed, its frames are listed.
    QVERIFY(sendFrame(w->listenerPort(), frameFor(QStringLiteral("12345678"), 1)) > 0);
    QTRY_COMPARE(w->liveList()->recordCount(), 1);
    QCOMPARE(log->rowCount(), 2);
}

// Produces each error's operator text in the language running now. The first two come from a
// ProblemsSetup on a bare main window, which needs a central widget with a layout. Each
// processRegistration call gets a callable that throws the error; the second callable returns true
// for the malformed frame and false for the database case. The database bar keeps the library text
// in its label's tooltip.
QHash<QString, QString> TestRemoteProblems::currentTexts(QHash<QString, QString> &details)
{
    QHash<QString, QString> texts;
    {
        QMainWindow window;
        auto *central = new QWidget(&window);
        central->setLayout(new QVBoxLayout);
        window.setCentralWidget(central);
        ProblemsSetup setup(&window, nullptr);
        TRegistration r;
        r.remoteComputerIp = QStringLiteral("127.0.0.1");
        setup.processRegistration(
            r, [] { throw FrameError(QStringLiteral("'4.' is not a valid integer value")); },
            [] { return true; });
        texts.insert(QStringLiteral("malformed frame"), setup.log()->problem(0).reason);
        details.insert(QStringLiteral("malformed frame"), setup.log()->problem(0).details);
        setup.processRegistration(
            r, [] { throw Error(closedConnectionMessage()); }, [] { return false; });
        texts.insert(QStringLiteral("no database on the live path"), setup.databaseBar()->text());
        details.insert(QStringLiteral("no database on the live path"),
                       setup.databaseBar()->findChild<QLabel *>()->toolTip());
    }
    // 70000 lies outside 1024–65535 and is refused.
    texts.insert(QStringLiteral("port 70000"), refusedListenerPort(70000));
    details.insert(QStringLiteral("port 70000"), QString());
    // EADDRINUSE yields the "in use" text for port 1972.
    texts.insert(QStringLiteral("port in use"), listenerFailureText(1972, EADDRINUSE, 10));
    details.insert(QStringLiteral("port in use"), QString());
    FormStorage::RestoreNotice wrongType{FormStorage::RestoreNotice::What::WrongType,
                                         QStringLiteral("MaxListItems"), QStringLiteral("4."), 300};
    texts.insert(QStringLiteral("text where a number belongs"), storedValuesNotice({wrongType}));
    details.insert(QStringLiteral("text where a number belongs"), QString());
    {
        // The settings without a database: the box says what still works and what to do.
        TdmMain dm;
        TdmTarnwick dt(&dm);
        Styles styles;
        FormStorage values(m_store.get(), QStringLiteral("fTarnwick\\"), nullptr);
        storedvalues::declare(values);
        SettingsDialogContext c;
        c.store = m_store.get();
        c.storForm = &values;
        c.styles = &styles;
        c.connMain = dm.connMain;
        c.tblPorvik = dt.tblPorvik;
        m_boxes.clear();
        TDlgSettingsTW d(c, nullptr);
        texts.insert(QStringLiteral("settings without database"),
                     m_boxes.value(0).section(u'|', 1, 1));
        details.insert(QStringLiteral("settings without database"), MessageBoxes::lastDetails());
        m_boxes.clear();
    }
    return texts;
}

void TestRemoteProblems::operatorTexts_data()
{
    // The row name is the error key that currentTexts uses.
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("serbian"); // the start of the operator's text
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("library"); // the library's text, kept for the details
    auto row = [](const char *error, const char *sr, const char *en, const char *library) {
        QTest::newRow(error) << QString::fromLatin1(error) << QString::fromUtf8(sr)
                             << QString::fromUtf8(en) << QString::fromUtf8(library);
    };
    row("malformed frame", "Zapis registracije nije ispravan",
        "The registration record is not valid", "'4.' is not a valid integer value");
    row("no database on the live path", "Nema veze sa bazom podataka: registracije se prikazuju",
        "No connection to the database: registrations are shown",
        "Operation is not allowed when the object is closed.");
    row("port 70000", "Port 70000 nije između 1024 i 65535",
        "Port 70000 is not between 1024 and 65535", "");
    row("port in use", "Port 1972 je zauzet", "Port 1972 is in use", "");
    row("text where a number belongs", "„MaxListItems“ je sačuvano kao „4.“",
        "\"MaxListItems\" is stored as \"4.\"", "");
    row("settings without database", "Nema veze sa bazom podataka: lista komunikacionih servisa",
        "No connection to the database: the list of communication services",
        "Operation is not allowed when the object is closed.");
}

// Checks each text in Serbian and then in English. The details must equal the library text in both
// languages, because that text is never translated. The library text must not appear in the
// Serbian text, and one of the hint words must appear. "roverite" matches both "Proverite" and
// "proverite".
void TestRemoteProblems::operatorTexts()
{
    QFETCH(QString, error);
    QFETCH(QString, serbian);
    QFETCH(QString, english);
    QFETCH(QString, library);
    QHash<QString, QString> details;
    const QString sr = currentTexts(details).value(error);
    QVERIFY2(sr.startsWith(serbian), qPrintable(sr));
    QCOMPARE(details.value(error), library);
    // The library's words never stand in the operator's text, and it says what to do.
    QVERIFY2(library.isEmpty() || !sr.contains(library), qPrintable(sr));
    QVERIFY2(sr.contains(QStringLiteral("Izaberite")) || sr.contains(QStringLiteral("roverite")) ||
                 sr.contains(QStringLiteral("Upišite")) || sr.contains(QStringLiteral("Zatvorite")),
             qPrintable(sr));

    // Loads the catalogues built under TARNWICK_BINARY_DIR/app. An empty catalogueFile means no
    // English catalogue was found, and the check below would be meaningless. cleanup stops i18n
    // afterwards.
    i18n::setCatalogueRoot(qEnvironmentVariable("TARNWICK_BINARY_DIR") + QStringLiteral("/app"));
    i18n::start(QStringLiteral("en"));
    QVERIFY(!i18n::catalogueFile().isEmpty());
    const QString en = currentTexts(details).value(error);
    QVERIFY2(en.startsWith(english), qPrintable(en));
    QCOMPARE(details.value(error), library);
}

// The offscreen platform must be set before the application is constructed, so no real windows
// appear. A TarnwickApplication is used here in place of QTEST_MAIN.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TarnwickApplication app(argc, argv);
    TestRemoteProblems test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_RemoteProblems.moc"
