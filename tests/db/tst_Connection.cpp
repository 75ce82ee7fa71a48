/*
 * A Qt Test suite that checks how TADOConnectionMSSQL and TdmMain open databases from connection
 * strings, check what they opened, and run named transactions. The SQLite cases run on files in a
 * scratch folder; the SQL Server cases run only when TARNWICK_TEST_MSSQL holds a connection
 * string. initTestCase builds the scratch files that later cases read, and two socket helpers
 * supply loopback ports that either refuse or hang, so the FreeTDS refusal and time-out paths run
 * without a server. Transaction tests take their dialect from a data column through
 * openForDialect, which opens the connection and creates the service table named in m_porvik;
 * insertPorvik and computers then use that same table.
 */
#include "db/ADOConnectionMSSQL.h"
#include "db/ConnectionString.h"
#include "db/uDMMain.h"
#include "platform/core/Clock.h"
#include "platform/core/Error.h"
#include "resources/ResourcesInit.h"
#include "tests/fixtures/ReportFixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tarnwick;

namespace {

// A TCP socket on 127.0.0.1 that listens (so the kernel completes every handshake) and never
// accepts or answers: a server that hangs at login.
class SilentListener
{
public:
    // Binding to port 0 lets the kernel pick a free loopback port, and getsockname reads the
    // chosen number back. If socket, bind or listen fails, the constructor returns early and
    // port() stays 0, which freeTdsSilentServer checks before it relies on the listener.
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        // Because listen is called and accept never is, the kernel completes the client's TCP
        // handshake, but nothing ever reads or answers the login that follows.
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::listen(m_fd, 8) != 0)
            return;
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    // Closing the descriptor stops the listening, so the port hangs only while the object lives.
    ~SilentListener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A port on 127.0.0.1 with nothing listening: bound once, then let go.
int closedPort()
{
    // This uses the same port-0 bind as SilentListener but never calls listen. Once the socket is
    // closed, a connection attempt to the returned port finds nothing there.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// An unset or empty variable yields an empty string, and openForDialect takes that as the cue to
// skip the mssql rows.
QString mssqlFromEnvironment()
{
    return qEnvironmentVariable("TARNWICK_TEST_MSSQL");
}

} // namespace

// Each private slot is a test function that QtTest runs in declaration order. A slot named X_data
// supplies the rows for slot X, which reads them with QFETCH.
class TestConnection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void openStrings_data();
    void openStrings();
    void transactionNameFromClock();
    void connectionNamesAreOwnAndRemoved();
    void openConnectionKeepsFailingString();
    void openConnectionChecksTheDatabase_data();
    void openConnectionChecksTheDatabase();
    void openingRefusesAMissingTable_data();
    void openingRefusesAMissingTable();
    void requiredTablesCoverTheStatements_data();
    void requiredTablesCoverTheStatements();
    void sqliteOpensInWriteAheadMode();

    void freeTdsNothingListening();
    void freeTdsSilentServer();

    void beginAndEndCounts_data();
    void beginAndEndCounts();
    void rollbackUndoesRows_data();
    void rollbackUndoesRows();
    void commitKeepsRows_data();
    void commitKeepsRows();
    void failingBatchKeepsState_data();
    void failingBatchKeepsState();
    void transactionNeedsOpenConnection();
    void lockWaitIsBounded_data();
    void lockWaitIsBounded();

private:
    // This is the shared body of every transaction test's data function. It adds a "dialect"
    // column with the rows "sqlite" and "mssql", and openForDialect fetches that column.
    void addDialects();
    // Opens conn on the row's database and creates the service table in it; false when skipped.
    bool openForDialect(TADOConnectionMSSQL &conn);
    QString porvik() const { return m_porvik; }
    // Returns each service row as "Computer:IPPort", sorted by computer, so a whole table can be
    // compared with one QCOMPARE.
    QStringList computers(TADOConnectionMSSQL &conn);
    void insertPorvik(TADOConnectionMSSQL &conn, const QString &computer, int port, int comPort);

    // QTemporaryDir deletes the folder and every file the cases create in it when the test object
    // is destroyed.
    QTemporaryDir m_dir;
    // Holds qz.db, which contains only the table marker. openStrings counts its rows to prove
    // which file was opened.
    QString m_sqliteFile;
    QString m_installationFile; // with the installation's tables
    // Set by openForDialect to the service table's name for the current dialect, and read by
    // insertPorvik, computers and the UPDATE in rollbackUndoesRows.
    QString m_porvik;
};

// Builds the scratch files every case reads: qz.db with a marker table, an installation database
// from the fixture, a text file that is not a database, and two copies of qz.db under awkward
// names.
void TestConnection::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_sqliteFile = m_dir.filePath(QStringLiteral("qz.db"));
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
        db.setDatabaseName(m_sqliteFile);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE marker (x int)")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));
    m_installationFile = m_dir.filePath(QStringLiteral("installation.db"));
    QVERIFY(fixtures::createSiteDatabase(m_installationFile));
    // This is 4096 bytes of 'x' with no SQLite header, so opening it as a database must fail; the
    // "no database at all" row relies on it.
    QFile notADatabase(m_dir.filePath(QStringLiteral("notes.txt")));
    QVERIFY(notADatabase.open(QIODevice::WriteOnly));
    notADatabase.write(QByteArray(4096, 'x'));
    notADatabase.close();
    // The copies give openStrings real files whose names hold ';', blanks, '#', '?' and non-ASCII
    // letters, to test quoting and the URI path.
    QVERIFY(QFile::copy(m_sqliteFile, m_dir.filePath(QStringLiteral("a;b.db"))));
    QVERIFY(QFile::copy(m_sqliteFile, m_dir.filePath(QStringLiteral("baza šđ #1?.db"))));
}

// Runs after every test function. transactionNameFromClock fixes the clock, and this hands Clock a
// null QDateTime afterwards.
void TestConnection::cleanup()
{
    Clock::setFixed(QDateTime());
}

void TestConnection::openStrings_data()
{
    QTest::addColumn<QString>("text");    // %DIR% stands for the scratch folder
    QTest::addColumn<QString>("dialect"); // when it opens
    QTest::addColumn<QString>("error");   // a part of the message when it does not

    // openStrings replaces %DIR% with the scratch folder, so this row opens the qz.db made in
    // initTestCase.
    QTest::newRow("SQLite file") << "Provider=SQLite;Data Source=%DIR%/qz.db"
                                 << "sqlite"
                                 << "";
    QTest::newRow("keys in any case, value quoted") << "provider=sqlite;DATA SOURCE=\"%DIR%/qz.db\""
                                                    << "sqlite"
                                                    << "";
    QTest::newRow("path with ; in single quotes") << "Provider=SQLite;Data Source='%DIR%/a;b.db'"
                                                  << "sqlite"
                                                  << "";
    // The file travels to SQLite as a URI: blanks, '#', '?' and non-ASCII letters must survive.
    QTest::newRow("path with blanks, # and ? and Serbian letters")
        << "Provider=SQLite;Data Source=%DIR%/baza šđ #1?.db"
        << "sqlite"
        << "";
    // The file is never created. openStrings also checks after every row that no missing.db
    // appeared, so a failed open must not create it.
    QTest::newRow("missing file") << "Provider=SQLite;Data Source=%DIR%/missing.db"
                                  << ""
                                  << "ne postoji";
    QTest::newRow("folder instead of file") << "Provider=SQLite;Data Source=%DIR%"
                                            << ""
                                            << "nije obična datoteka";
    // An empty connection string must be refused before any driver is tried.
    QTest::newRow("empty string") << ""
                                  << ""
                                  << "prazna";
    QTest::newRow("unknown provider") << "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=%DIR%/qz.db"
                                      << ""
                                      << "nije podržan";
    // For this row and the next, the expected error text is the unsupported key itself.
    QTest::newRow("integrated security")
        << "Provider=SQLOLEDB.1;Integrated Security=SSPI;Initial Catalog=QZ;Data Source=srv"
        << ""
        << "Integrated Security";
    QTest::newRow("trusted connection")
        << "Provider=SQLOLEDB.1;Trusted_Connection=yes;Data Source=srv"
        << ""
        << "Trusted_Connection";
    // %CLOSED% becomes a port from closedPort, in the "host,port" form of Data Source, so the open
    // fails quickly and the message or details must carry the driver's "[FreeTDS]" prefix.
    QTest::newRow("SQL Server refused through FreeTDS")
        << "Provider=SQLOLEDB.1;Data Source=127.0.0.1,%CLOSED%;Initial Catalog=QZ;User "
           "ID=sa;Password=x"
        << ""
        << "[FreeTDS]";
    // A string that starts with DRIVER= is expected to reach ODBC unchanged; here
    // freeTdsDriverPath is placed inside the braces.
    QTest::newRow("DRIVER string goes to ODBC as it is")
        << "DRIVER={" + QString::fromLatin1(freeTdsDriverPath) +
               "};Server=127.0.0.1;Port=%CLOSED%;UID=sa;PWD=x;TDS_Version=7.4"
        << ""
        << "[FreeTDS]";
}

void TestConnection::openStrings()
{
    QFETCH(QString, text);
    QFETCH(QString, dialect);
    QFETCH(QString, error);
    // Both placeholders are replaced before use, and each row gets a fresh closed port.
    text.replace(QStringLiteral("%DIR%"), m_dir.path());
    text.replace(QStringLiteral("%CLOSED%"), QString::number(closedPort()));

    TADOConnectionMSSQL conn;
    // A 5-second login time-out keeps the FreeTDS rows from waiting the default 15 seconds if a
    // port does answer.
    conn.setLoginTimeout(5);
    conn.setConnectionString(text);
    // A row passes in exactly one of two ways: it opens with an empty "error", or it throws an
    // Error whose message plus details contains "error".
    try {
        conn.open();
        QVERIFY2(error.isEmpty(), "a string that must fail opened");
        QVERIFY(conn.isOpen());
        QCOMPARE(conn.dialect(), dialect);
        QSqlQuery q(conn.database());
        // Only qz.db and its copies have the table marker, so this query proves the file named in
        // the string is the one that opened.
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM marker")));
        QVERIFY(q.next());
        if (dialect == QLatin1String("sqlite")) {
            QSqlQuery fk(conn.database());
            QVERIFY(fk.exec(QStringLiteral("PRAGMA foreign_keys")) && fk.next());
            QCOMPARE(fk.value(0).toInt(), 1);
        }
    } catch (const Error &e) {
        QVERIFY2(!error.isEmpty(), qPrintable(e.message()));
        // The operator's text, or the driver's own words in its details.
        QVERIFY2(QString(e.message() + u'\n' + e.details()).contains(error),
                 qPrintable(e.message()));
        // A failed open must leave the connection closed with no dialect, not half-opened.
        QVERIFY(!conn.isOpen());
        QVERIFY(conn.dialect().isEmpty());
    }
    // A failed open of a missing file must not leave an empty database behind.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("missing.db"))));
}

// The name is "RZTrans" followed by the clock's date and time as yyyyMMddhhmmsszzz. For example,
// 2031-12-01 03:04:05.006 gives 20311201 030405 006, with the hour, minutes and milliseconds
// zero-padded.
void TestConnection::transactionNameFromClock()
{
    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123)));
    TADOConnectionMSSQL conn;
    QCOMPARE(conn.TransactionName(), QStringLiteral("RZTrans20240305140709123"));
    Clock::setFixed(QDateTime(QDate(2031, 12, 1), QTime(3, 4, 5, 6)));
    TADOConnectionMSSQL later;
    QCOMPARE(later.TransactionName(), QStringLiteral("RZTrans20311201030405006"));
    // A fresh, unopened connection has no transaction, no login prompt, a command time-out of 0
    // and a login time-out of 15.
    QCOMPARE(conn.TransactionCount(), 0);
    QVERIFY(!conn.InTransaction());
    QVERIFY(!conn.LoginPrompt());
    QCOMPARE(conn.CommandTimeout(), 0);
    QCOMPARE(conn.loginTimeout(), 15);
}

// Each connection must register its own QSqlDatabase name. That name must survive a reopen under a
// different driver and must be removed from Qt's registry when the object is destroyed.
void TestConnection::connectionNamesAreOwnAndRemoved()
{
    const QString file = QStringLiteral("Provider=SQLite;Data Source=") + m_sqliteFile;
    QString firstName;
    {
        // The block scope makes a and b destroyed before the final check runs.
        TADOConnectionMSSQL a;
        TADOConnectionMSSQL b;
        QVERIFY(a.connectionName() != b.connectionName());
        a.setConnectionString(file);
        b.setConnectionString(file);
        a.open();
        b.open();
        QVERIFY(a.isOpen() && b.isOpen());
        firstName = a.connectionName();
        QVERIFY(QSqlDatabase::contains(firstName));
        // Reopening under another driver keeps the name.
        a.setConnectionString(
            QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;User ID=sa")
                .arg(closedPort()));
        a.setLoginTimeout(3);
        // Nothing listens on the closed port, so this open fails. Even so, the name must stay, the
        // handle must switch to the QODBC driver, and b must be unaffected.
        QVERIFY_THROWS_EXCEPTION(Error, a.open());
        QCOMPARE(a.connectionName(), firstName);
        QCOMPARE(a.database().driverName(), QStringLiteral("QODBC"));
        QVERIFY(b.isOpen());
    }
    QVERIFY(!QSqlDatabase::contains(firstName));
}

void TestConnection::openConnectionKeepsFailingString()
{
    // Constructing TdmMain must make the global dmMain point at it and create its connMain
    // connection.
    TdmMain dm;
    QCOMPARE(dmMain, &dm);
    QCOMPARE(dm.connMain->objectName(), QStringLiteral("connMain"));
    const QString good = QStringLiteral("Provider=SQLite;Data Source=") + m_installationFile;
    const QString bad = QStringLiteral("Provider=SQLite;Data Source=") +
                        m_dir.filePath(QStringLiteral("missing.db"));
    // The spy counts opened signals. It must be 1 after the good open and still 1 after the bad
    // one, so a failed open emits nothing.
    QSignalSpy opened(dm.connMain, &TADOConnectionMSSQL::opened);
    dm.OpenConnection(good);
    QVERIFY(dm.connMain->isOpen());
    QCOMPARE(opened.size(), 1);
    try {
        dm.OpenConnection(bad);
        QFAIL("opened a missing file");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(QStringLiteral("missing.db")), qPrintable(e.message()));
    }
    // After a failed OpenConnection the connection is closed, but ConnectionString still holds the
    // string that failed.
    QVERIFY(!dm.connMain->isOpen());
    QCOMPARE(dm.connMain->ConnectionString(), bad);
    QCOMPARE(opened.size(), 1);
}

void TestConnection::openConnectionChecksTheDatabase_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message"); // "" when it opens
    QTest::newRow("the installation's tables") << "installation.db"
                                               << "";
    QTest::newRow("a database of something else")
        << "qz.db"
        << QStringLiteral("Nije izabrana odgovarajuća baza podataka. Potrebno je "
                          "izabrati QZ bazu (min. ver. 3.11.0)");
    QTest::newRow("no database at all")
        << "notes.txt" << QStringLiteral("Datoteka %1 nije baza podataka.");
}

// Opening must succeed only for a database that has the installation's tables. Any other file must
// raise the exact operator message, with %1 in it replaced by the file's path.
void TestConnection::openConnectionChecksTheDatabase()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    const QString path = m_dir.filePath(file);
    const QString s = QStringLiteral("Provider=SQLite;Data Source=") + path;
    TdmMain dm;
    try {
        dm.OpenConnection(s);
        QVERIFY2(message.isEmpty(), "opened a database the program cannot use");
        QVERIFY(dm.connMain->isOpen());
    } catch (const Error &e) {
        // The catch also keeps the failing string on connMain, as openConnectionKeepsFailingString
        // expects.
        QCOMPARE(e.message(), message.arg(path));
        QVERIFY(!dm.connMain->isOpen());
        QCOMPARE(dm.connMain->ConnectionString(), s);
    }
}

// One row for each table the SQLite dialect requires, tagged with the table's name.
void TestConnection::openingRefusesAMissingTable_data()
{
    QTest::addColumn<QString>("table");
    for (const QString &t : TdmMain::requiredTables(QStringLiteral("sqlite")))
        QTest::newRow(qPrintable(t)) << t;
}

void TestConnection::openingRefusesAMissingTable()
{
    // Without it the database opened, and the first statement that needs it failed with "no
    // such table" (a REG2 event without tblNonIDEvents2).
    QFETCH(QString, table);
    // Each row works on its own copy, removed first in case an earlier run left one behind.
    const QString path = m_dir.filePath(QStringLiteral("without-%1.db").arg(table));
    QFile::remove(path);
    QVERIFY(QFile::copy(m_installationFile, path));
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("drop"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // A required name that starts with "view" is a view, so it must be dropped with DROP VIEW;
        // DROP TABLE would fail on it.
        const QString kind = table.startsWith(QLatin1String("view")) ? QStringLiteral("VIEW")
                                                                     : QStringLiteral("TABLE");
        QVERIFY2(q.exec(QStringLiteral("DROP %1 %2").arg(kind, table)),
                 qPrintable(q.lastError().text()));
        // finish releases the statement before close, and the block ends the handle before
        // removeDatabase.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("drop"));
    TdmMain dm;
    try {
        dm.OpenConnection(QStringLiteral("Provider=SQLite;Data Source=") + path);
        QFAIL("opened a database without one of the tables the statements read");
    } catch (const Error &e) {
        // Any missing required table must lead to the same message that wrongDatabaseMessage
        // returns.
        QCOMPARE(e.message(), wrongDatabaseMessage());
        QVERIFY(!dm.connMain->isOpen());
    }
}

// Two dialects times twelve statement names gives 24 rows, tagged for example "sqlite lookup".
void TestConnection::requiredTablesCoverTheStatements_data()
{
    QTest::addColumn<QString>("dialect");
    QTest::addColumn<QString>("statement");
    for (const char *dialect : {"sqlite", "mssql"}) {
        for (const char *name :
             {"lookup", "report", "porvik_select", "porvik_insert", "porvik_update",
              "porvik_delete", "cache_cards", "cache_doors", "cache_activities", "cache_terminals",
              "cache_events", "cache_signature"})
            QTest::addRow("%s %s", dialect, name) << dialect << name;
    }
}

// Scans each statement text from sqlText for the table names it reads or writes and checks every
// one against TdmMain::requiredTables for the same dialect.
void TestConnection::requiredTablesCoverTheStatements()
{
    // Every name after FROM, JOIN, INTO or UPDATE that is not the statement's own (the params
    // row of the SQLite texts) must be checked at opening.
    QFETCH(QString, dialect);
    QFETCH(QString, statement);
    QString sql = sqlText(dialect, statement);
    QVERIFY(!sql.isEmpty());
    // SQL line comments are stripped first, so a table named only inside a comment is not counted.
    static const QRegularExpression comment(QStringLiteral("--[^\n]*"));
    sql.remove(comment);
    // Matches the identifier after FROM, JOIN, INTO or UPDATE, with an optional TOP (n) in
    // between. For example, "UPDATE TOP (10) tblPorvik SET" captures tblPorvik, and "from Params"
    // captures Params.
    static const QRegularExpression source(
        QStringLiteral("\\b(?:FROM|JOIN|INTO|UPDATE)\\s+(?:TOP\\s*\\(\\s*\\d+\\s*\\)\\s*)?"
                       "([A-Za-z_][A-Za-z0-9_]*)"),
        QRegularExpression::CaseInsensitiveOption);
    // Names are case-folded on both sides, so tblPorvik and TBLPORVIK count as the same table.
    QSet<QString> required;
    for (const QString &t : TdmMain::requiredTables(dialect))
        required.insert(t.toCaseFolded());
    int named = 0;
    for (auto it = source.globalMatch(sql); it.hasNext();) {
        const QString table = it.next().captured(1);
        ++named;
        if (table.compare(QLatin1String("params"), Qt::CaseInsensitive) == 0 ||
            table.startsWith(QLatin1String("pragma_")))
            continue;
        QVERIFY2(required.contains(table.toCaseFolded()), qPrintable(table));
    }
    // At least one name must match, so a statement that the regular expression cannot read does
    // not pass silently.
    QVERIFY(named > 0);
}

// The copy keeps the write-ahead journal files away from the shared installation database.
void TestConnection::sqliteOpensInWriteAheadMode()
{
    const QString path = m_dir.filePath(QStringLiteral("wal.db"));
    QFile::remove(path);
    QVERIFY(QFile::copy(m_installationFile, path));
    TdmMain dm;
    dm.OpenConnection(QStringLiteral("Provider=SQLite;Data Source=") + path);
    QSqlQuery q(dm.connMain->database());
    QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
}

void TestConnection::freeTdsNothingListening()
{
    TADOConnectionMSSQL conn;
    conn.setConnectionString(QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;"
                                            "Initial Catalog=QZ;User ID=sa;Password=x")
                                 .arg(closedPort()));
    // Nothing listens on the port, so the refusal should arrive well inside the default login
    // time-out of 15 seconds; the check below allows 10 seconds.
    QElapsedTimer timer;
    timer.start();
    try {
        conn.open();
        QFAIL("opened a connection to a closed port");
    } catch (const Error &e) {
        // What to do for the operator; the driver's own diagnostics in the details.
        QVERIFY2(e.details().contains(QStringLiteral("[FreeTDS]")), qPrintable(e.details()));
        // The message is the operator's text, while the FreeTDS diagnostics are only expected in
        // details().
        QVERIFY(e.message().startsWith(QStringLiteral("Baza podataka ne može da se otvori")));
        qInfo("refused after %lld ms: %s", timer.elapsed(), qPrintable(e.message()));
    }
    // Refusal is immediate; it must not wait for the login time-out.
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!conn.isOpen());
}

void TestConnection::freeTdsSilentServer()
{
    SilentListener silent;
    QVERIFY(silent.port() > 0);
    TADOConnectionMSSQL conn;
    // With a 2-second login time-out, the open must take at least 1500 ms, which shows it waited
    // rather than being refused. The 30000 ms bound keeps a hang from stalling the run.
    conn.setLoginTimeout(2);
    conn.setConnectionString(QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;"
                                            "Initial Catalog=QZ;User ID=sa;Password=x")
                                 .arg(silent.port()));
    QElapsedTimer timer;
    timer.start();
    try {
        conn.open();
        QFAIL("a silent server let the login through");
    } catch (const Error &e) {
        QVERIFY(!e.message().isEmpty());
        qInfo("silent server gave up after %lld ms: %s", timer.elapsed(), qPrintable(e.message()));
    }
    // It is the login time-out that ended the wait, not a refusal.
    QVERIFY2(timer.elapsed() >= 1500, qPrintable(QString::number(timer.elapsed())));
    QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
}

void TestConnection::addDialects()
{
    QTest::addColumn<QString>("dialect");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("mssql") << "mssql";
}

// Reads the row's dialect with QFETCH, so it may only be called from a test whose data function
// went through addDialects. It returns false only when the mssql row has no connection string, and
// it throws Error when the open yields another dialect or the table cannot be created.
bool TestConnection::openForDialect(TADOConnectionMSSQL &conn)
{
    QFETCH(QString, dialect);
    QString text;
    if (dialect == QLatin1String("mssql")) {
        text = mssqlFromEnvironment();
        if (text.isEmpty())
            return false;
        // A temporary table: the test must not touch a real service list on that server.
        m_porvik = QStringLiteral("#tblPorvik");
    } else {
        // The data tag puts each dialect in its own file, for example tx-sqlite.db. It is removed
        // first, so every test starts from an empty database.
        const QString file =
            m_dir.filePath(QStringLiteral("tx-%1.db").arg(QTest::currentDataTag()));
        QFile::remove(file);
        QFile f(file);
        f.open(QIODevice::WriteOnly); // an empty file is an empty SQLite database
        f.close();
        text = QStringLiteral("Provider=SQLite;Data Source=") + file;
        m_porvik = QStringLiteral("tblPorvik");
    }
    conn.setConnectionString(text);
    conn.open();
    // This guards against a string that opens under another dialect than the row names, which
    // would make the row test the wrong engine.
    if (conn.dialect() != dialect)
        throw Error(QStringLiteral("opened as %1").arg(conn.dialect()));
    QSqlQuery q(conn.database());
    if (!q.exec(QStringLiteral("CREATE TABLE %1 (Computer varchar(100), IPPort int, ComPort int)")
                    .arg(m_porvik)))
        throw Error(q.lastError().text());
    return true;
}

// Adds one service row through bound values, into whichever table m_porvik names.
void TestConnection::insertPorvik(TADOConnectionMSSQL &conn, const QString &computer, int port,
                                  int comPort)
{
    QSqlQuery q(conn.database());
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO %1 (Computer, IPPort, ComPort) VALUES (?, ?, ?)")
                          .arg(m_porvik)));
    q.addBindValue(computer);
    q.addBindValue(port);
    q.addBindValue(comPort);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

QStringList TestConnection::computers(TADOConnectionMSSQL &conn)
{
    QStringList list;
    QSqlQuery q(conn.database());
    if (!q.exec(QStringLiteral("SELECT Computer, IPPort FROM %1 ORDER BY Computer").arg(m_porvik)))
        return {QStringLiteral("error: ") + q.lastError().text()};
    while (q.next())
        list << q.value(0).toString() + u':' + q.value(1).toString();
    return list;
}

// Wraps openForDialect so that an mssql row with no TARNWICK_TEST_MSSQL is skipped rather than
// failed.
#define OPEN_OR_SKIP(conn)                                                                         \
    if (!openForDialect(conn))                                                                     \
        QSKIP("TARNWICK_TEST_MSSQL holds no connection string: no SQL Server to run on");

void TestConnection::beginAndEndCounts_data()
{
    addDialects();
}
// Begin returns the new depth and commit or rollback return the depth left. For example, two
// begins give 1 then 2, and two commits give 1 then 0. InTransaction is true only while the depth
// is above 0.
void TestConnection::beginAndEndCounts()
{
    TADOConnectionMSSQL conn;
    OPEN_OR_SKIP(conn);
    QCOMPARE(conn.BeginNamedTransaction(), 1);
    QCOMPARE(conn.TransactionCount(), 1);
    QVERIFY(conn.InTransaction());
    QCOMPARE(conn.CommitNamedTransaction(), 0);
    QVERIFY(!conn.InTransaction());

    QCOMPARE(conn.BeginNamedTransaction(), 1);
    QCOMPARE(conn.RollbackNamedTransaction(), 0);
    QCOMPARE(conn.TransactionCount(), 0);
    QVERIFY(!conn.InTransaction());

    // Nested: the flag stays up until the count is back at 0.
    QCOMPARE(conn.BeginNamedTransaction(), 1);
    QCOMPARE(conn.BeginNamedTransaction(), 2);
    QCOMPARE(conn.CommitNamedTransaction(), 1);
    QVERIFY(conn.InTransaction());
    QCOMPARE(conn.CommitNamedTransaction(), 0);
    QVERIFY(!conn.InTransaction());
}

void TestConnection::rollbackUndoesRows_data()
{
    addDialects();
}
void TestConnection::rollbackUndoesRows()
{
    TADOConnectionMSSQL conn;
    OPEN_OR_SKIP(conn);
    // ALFA is inserted before the transaction begins, so only the changes made after begin (BETA
    // and ALFA's port set to 1) may be undone.
    insertPorvik(conn, QStringLiteral("ALFA"), 15027, 1);
    QCOMPARE(conn.BeginNamedTransaction(), 1);
    insertPorvik(conn, QStringLiteral("BETA"), 15028, 2);
    {
        QSqlQuery q(conn.database());
        QVERIFY(
            q.prepare(QStringLiteral("UPDATE %1 SET IPPort = ? WHERE Computer = ?").arg(m_porvik)));
        q.addBindValue(1);
        q.addBindValue(QStringLiteral("ALFA"));
        QVERIFY(q.exec());
    }
    // Inside the transaction the same session already sees both changes.
    QCOMPARE(computers(conn), QStringList({"ALFA:1", "BETA:15028"}));
    QCOMPARE(conn.RollbackNamedTransaction(), 0);
    QCOMPARE(computers(conn), QStringList({"ALFA:15027"}));
}

void TestConnection::commitKeepsRows_data()
{
    addDialects();
}
// A row committed at depth 0 must survive a later begin and rollback that touch nothing.
void TestConnection::commitKeepsRows()
{
    TADOConnectionMSSQL conn;
    OPEN_OR_SKIP(conn);
    QCOMPARE(conn.BeginNamedTransaction(), 1);
    insertPorvik(conn, QStringLiteral("GAMA"), 15027, 1);
    QCOMPARE(conn.CommitNamedTransaction(), 0);
    QCOMPARE(computers(conn), QStringList({"GAMA:15027"}));
    // Committed means committed: a later named transaction rolled back leaves it alone.
    QCOMPARE(conn.BeginNamedTransaction(), 1);
    QCOMPARE(conn.RollbackNamedTransaction(), 0);
    QCOMPARE(computers(conn), QStringList({"GAMA:15027"}));
}

void TestConnection::failingBatchKeepsState_data()
{
    addDialects();
}
// When a transaction statement fails, the connection must throw and leave TransactionCount and
// InTransaction exactly as the last successful statement left them.
void TestConnection::failingBatchKeepsState()
{
    QFETCH(QString, dialect);
    TADOConnectionMSSQL conn;
    OPEN_OR_SKIP(conn);

    // A commit with nothing begun fails on the server and changes nothing here.
    try {
        conn.CommitNamedTransaction();
        QFAIL("commit without a begin succeeded");
    } catch (const Error &e) {
        QVERIFY(!e.message().isEmpty());
    }
    QCOMPARE(conn.TransactionCount(), 0);
    QVERIFY(!conn.InTransaction());

    // A transaction ended behind the connection's back makes the rollback batch fail: the count
    // and the flag still say what the last successful batch said.
    QCOMPARE(conn.BeginNamedTransaction(), 1);
    {
        QSqlQuery q(conn.database());
        // The transaction is ended outside the connection by its own name. SQL Server uses COMMIT
        // TRAN, and SQLite uses RELEASE of a savepoint with that name, which is what later makes
        // the SQLite rollback report "no such savepoint".
        const QString end = dialect == QLatin1String("mssql")
                                ? QStringLiteral("COMMIT TRAN %1").arg(conn.TransactionName())
                                : QStringLiteral("RELEASE \"%1\"").arg(conn.TransactionName());
        QVERIFY2(q.exec(end), qPrintable(q.lastError().text()));
    }
    try {
        conn.RollbackNamedTransaction();
        QFAIL("rollback of a vanished transaction succeeded");
    } catch (const Error &e) {
        if (dialect == QLatin1String("sqlite"))
            QVERIFY2(e.message().contains(QStringLiteral("no such savepoint")),
                     qPrintable(e.message()));
        QVERIFY(!e.message().isEmpty());
    }
    // The failed rollback changed nothing, so the count and the flag still show the begin.
    QCOMPARE(conn.TransactionCount(), 1);
    QVERIFY(conn.InTransaction());
}

// Beginning a transaction on a connection that was never opened must throw and leave the count at
// 0.
void TestConnection::transactionNeedsOpenConnection()
{
    TADOConnectionMSSQL conn;
    QVERIFY_THROWS_EXCEPTION(Error, conn.BeginNamedTransaction());
    QCOMPARE(conn.TransactionCount(), 0);
    QVERIFY(!conn.InTransaction());
}

void TestConnection::lockWaitIsBounded_data()
{
    addDialects();
}

void TestConnection::lockWaitIsBounded()
{
    // Another workstation's settings dialog holds a changed service row in its transaction; a
    // statement here that needs the row fails after the wait instead of freezing the window.
    QFETCH(QString, dialect);
    TADOConnectionMSSQL holder;
    OPEN_OR_SKIP(holder);
    // A table of its own that both sessions see (the service list of the mssql row is a
    // temporary table of one session).
    const QString table = QStringLiteral("tblTarnwickLockProbe");
    {
        // The table is a real one, not m_porvik, because the second session must see it. The
        // earlier DROP ignores whether the table existed.
        QSqlQuery q(holder.database());
        q.exec(QStringLiteral("DROP TABLE %1").arg(table)); // left by an aborted run, or not there
        QVERIFY2(
            q.exec(
                QStringLiteral("CREATE TABLE %1 (Computer varchar(100), IPPort int)").arg(table)),
            qPrintable(q.lastError().text()));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO %1 VALUES ('PC1', 1972)").arg(table)));
    }
    // A second connection on the same string stands for another workstation's session.
    TADOConnectionMSSQL waiter;
    waiter.setConnectionString(holder.ConnectionString());
    // A busy time-out of 300 ms sets how long the waiter waits for the locked row. The check below
    // accepts 250 ms or more, to allow for timer granularity.
    waiter.setBusyTimeoutMs(300);
    waiter.open();

    // The holder's UPDATE inside an open transaction keeps the row locked against the waiter.
    holder.BeginNamedTransaction();
    {
        QSqlQuery q(holder.database());
        QVERIFY(q.exec(QStringLiteral("UPDATE %1 SET IPPort = 1973").arg(table)));
    }
    QElapsedTimer timer;
    timer.start();
    QSqlQuery blocked(waiter.database());
    // This statement must fail once the wait runs out, instead of blocking until the holder ends
    // its transaction.
    const bool done = blocked.exec(QStringLiteral("UPDATE %1 SET IPPort = 1974").arg(table));
    const qint64 waited = timer.elapsed();
    QVERIFY2(!done, "the row was changed under another session's open transaction");
    QVERIFY2(!blocked.lastError().text().isEmpty(), "failed without a message");
    QVERIFY2(waited >= 250 && waited < 30000, qPrintable(QString::number(waited)));
    // finish releases the failed statement so the same query object can run again after the lock
    // is gone.
    blocked.finish();

    // Once the rollback ends the holder's transaction, the same UPDATE from the waiter must go
    // through.
    holder.RollbackNamedTransaction();
    QVERIFY2(blocked.exec(QStringLiteral("UPDATE %1 SET IPPort = 1974").arg(table)),
             qPrintable(blocked.lastError().text()));
    blocked.finish();
    // The probe table is dropped at the end; if this is never reached, the DROP at the start of
    // the next run clears it.
    QSqlQuery(holder.database()).exec(QStringLiteral("DROP TABLE %1").arg(table));
}

// QTEST_GUILESS_MAIN runs the suite under a QCoreApplication with no GUI. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestConnection)
#include "tst_Connection.moc"
