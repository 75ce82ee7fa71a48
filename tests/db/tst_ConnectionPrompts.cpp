/*
 * Drives the startup and change-database prompts and the data-source dialog through their public
 * calls, and checks what a user would see. Before each test, init swaps message boxes for a
 * recorder and the data-source prompt for a scripted answerer that takes its answers from
 * m_answers. The stored connection string lives in m_stored behind m_storedAccess, and every write
 * to it is logged as a token. The data-driven tests compare the prompts asked, the boxes shown,
 * the strings written and the connection left open against their table rows. The dialog tests
 * clear the answerer, use the real dialog and, where a login must hang, a SilentServer on the
 * loopback address; cleanupTestCase then waits for those abandoned logins to end.
 */
#include "db/ADOConnectionMSSQL.h"
#include "db/ConnectionProbe.h"
#include "db/ConnectionPrompts.h"
#include "db/DataSourceDialog.h"
#include "db/DataSourceLocator.h"
#include "db/DatabaseStatusLabel.h"
#include "db/uDMMain.h"
#include "platform/core/Error.h"
#include "platform/dialogs/FileDialogs.h"
#include "platform/dialogs/MessageBoxes.h"
#include "tests/fixtures/Checked.h"
#include "tests/fixtures/ReportFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <optional>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tarnwick;

namespace {
// The exact text that a row marked "fixed" expects. The startup rows expect it for a database
// without the installation's tables and for a prompt that throws, and the always-failing prompt
// test expects it as the last box.
const QString fixedMessage = QStringLiteral(
    "Nije izabrana odgovarajuća baza podataka. Potrebno je izabrati QZ bazu (min. ver. 3.11.0)");

// One message box caught by the interceptor set in init, kept in the order shown so tests can
// check the caption, text and icon of each box.
struct Box
{
    QString caption;
    QString text;
    int icon;
};
} // namespace

// Strings in the tables are tokens: "good", "good2" (SQLite files that exist), "missing" (one
// that does not), "" (nothing). Answers add "cancel" and "fail" (the prompt itself throws);
// prompts seen are "new" for PromptNew and the token of the string PromptEdit was shown.
class TestConnectionPrompts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void startup_data();
    void startup();
    void startupStoredStringFailingReachesCaller();
    void startupPromptThatAlwaysFails();
    void databaseCommand_data();
    void databaseCommand();

    void realDialogDrivenThroughPromptNew();
    void dialogEditsAndTests();
    void waitingOpenKeepsEventsAndCanBeGivenUp();
    void dialogClosedDuringTestIsNotHeldUp_data();
    void dialogClosedDuringTestIsNotHeldUp();
    void dialogDropsOutdatedTestResult();
    void cleanupTestCase();
    void dialogBrowsesForTheFile();

private:
    // Convert between the tokens used in the tables and full SQLite connection strings under
    // m_dir: string turns a token into its string, and token turns a string back so it can be
    // compared.
    QString string(const QString &token) const;
    QString token(const QString &string) const;
    void script(const QStringList &answers);

    QTemporaryDir m_dir;
    // Answers still to be given, taken from the front by the answerer; once the list is empty,
    // every further prompt is answered as a cancel.
    QStringList m_answers;
    // Prompts in the order they were asked: "new" for PromptNew, otherwise the token of the string
    // that PromptEdit started from.
    QStringList m_seen;
    QList<Box> m_boxes;
    // Tokens of every string written through m_storedAccess, in order, so a row can tell a string
    // that was stored from one that was only tried.
    QStringList m_written;
    // The stored connection string that m_storedAccess reads and writes; each test seeds it before
    // it calls the code under test.
    QString m_stored;
    // Read and write hooks over m_stored, set once in initTestCase and passed to connectAtStartup
    // and changeDatabaseConnection.
    StoredConnectionString m_storedAccess;
};

// Builds the fixture files once for all tests: good.db and good2.db through the site-database
// fixture, and plain.db, an SQLite file with a single table that opens but is not the
// installation's database.
void TestConnectionPrompts::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const QString &name : {QStringLiteral("good.db"), QStringLiteral("good2.db")})
        QVERIFY(fixtures::createSiteDatabase(m_dir.filePath(name)));
    {
        // A database, but not the installation's.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
        db.setDatabaseName(m_dir.filePath(QStringLiteral("plain.db")));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE tblPorvik (Computer varchar(100))")));
        // finish and close release the query and the file before the connection name is removed.
        q.finish();
        db.close();
        // Qt's removeDatabase warns and keeps the connection in use while any QSqlDatabase handle
        // to it is still alive, so this copy is emptied first.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("setup"));
    }
    // The lambdas capture this and so stay valid for the life of the fixture; write both replaces
    // the stored value and logs its token.
    m_storedAccess.read = [this] { return m_stored; };
    m_storedAccess.write = [this](const QString &s) {
        m_stored = s;
        m_written << token(s);
    };
}

// Runs before each test: it clears what the previous test recorded, then installs the box
// interceptor and the scripted answerer that stands in for the data-source dialog.
void TestConnectionPrompts::init()
{
    m_answers.clear();
    m_seen.clear();
    m_boxes.clear();
    m_written.clear();
    m_stored.clear();
    // Boxes are recorded instead of shown, so no test waits on a modal box.
    MessageBoxes::setInterceptor([this](const QString &caption, const QString &text, int icon) {
        m_boxes.append({caption, text, icon});
    });
    TDataSourceLocator::setAnswerer(
        [this](const std::optional<QString> &editing) -> std::optional<QString> {
            // Each call is logged before it is answered, so a cancel or a throw still counts as a
            // prompt seen.
            m_seen << (editing ? token(*editing) : QStringLiteral("new"));
            // A loop that prompts more often than the script says ends here, and the comparison of
            // the prompts seen tells.
            if (m_answers.isEmpty() || m_seen.size() > 10)
                return std::nullopt;
            const QString answer = m_answers.takeFirst();
            if (answer == QLatin1String("cancel"))
                return std::nullopt;
            // Thrown as an Error, so the code under test sees the prompt itself failing rather
            // than a cancel; databaseCommand expects the text "prompt broken" in a box.
            if (answer == QLatin1String("fail"))
                throw Error(QStringLiteral("prompt broken"));
            // Any other answer is a token: "good2" returns the SQLite string for good2.db in
            // m_dir, and "" returns an empty string.
            return string(answer);
        });
}

// Removes both hooks so the default behaviour applies to whatever runs next.
void TestConnectionPrompts::cleanup()
{
    MessageBoxes::setInterceptor({});
    TDataSourceLocator::setAnswerer({});
}

// For example, "good" gives "Provider=SQLite;Data Source=" followed by m_dir's path to good.db. An
// empty token gives an empty string, not a string with an empty path.
QString TestConnectionPrompts::string(const QString &token) const
{
    if (token.isEmpty())
        return {};
    return QStringLiteral("Provider=SQLite;Data Source=") +
           m_dir.filePath(token + QStringLiteral(".db"));
}

// Tries the known tokens in turn and returns the one whose string matches exactly. An empty string
// becomes "empty" and anything else becomes "other:" plus the string, so a failed comparison
// prints what was actually there.
QString TestConnectionPrompts::token(const QString &s) const
{
    for (const QString &t : {QStringLiteral("good"), QStringLiteral("good2"),
                             QStringLiteral("missing"), QStringLiteral("plain")}) {
        if (s == string(t))
            return t;
    }
    return s.isEmpty() ? QStringLiteral("empty") : QStringLiteral("other:") + s;
}

// One row per startup case, listing what connectAtStartup should return and leave behind. In
// "failing open", the first answer "missing" is written and fails with the provider's message.
// Only one prompt is asked, so the second answer is never used and the window comes up without a
// connection.
void TestConnectionPrompts::startup_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<QStringList>("seen");
    QTest::addColumn<QStringList>("messages"); // "fixed" or a part of the provider's message
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("openOn"); // token of the open connection, "" when closed

    QTest::newRow("first run cancelled: end, nothing opened")
        << "" << QStringList{"cancel"} << true << QStringList{"new"} << QStringList{}
        << QStringList{} << "";
    QTest::newRow("first run confirmed") << "" << QStringList{"good"} << false << QStringList{"new"}
                                         << QStringList{} << QStringList{"good"} << "good";
    QTest::newRow("failing open: its message once, then the window without a connection")
        << "" << QStringList{"missing", "good"} << false << QStringList{"new"}
        << QStringList{"ne postoji"} << QStringList{"missing"} << "";
    QTest::newRow("a database without the installation's tables")
        << "" << QStringList{"plain"} << false << QStringList{"new"} << QStringList{"fixed"}
        << QStringList{"plain"} << "";
    // The throwing prompt shows the fixed message and is asked again. The second answer "good" is
    // then written and opened, which gives two "new" prompts.
    QTest::newRow("failing prompt: fixed message, prompt again")
        << "" << QStringList{"fail", "good"} << false << QStringList{"new", "new"}
        << QStringList{"fixed"} << QStringList{"good"} << "good";
    // When the stored string opens, no prompt is asked and nothing is written back.
    QTest::newRow("stored string opens without a prompt")
        << "good" << QStringList{} << false << QStringList{} << QStringList{} << QStringList{}
        << "good";
}

// Seeds the stored string and the script from the row, runs connectAtStartup on a fresh data
// module, and compares its return value, prompts, writes, boxes and final connection with the row.
void TestConnectionPrompts::startup()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, answers);
    QFETCH(bool, ends);
    QFETCH(QStringList, seen);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, written);
    QFETCH(QString, openOn);

    m_stored = string(stored);
    m_answers = answers;
    TdmMain dm;
    TDataSourceLocator dsLoc;
    QWidget owner;
    // The spy is created before the call, so it counts only the opens done during startup.
    QSignalSpy opened(dm.connMain, &TADOConnectionMSSQL::opened);

    // The return value is the row's "ends" column, which is true only in the cancelled first run.
    QCOMPARE(connectAtStartup(&owner, dsLoc, dm, m_storedAccess), ends);
    QCOMPARE(m_seen, seen);
    QCOMPARE(m_written, written);
    QCOMPARE(m_boxes.size(), messages.size());
    // Boxes are checked pairwise in order: a "fixed" entry needs the exact fixed text, and any
    // other entry only has to occur in the box's text.
    for (int i = 0; i < messages.size(); ++i) {
        QCOMPARE(m_boxes[i].caption, QStringLiteral("Greška"));
        QCOMPARE(m_boxes[i].icon, 16);
        if (messages[i] == QLatin1String("fixed"))
            QCOMPARE(m_boxes[i].text, fixedMessage);
        else
            QVERIFY2(m_boxes[i].text.contains(messages[i]), qPrintable(m_boxes[i].text));
    }
    QCOMPARE(dm.connMain->isOpen(), !openOn.isEmpty());
    if (!openOn.isEmpty()) {
        QCOMPARE(token(dm.connMain->ConnectionString()), openOn);
        // An open connection must have been announced by exactly one opened signal.
        QCOMPARE(opened.size(), 1);
    }
    if (ends && written.isEmpty()) {
        // Cancelled on a first run: not even an attempt on the empty string.
        QVERIFY(dm.connMain->ConnectionString().isEmpty());
    }
}

// A stored string that fails to open is not handled by prompting. The Error leaves
// connectAtStartup with the file name in its message; no prompt, box or write happens; and the
// connection stays closed but keeps the failing string.
void TestConnectionPrompts::startupStoredStringFailingReachesCaller()
{
    m_stored = string(QStringLiteral("missing"));
    TdmMain dm;
    TDataSourceLocator dsLoc;
    try {
        connectAtStartup(nullptr, dsLoc, dm, m_storedAccess);
        QFAIL("a failing stored string was reported as opened");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(QStringLiteral("missing.db")), qPrintable(e.message()));
    }
    QVERIFY(m_seen.isEmpty());
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(m_written.isEmpty());
    QVERIFY(!dm.connMain->isOpen());
    QCOMPARE(dm.connMain->ConnectionString(), string(QStringLiteral("missing")));
}

// Twenty failing answers are more than the loop may use, so connectAtStartup gives up by throwing
// after maxPromptFailures prompts, each followed by the fixed message.
void TestConnectionPrompts::startupPromptThatAlwaysFails()
{
    m_answers = QStringList(20, QStringLiteral("fail"));
    TdmMain dm;
    TDataSourceLocator dsLoc;
    QVERIFY_THROWS_EXCEPTION(Error, connectAtStartup(nullptr, dsLoc, dm, m_storedAccess));
    // These counts hold only while maxPromptFailures is at most ten, because from the eleventh
    // prompt on the answerer returns a cancel.
    QCOMPARE(m_seen.size(), maxPromptFailures);
    QCOMPARE(m_boxes.size(), maxPromptFailures);
    QCOMPARE(m_boxes.last().text, fixedMessage);
    QVERIFY(!dm.connMain->isOpen());
}

// Rows for changeDatabaseConnection, starting from a current string that is either open or only
// set. In "failing string, then cancel", "missing" is written and fails with one provider box; the
// next prompt edits "missing", and the cancel leaves the connection closed on it. In "back to the
// old string", writing "good" after the failure opens it again, so opens is 1.
void TestConnectionPrompts::databaseCommand_data()
{
    QTest::addColumn<QString>("current"); // connMain's string and the stored value
    QTest::addColumn<bool>("currentOpen");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("seen");
    QTest::addColumn<int>("messages"); // each one a provider message under "Greška"
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<int>("opens");
    QTest::addColumn<QString>("openOn");
    QTest::addColumn<QString>("connString");

    // Confirming the same string on an open connection neither reopens it nor writes it.
    QTest::newRow("confirmed unchanged: no reopen, nothing stored")
        << "good" << true << QStringList{"good"} << QStringList{"good"} << 0 << QStringList{} << 0
        << "good"
        << "good";
    QTest::newRow("cancelled") << "good" << true << QStringList{"cancel"} << QStringList{"good"}
                               << 0 << QStringList{} << 0 << "good"
                               << "good";
    QTest::newRow("new string stored and opened")
        << "good" << true << QStringList{"good2"} << QStringList{"good"} << 0
        << QStringList{"good2"} << 1 << "good2"
        << "good2";
    QTest::newRow("no string yet: new data source")
        << "" << false << QStringList{"good"} << QStringList{"new"} << 0 << QStringList{"good"} << 1
        << "good"
        << "good";
    QTest::newRow("failing string, then cancel: closed on the failing string, which is stored")
        << "good" << true << QStringList{"missing", "cancel"} << QStringList{"good", "missing"} << 1
        << QStringList{"missing"} << 0 << ""
        << "missing";
    QTest::newRow("failing string, then a good one: first success ends")
        << "good" << true << QStringList{"missing", "good2"} << QStringList{"good", "missing"} << 1
        << QStringList{"missing", "good2"} << 1 << "good2"
        << "good2";
    QTest::newRow("back to the old string after a failure opens it again")
        << "good" << true << QStringList{"missing", "good"} << QStringList{"good", "missing"} << 1
        << QStringList{"missing", "good"} << 1 << "good"
        << "good";
    // On a closed connection the same confirmed string is tried again, which gives one open and no
    // write.
    QTest::newRow("unchanged on a closed connection tries it again")
        << "good" << false << QStringList{"good"} << QStringList{"good"} << 0 << QStringList{} << 1
        << "good"
        << "good";
    // A throwing prompt shows its own message as one box and is asked again on the unchanged
    // string.
    QTest::newRow("failing prompt: its message, then the prompt again")
        << "good" << true << QStringList{"fail", "cancel"} << QStringList{"good", "good"} << 1
        << QStringList{} << 0 << "good"
        << "good";
}

// Sets up the row's current connection, runs changeDatabaseConnection once, and compares the
// prompts, writes, boxes, opens and final state with the row.
void TestConnectionPrompts::databaseCommand()
{
    QFETCH(QString, current);
    QFETCH(bool, currentOpen);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, seen);
    QFETCH(int, messages);
    QFETCH(QStringList, written);
    QFETCH(int, opens);
    QFETCH(QString, openOn);
    QFETCH(QString, connString);

    TdmMain dm;
    TDataSourceLocator dsLoc;
    m_stored = string(current);
    // The connection is opened before the spy exists, so opens counts only what
    // changeDatabaseConnection does.
    if (currentOpen)
        dm.OpenConnection(string(current));
    else
        dm.connMain->setConnectionString(string(current));
    QSignalSpy opened(dm.connMain, &TADOConnectionMSSQL::opened);
    m_answers = answers;

    changeDatabaseConnection(nullptr, dsLoc, dm, m_storedAccess);
    QCOMPARE(m_seen, seen);
    QCOMPARE(m_written, written);
    QCOMPARE(m_boxes.size(), messages);
    for (const Box &b : std::as_const(m_boxes)) {
        QCOMPARE(b.caption, QStringLiteral("Greška"));
        QCOMPARE(b.icon, 16);
        // Each box holds either a provider message or the text of the Error that the prompt threw.
        QVERIFY(b.text.contains(QStringLiteral("ne postoji")) ||
                b.text == QLatin1String("prompt broken"));
    }
    QCOMPARE(opened.size(), opens);
    QCOMPARE(dm.connMain->isOpen(), !openOn.isEmpty());
    // The final string is compared as a token even when the connection is closed, to show which
    // string a failure left in place.
    QCOMPARE(token(dm.connMain->ConnectionString()), connString);
}

// Clears the answerer so that PromptNew shows the real dialog, then drives that dialog by keyboard
// and mouse from a zero-delay timer.
void TestConnectionPrompts::realDialogDrivenThroughPromptNew()
{
    TDataSourceLocator::setAnswerer({});
    const QString file = m_dir.filePath(QStringLiteral("good.db"));
    QWidget owner;
    owner.show();

    QString dialogName;
    QString testResult;
    bool okEnabledBeforeFile = true;
    // PromptNew blocks in the dialog's modal loop; the single-shot timer fires inside that loop
    // and finds the dialog as the active modal widget.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialogName = dialog->objectName();
        auto *kind = dialog->findChild<QComboBox *>(QStringLiteral("cmbKind"));
        auto *edtFile = dialog->findChild<QLineEdit *>(QStringLiteral("edtFile"));
        auto *btnTest = dialog->findChild<QPushButton *>(QStringLiteral("btnTest"));
        auto *btnOK = dialog->findChild<QPushButton *>(QStringLiteral("btnOK"));
        auto *lbl = dialog->findChild<QLabel *>(QStringLiteral("lblTestResult"));
        // If a widget is missing, the dialog is rejected so that PromptNew returns and the checks
        // below fail instead of the test hanging.
        if (!kind || !edtFile || !btnTest || !btnOK || !lbl) {
            dialog->reject();
            return;
        }
        kind->setFocus();
        QTest::keyClick(kind, Qt::Key_Down); // SQL Server -> SQLite file
        // Read before a file is typed, so the test can check that OK starts disabled for the file
        // kind.
        okEnabledBeforeFile = btnOK->isEnabled();
        QTest::keyClicks(edtFile, file);
        QTest::mouseClick(btnTest, Qt::LeftButton);
        // Waiting up to ten seconds for the test button to be enabled again marks the end of the
        // test, after which the label holds the result.
        if (QTest::qWaitFor([&] { return btnTest->isEnabled(); }, 10000))
            testResult = lbl->text();
        QTest::mouseClick(btnOK, Qt::LeftButton);
        // A fallback reject, so a click that did not close the dialog cannot leave PromptNew
        // waiting.
        if (dialog->isVisible())
            dialog->reject();
    });
    TDataSourceLocator dsLoc;
    // PromptNew returns true when the dialog was confirmed, and PromptResult then holds the string
    // built from the file alone.
    QVERIFY(dsLoc.PromptNew(&owner));
    QCOMPARE(dialogName, QStringLiteral("dlgDataSource"));
    QVERIFY(!okEnabledBeforeFile);
    QCOMPARE(testResult, QStringLiteral("Veza sa bazom podataka je uspešno uspostavljena."));
    QCOMPARE(dsLoc.PromptResult(), QStringLiteral("Provider=SQLite;Data Source=") + file);
    // The dialog is made per prompt and gone once it has answered.
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(owner.findChildren<DataSourceDialog *>().isEmpty());
}

// Loads a full server string into a dialog, checks how it is split over the widgets, and checks
// that each edit changes only the keys it owns.
void TestConnectionPrompts::dialogEditsAndTests()
{
    const QString original = QStringLiteral(
        "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Password=x;Initial Catalog=QZ;"
        "Data Source=srv\\SQLEXPRESS,1500;Application Name=Tarnwick");
    DataSourceDialog dialog;
    dialog.setConnectionString(original);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *edtServer = dialog.findChild<QLineEdit *>(QStringLiteral("edtServer"));
    auto *spnPort = dialog.findChild<QSpinBox *>(QStringLiteral("spnPort"));
    auto *edtDatabase = dialog.findChild<QLineEdit *>(QStringLiteral("edtDatabase"));
    auto *edtUser = dialog.findChild<QLineEdit *>(QStringLiteral("edtUser"));
    auto *edtPassword = dialog.findChild<QLineEdit *>(QStringLiteral("edtPassword"));
    auto *kind = dialog.findChild<QComboBox *>(QStringLiteral("cmbKind"));
    auto *edtFile = dialog.findChild<QLineEdit *>(QStringLiteral("edtFile"));
    auto *btnTest = dialog.findChild<QPushButton *>(QStringLiteral("btnTest"));
    auto *lbl = dialog.findChild<QLabel *>(QStringLiteral("lblTestResult"));
    QVERIFY(edtServer && spnPort && edtDatabase && edtUser && edtPassword && kind && edtFile &&
            btnTest && lbl);

    QCOMPARE(kind->currentIndex(), 0);
    QCOMPARE(edtServer->text(), QStringLiteral("srv\\SQLEXPRESS"));
    // The ",1500" after the server name becomes the port, and the server field keeps only the part
    // before the comma.
    QCOMPARE(spnPort->value(), 1500);
    QCOMPARE(edtDatabase->text(), QStringLiteral("QZ"));
    QCOMPARE(edtUser->text(), QStringLiteral("sa"));
    QCOMPARE(edtPassword->echoMode(), QLineEdit::Password);
    // With no edit, the dialog returns the loaded string exactly.
    QCOMPARE(dialog.connectionString(), original);

    // Replacing the database text rewrites only Initial Catalog; every other key keeps its place
    // and spelling.
    edtDatabase->selectAll();
    QTest::keyClicks(edtDatabase, QStringLiteral("QZ2"));
    QCOMPARE(dialog.connectionString(),
             QStringLiteral(
                 "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Password=x;"
                 "Initial Catalog=QZ2;Data Source=srv\\SQLEXPRESS,1500;Application Name=Tarnwick"));

    // The test button on a file that is not there shows the provider's message.
    kind->setCurrentIndex(1);
    QTest::keyClicks(edtFile, m_dir.filePath(QStringLiteral("missing.db")));
    // The test runs asynchronously and testFinished carries success as its first argument, so the
    // wait is needed before the label is read.
    QSignalSpy finished(&dialog, &DataSourceDialog::testFinished);
    QTest::mouseClick(btnTest, Qt::LeftButton);
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().at(0).toBool(), false);
    QVERIFY2(lbl->text().contains(QStringLiteral("ne postoji")), qPrintable(lbl->text()));
    // Switching to the file kind drops the server's keys and replaces Provider and Data Source,
    // while Application Name, which no field owns, is kept.
    QCOMPARE(dialog.connectionString(),
             QStringLiteral("Provider=SQLite;Data Source=%1;Application Name=Tarnwick")
                 .arg(m_dir.filePath(QStringLiteral("missing.db"))));
}

namespace {
// A server on 127.0.0.1 that takes connections and never answers: a login against it waits for
// its time-out.
class SilentServer
{
public:
    // Opens a listening TCP socket on the loopback address. The zeroed port asks the system for a
    // free one, which getsockname then reads back. If any step fails, m_port stays 0, which the
    // tests check before using the server.
    SilentServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
            ::listen(m_fd, 8) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            m_port = ntohs(a.sin_port);
    }
    // Closing the client ends any login still waiting on it.
    ~SilentServer()
    {
        if (m_client >= 0)
            ::close(m_client);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int port() const { return m_port; }
    // A server login string naming this port, with a catalog and credentials, used both for
    // opening and for describeDatabase.
    QString connectionString() const
    {
        return QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;Initial Catalog=QZ;"
                              "User ID=sa;Password=x")
            .arg(m_port);
    }
    // Takes a client that has connected, waiting at most ms for one.
    bool accept(int ms)
    {
        // poll reports the listening socket readable when a connection is pending. With ms at 0 it
        // only checks, which the timer in waitingOpenKeepsEventsAndCanBeGivenUp relies on.
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1)
            return false;
        // Only the latest client is kept in m_client.
        m_client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        return m_client >= 0;
    }
    // True while the client is still connected, that is its login still waits for an answer.
    bool clientWaiting()
    {
        // Reads away whatever the client sent, without blocking. recv returning 0 means the client
        // closed; EAGAIN or EWOULDBLOCK means it is still connected with nothing more to read; any
        // other error also counts as gone.
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(m_client, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                continue;
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }

private:
    // -1 marks a socket that was not opened or not accepted; m_port 0 marks a setup that failed.
    int m_fd = -1;
    int m_client = -1;
    int m_port = 0;
};
} // namespace

// Opens against a server that never answers and gives the attempt up from a timer. This shows that
// the wait keeps events running, that the status label follows the attempt, and that cancelling
// returns at once without waiting out the login.
void TestConnectionPrompts::waitingOpenKeepsEventsAndCanBeGivenUp()
{
    SilentServer server;
    QVERIFY(server.port() > 0);
    TdmMain dm;
    // The login timeout bounds how long the abandoned attempt keeps running after the test moves
    // on.
    dm.connMain->setLoginTimeout(3);
    DatabaseStatusLabel label(&dm);
    QCOMPARE(label.text(), QStringLiteral("Nema veze sa bazom podataka"));

    // Driven by a timer, which only fires while the wait keeps this thread's events going.
    bool accepted = false;
    bool connectingSeen = false;
    QString labelSeen;
    QTimer watch;
    watch.setInterval(10);
    // The 10 ms timer polls for the login with accept(0). On the first connection it records what
    // the module and the label show mid-attempt, stops itself and cancels.
    connect(&watch, &QTimer::timeout, this, [&] {
        if (!server.accept(0))
            return;
        accepted = true;
        connectingSeen = dm.isConnecting();
        labelSeen = label.text();
        watch.stop();
        dm.cancelConnecting();
    });
    watch.start();
    // Returns, with false, only after cancelConnecting, since the server never answers.
    const bool opened = dm.OpenConnectionWaiting(server.connectionString());
    QVERIFY(accepted);
    QVERIFY(!opened);
    QVERIFY(connectingSeen);
    QCOMPARE(labelSeen, QStringLiteral("Povezivanje sa bazom podataka..."));
    QVERIFY(!dm.isConnecting());
    QVERIFY(!dm.connMain->isOpen());
    QCOMPARE(dm.connMain->ConnectionString(), server.connectionString());
    QCOMPARE(label.text(), QStringLiteral("Nema veze sa bazom podataka"));
    // Given up while the server still had the login waiting: nothing waited for its time-out.
    QVERIFY(server.clientWaiting());
    // The abandoned login is still counted as in flight; cleanupTestCase waits for it to finish.
    QVERIFY(ConnectionProbe::inFlight() > 0);

    // And a database that opens names itself in the status bar, never with its login.
    QVERIFY(dm.OpenConnectionWaiting(string(QStringLiteral("good"))));
    QCOMPARE(label.text(), QStringLiteral("Baza podataka: good.db"));
    // describeDatabase shows the server with its port and the catalog, without the user or
    // password.
    QCOMPARE(describeDatabase(server.connectionString()),
             QStringLiteral("127.0.0.1,%1 / QZ").arg(server.port()));
}

// Two rows: closing with the cancel button expects PromptEdit to return false, and the OK button
// true.
void TestConnectionPrompts::dialogClosedDuringTestIsNotHeldUp_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("Odustani") << "btnCancel" << false;
    QTest::newRow("Prihvati") << "btnOK" << true;
}

// Starts the dialog's test against a silent server and closes the dialog while the login still
// waits. This shows that PromptEdit returns and the dialog is destroyed without waiting for the
// login.
void TestConnectionPrompts::dialogClosedDuringTestIsNotHeldUp()
{
    QFETCH(QString, button);
    QFETCH(bool, confirmed);
    TDataSourceLocator::setAnswerer({});
    SilentServer server;
    QVERIFY(server.port() > 0);
    QWidget owner;
    owner.show();
    bool testing = false;
    bool reached = false;
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<DataSourceDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btnTest")),
                          Qt::LeftButton);
        // Read right after the click, while the test is already running.
        testing = dialog->isTesting();
        // The login runs on its worker; this thread may block while it reaches the server.
        reached = server.accept(10000);
        // Closes the dialog with the row's button while the test still waits on the server.
        QTest::mouseClick(dialog->findChild<QPushButton *>(button), Qt::LeftButton);
        if (dialog->isVisible())
            dialog->reject();
    });
    TDataSourceLocator dsLoc;
    QCOMPARE(dsLoc.PromptEdit(&owner, server.connectionString()), confirmed);
    QVERIFY(testing);
    QVERIFY(reached);
    // The dialog is gone while its test still waits on the server.
    QVERIFY(owner.findChildren<DataSourceDialog *>().isEmpty());
    QVERIFY(server.clientWaiting());
    if (confirmed)
        QCOMPARE(dsLoc.PromptResult(), server.connectionString());
}

// Shows that any edit to the dialog clears the last test result and drops a test that is still
// running, so a shown result always belongs to the values that were tested.
void TestConnectionPrompts::dialogDropsOutdatedTestResult()
{
    DataSourceDialog dialog;
    dialog.setConnectionString(string(QStringLiteral("good")));
    auto *lbl = dialog.findChild<QLabel *>(QStringLiteral("lblTestResult"));
    auto *edtFile = dialog.findChild<QLineEdit *>(QStringLiteral("edtFile"));
    auto *kind = dialog.findChild<QComboBox *>(QStringLiteral("cmbKind"));
    auto *edtServer = dialog.findChild<QLineEdit *>(QStringLiteral("edtServer"));
    auto *btnTest = dialog.findChild<QPushButton *>(QStringLiteral("btnTest"));
    QVERIFY(lbl && edtFile && kind && edtServer && btnTest);
    QSignalSpy finished(&dialog, &DataSourceDialog::testFinished);

    // testConnection works without the dialog being shown; the spy waits for each test to finish.
    dialog.testConnection();
    QVERIFY(finished.wait(10000));
    QCOMPARE(lbl->text(), QStringLiteral("Veza sa bazom podataka je uspešno uspostavljena."));
    // section(u'=', -1) keeps the text after the last '=', here the path of good2.db, so the file
    // field is edited.
    edtFile->setText(string(QStringLiteral("good2")).section(u'=', -1));
    QVERIFY(lbl->text().isEmpty());

    dialog.testConnection();
    QVERIFY(finished.wait(10000));
    QVERIFY(!lbl->text().isEmpty());
    // Switching to index 0, the server kind, also counts as an edit.
    kind->setCurrentIndex(0);
    QVERIFY(lbl->text().isEmpty());

    // A test still running when the values change is dropped with them.
    SilentServer server;
    // Pointing the server kind at the silent server makes the next test hang in its login until
    // something drops it.
    edtServer->setText(QStringLiteral("127.0.0.1"));
    FIND_CHILD(spnPort, &dialog, QSpinBox, QStringLiteral("spnPort"));
    spnPort->setValue(server.port());
    dialog.testConnection();
    QVERIFY(dialog.isTesting());
    QVERIFY(server.accept(10000));
    // Changing the server while the login waits ends the test at once: the dialog is no longer
    // testing, the label is empty and the test button is enabled again.
    edtServer->setText(QStringLiteral("127.0.0.2"));
    QVERIFY(!dialog.isTesting());
    QVERIFY(lbl->text().isEmpty());
    QVERIFY(btnTest->isEnabled());
}

// Polls for up to sixty seconds until ConnectionProbe::inFlight reaches zero.
void TestConnectionPrompts::cleanupTestCase()
{
    // Logins given up above end at their time-out; the process must not end under them.
    QTRY_VERIFY_WITH_TIMEOUT(ConnectionProbe::inFlight() == 0, 60000);
}

// Checks the browse button by setting FileDialogs' answer for the next open dialog before each
// click and reading back the request it received.
void TestConnectionPrompts::dialogBrowsesForTheFile()
{
    DataSourceDialog dialog;
    dialog.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=/srv/baze/stara.db"));
    auto *edtFile = dialog.findChild<QLineEdit *>(QStringLiteral("edtFile"));
    auto *browse = dialog.findChild<QAbstractButton *>(QStringLiteral("btnBrowse"));
    QVERIFY(edtFile && browse);

    // Cancelled: the file stays; the browser opened in the current file's folder.
    FileDialogs::answerNextOpen(std::nullopt);
    browse->click();
    QCOMPARE(FileDialogs::lastOpenRequest().directory, QStringLiteral("/srv/baze"));
    QCOMPARE(edtFile->text(), QStringLiteral("/srv/baze/stara.db"));

    // A chosen file replaces both the field and the string's Data Source.
    FileDialogs::answerNextOpen(QStringLiteral("/srv/baze/nova.db"));
    browse->click();
    QCOMPARE(edtFile->text(), QStringLiteral("/srv/baze/nova.db"));
    QCOMPARE(dialog.connectionString(),
             QStringLiteral("Provider=SQLite;Data Source=/srv/baze/nova.db"));
}

// Creates the application object that the widget tests need and runs every test slot; the moc
// include follows because the test class is declared in this file.
QTEST_MAIN(TestConnectionPrompts)
#include "tst_ConnectionPrompts.moc"
