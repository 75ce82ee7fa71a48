/*
 * Checks ConnectionString's parsing and writing of key=value strings, its mapping to and from
 * DataSourceFields, and resolveConnection's translation of a provider string into an ODBC target.
 * The parse tests cover quoting, key case and error messages. The round-trip tests show that text
 * comes back exactly unless a value really changes, and that an edit touches only its own key. The
 * resolve rows pair each input with the expected ODBC string or a part of the expected error, and
 * the last test feeds strings with a marker where a password would stand and checks that no
 * message, trace line, dialog label or signal argument repeats it.
 */
#include "db/ConnectionString.h"
#include "db/DataSourceDialog.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/dialogs/MessageBoxes.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

using namespace tarnwick;
using Kind = DataSourceFields::Kind;

// Registers DataSourceFields with Qt's meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(tarnwick::DataSourceFields)

namespace {
// The DRIVER value expected in every ODBC string that resolveConnection builds.
const QString tds = QString::fromLatin1(freeTdsDriverPath);
}

class TestConnectionString : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parseValues_data();
    void parseValues();
    void parseErrors_data();
    void parseErrors();
    void unchangedStringComesBackExactly_data();
    void unchangedStringComesBackExactly();
    void editingKeepsOtherKeys();
    void quotedValuesRoundTrip_data();
    void quotedValuesRoundTrip();
    void fieldsOfString_data();
    void fieldsOfString();
    void fieldsIntoString_data();
    void fieldsIntoString();
    void resolve_data();
    void resolve();
    void malformedStringsNeverShowTheirText_data();
    void malformedStringsNeverShowTheirText();
};

// Each row names a string, a key and the value that parse should give for that key.
void TestConnectionString::parseValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "Provider=SQLOLEDB.1;Data Source=srv"
                           << "Data Source"
                           << "srv";
    // Keys match regardless of case.
    QTest::newRow("keys ignore case") << "PROVIDER=x;DATA SOURCE=srv"
                                      << "data source"
                                      << "srv";
    // Blanks around keys and unquoted values are dropped.
    QTest::newRow("blanks around") << " User ID = sa ; Password=x"
                                   << "User ID"
                                   << "sa";
    QTest::newRow("double quotes hold ;") << "Password=\"a;b\";User ID=sa"
                                          << "Password"
                                          << "a;b";
    // Inside double quotes a doubled quote stands for one, so "a""b" gives a"b.
    QTest::newRow("doubled double quote") << "Password=\"a\"\"b\""
                                          << "Password"
                                          << "a\"b";
    QTest::newRow("single quotes") << "Password='x\"y;'"
                                   << "Password"
                                   << "x\"y;";
    QTest::newRow("doubled single quote") << "Password='it''s'"
                                          << "Password"
                                          << "it's";
    QTest::newRow("quoted blanks kept") << "Password=\" p \""
                                        << "Password"
                                        << " p ";
    // Inside braces a doubled closing brace stands for one, so {a;b}}c} gives a;b}c, and the ';'
    // inside does not separate parts.
    QTest::newRow("odbc braces") << "PWD={a;b}}c};UID=u"
                                 << "PWD"
                                 << "a;b}c";
    // When a key is repeated, its last value is returned.
    QTest::newRow("last occurrence wins") << "User ID=a;User ID=b"
                                          << "User ID"
                                          << "b";
    // A doubled '=' belongs to the key: "a==b=c" parses as key "a=b" with value "c".
    QTest::newRow("== in a key") << "a==b=c"
                                 << "a=b"
                                 << "c";
    QTest::newRow("empty value") << "Password=;User ID=x"
                                 << "Password"
                                 << "";
    // An absent key reads as an empty value, the same as the empty value above.
    QTest::newRow("absent key") << "User ID=x"
                                << "Password"
                                << "";
    // Only the first single '=' splits key from value; any later ones stay in the value.
    QTest::newRow("= inside a value") << "Extended Properties=a=b"
                                      << "Extended Properties"
                                      << "a=b";
}

void TestConnectionString::parseValues()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(ConnectionString::parse(text).value(key), expected);
}

// Malformed strings, each with a part its Error message must contain: the quote problem, the
// position of the second part "garbage" that has no '=', the key whose closing quote is followed
// by text, and a value with no key.
void TestConnectionString::parseErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("messagePart");
    QTest::newRow("unclosed quote") << "Provider=SQLOLEDB.1;Password=\"abc"
                                    << "navodnik";
    QTest::newRow("part without =") << "Provider=SQLOLEDB.1;garbage"
                                    << "deo br. 2";
    QTest::newRow("text after quote") << "Password=\"a\"b;User ID=x"
                                      << "Password";
    QTest::newRow("value without key") << "=x"
                                       << "bez ključa";
}

// Passes only when parse throws an Error whose message contains the row's part.
void TestConnectionString::parseErrors()
{
    QFETCH(QString, text);
    QFETCH(QString, messagePart);
    try {
        ConnectionString::parse(text);
        QFAIL("parse accepted a malformed string");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(messagePart), qPrintable(e.message()));
    }
}

// Strings with their own spelling, spacing, quotes and empty parts, each of which must come back
// exactly.
void TestConnectionString::unchangedStringComesBackExactly_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("stored form") << "Provider=SQLOLEDB.1;Persist Security Info=True;User ID=sa;"
                                    "Password=x;Initial Catalog=QZ;Data Source=SRV\\SQL2019";
    // The blanks around '=' and the trailing "; ;" empty parts are kept.
    QTest::newRow("odd spacing and quotes") << "  provider = sqloledb ;PASSWORD='a;''b' ; ;";
    QTest::newRow("braces") << "DRIVER={FreeTDS};Server=x;PWD={a}}b}";
}

// Parses the text and writes it back, then makes two edits that set nothing new, checking after
// each one that the text is still the same.
void TestConnectionString::unchangedStringComesBackExactly()
{
    QFETCH(QString, text);
    ConnectionString cs = ConnectionString::parse(text);
    QCOMPARE(cs.toString(), text);
    // Putting back the same fields is no change either.
    cs.setFields(cs.fields());
    QCOMPARE(cs.toString(), text);
    // Neither is writing a value it already has.
    const QString first = cs.keys().first();
    // The key is given in upper case to show that a case-insensitive match with the same value is
    // no change.
    cs.setValue(first.toUpper(), cs.value(first));
    QCOMPARE(cs.toString(), text);
}

// setValue rewrites Initial Catalog in place under its original spelling, remove drops Auto
// Translate, and a new key goes to the end, quoted because its value holds ';'. Seven keys remain:
// the six kept from the original plus Password.
void TestConnectionString::editingKeepsOtherKeys()
{
    ConnectionString cs = ConnectionString::parse(QStringLiteral(
        "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Initial Catalog=QZ;"
        "Data Source=srv;Application Name=\"Tarn; wick\";Auto Translate=True"));
    cs.setValue(QStringLiteral("initial catalog"), QStringLiteral("QZ2"));
    cs.remove(QStringLiteral("auto translate"));
    cs.setValue(QStringLiteral("Password"), QStringLiteral("p;w"));
    QCOMPARE(cs.toString(),
             QStringLiteral(
                 "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Initial Catalog=QZ2;"
                 "Data Source=srv;Application Name=\"Tarn; wick\";Password=\"p;w\""));
    QCOMPARE(cs.keys().size(), 7);
}

// Values that need quoting or escaping when they are written.
void TestConnectionString::quotedValuesRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("semicolon") << "a;b";
    QTest::newRow("leading double quote") << "\"x";
    QTest::newRow("leading single quote") << "'x";
    QTest::newRow("both quotes") << "a\"b'c;";
    QTest::newRow("braces") << "{x}";
    QTest::newRow("surrounding blanks") << " x ";
    QTest::newRow("equals") << "a=b";
    QTest::newRow("empty") << "";
    QTest::newRow("Serbian letters") << "šđčćž";
}

// Writes the value as Password followed by User ID, then parses the result: the value must come
// back unchanged, and User ID must not be swallowed by it.
void TestConnectionString::quotedValuesRoundTrip()
{
    QFETCH(QString, value);
    ConnectionString cs = ConnectionString::parse(QStringLiteral("Provider=SQLOLEDB.1"));
    cs.setValue(QStringLiteral("Password"), value);
    cs.setValue(QStringLiteral("User ID"), QStringLiteral("sa"));
    const ConnectionString back = ConnectionString::parse(cs.toString());
    QCOMPARE(back.value(QStringLiteral("Password")), value);
    QCOMPARE(back.value(QStringLiteral("User ID")), QStringLiteral("sa"));
}

// Rows pairing a string with the DataSourceFields it should give; any field a row does not set
// keeps its default.
void TestConnectionString::fieldsOfString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<DataSourceFields>("expected");

    DataSourceFields server;
    server.server = QStringLiteral("SRV\\SQLEXPRESS");
    server.port = 1500;
    server.database = QStringLiteral("QZ");
    server.user = QStringLiteral("sa");
    server.password = QStringLiteral("a;b");
    // Data Source "SRV\SQLEXPRESS,1500" splits at the comma into the server and port 1500, and the
    // quoted password keeps its ';'.
    QTest::newRow("SQL Server with instance and port")
        << "Provider=SQLOLEDB.1;Data Source=SRV\\SQLEXPRESS,1500;Initial Catalog=QZ;User ID=sa;"
           "Password=\"a;b\""
        << server;

    DataSourceFields synonyms;
    synonyms.server = QStringLiteral("host");
    synonyms.database = QStringLiteral("db");
    synonyms.user = QStringLiteral("u");
    synonyms.password = QStringLiteral("p");
    // Server, Database, UID and PWD are read as synonyms, and the "tcp:" prefix is stripped from
    // the server.
    QTest::newRow("synonyms and tcp prefix")
        << "Provider=MSOLEDBSQL;Server=tcp:host;Database=db;UID=u;PWD=p" << synonyms;

    DataSourceFields file;
    file.kind = Kind::SqliteFile;
    file.file = QStringLiteral("/data/a;b.db");
    // Provider and key are matched without regard to case, and the quoted path keeps its ';'.
    QTest::newRow("SQLite") << "provider=sqlite;data source='/data/a;b.db'" << file;

    DataSourceFields odbc;
    odbc.kind = Kind::Odbc;
    odbc.odbcString = QStringLiteral("DRIVER={FreeTDS};Server=x;Port=1433");
    // A DRIVER string is of the ODBC kind and is kept whole as odbcString.
    QTest::newRow("ODBC kept whole") << odbc.odbcString << odbc;
}

// Compares each field separately, so a failure names the field that differs; kind is compared as
// an int.
void TestConnectionString::fieldsOfString()
{
    QFETCH(QString, text);
    QFETCH(DataSourceFields, expected);
    const DataSourceFields f = ConnectionString::parse(text).fields();
    QCOMPARE(int(f.kind), int(expected.kind));
    QCOMPARE(f.server, expected.server);
    QCOMPARE(f.port, expected.port);
    QCOMPARE(f.database, expected.database);
    QCOMPARE(f.user, expected.user);
    QCOMPARE(f.password, expected.password);
    QCOMPARE(f.file, expected.file);
    QCOMPARE(f.odbcString, expected.odbcString);
}

// Rows giving a start string, the fields to write into it, and the exact text expected.
void TestConnectionString::fieldsIntoString_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<DataSourceFields>("fields");
    QTest::addColumn<QString>("expected");

    DataSourceFields server;
    server.server = QStringLiteral("srv\\inst");
    server.port = 1500;
    server.database = QStringLiteral("QZ");
    server.user = QStringLiteral("sa");
    server.password = QStringLiteral("p;w");
    // A new server string is written in the order Provider, Data Source with ",port", Initial
    // Catalog, User ID and Password, with the password quoted because of its ';'.
    QTest::newRow("new SQL Server") << "" << server
                                    << "Provider=SQLOLEDB.1;Data Source=srv\\inst,1500;Initial "
                                       "Catalog=QZ;User ID=sa;Password=\"p;w\"";

    DataSourceFields file;
    file.kind = Kind::SqliteFile;
    file.file = QStringLiteral("/tmp/x.db");
    QTest::newRow("new SQLite") << "" << file << "Provider=SQLite;Data Source=/tmp/x.db";

    // Switching to SQLite drops the server's login and catalog keys but keeps Application Name,
    // which no field owns.
    QTest::newRow("SQL Server to SQLite keeps unknown keys")
        << "Provider=SQLOLEDB.1;Persist Security Info=True;User ID=sa;Password=x;Initial "
           "Catalog=QZ;"
           "Data Source=srv;Application Name=Tarnwick"
        << file << "Provider=SQLite;Data Source=/tmp/x.db;Application Name=Tarnwick";

    DataSourceFields login;
    login.server = QStringLiteral("srv");
    login.user = QStringLiteral("sa");
    login.password = QStringLiteral("pw");
    // Writing a user and password removes Integrated Security and appends User ID and Password,
    // keeping the existing provider.
    QTest::newRow("a SQL Server login replaces integrated security")
        << "Provider=SQLNCLI11.1;Integrated Security=SSPI;Data Source=srv" << login
        << "Provider=SQLNCLI11.1;Data Source=srv;User ID=sa;Password=pw";

    DataSourceFields moved = server;
    moved.database = QStringLiteral("QZ2");
    // Only Initial Catalog changes; the lower-case keys, the blanks in "srv\inst , 1500" and the
    // single-quoted password stay as written.
    QTest::newRow("one field changed, the rest as written")
        << "provider=SQLOLEDB.1;data source = srv\\inst , 1500;INITIAL CATALOG=QZ;user "
           "id=sa;password='p;w'"
        << moved
        << "provider=SQLOLEDB.1;data source = srv\\inst , 1500;INITIAL CATALOG=QZ2;user "
           "id=sa;password='p;w'";
}

void TestConnectionString::fieldsIntoString()
{
    QFETCH(QString, start);
    QFETCH(DataSourceFields, fields);
    QFETCH(QString, expected);
    ConnectionString cs = ConnectionString::parse(start);
    cs.setFields(fields);
    QCOMPARE(cs.toString(), expected);
}

// Each row gives an input and either the expected ODBC string or a part of the error; the expected
// strings are built from the driver prefix and the fixed suffix.
void TestConnectionString::resolve_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("odbc");  // the ODBC string expected, when it opens
    QTest::addColumn<QString>("error"); // a part of the message, when it does not

    const QString prefix = QStringLiteral("DRIVER={%1};").arg(tds);
    const QString suffix = QStringLiteral(";TDS_Version=7.4;ClientCharset=UTF-8");
    // A port after the comma becomes Port=, and the password with ';' is wrapped in braces for
    // ODBC.
    QTest::newRow("SQLOLEDB.1 with port")
        << "Provider=SQLOLEDB.1;Data Source=srv,1500;Initial Catalog=QZ;User ID=sa;Password=\"p;w\""
        << prefix + "Server=srv;Port=1500;Database=QZ;UID=sa;PWD={p;w}" + suffix << "";
    QTest::newRow("SQLNCLI11 with instance")
        << "Provider=SQLNCLI11;Data Source=srv\\SQLEXPRESS;Initial Catalog=QZ;User ID=sa;Password=x"
        << prefix + "Server=srv\\SQLEXPRESS;Database=QZ;UID=sa;PWD=x" + suffix << "";
    // When both an instance and a port are given, the instance is dropped and the port is used.
    QTest::newRow("port wins over instance")
        << "Provider=MSOLEDBSQL;Data Source=srv\\SQLEXPRESS,1500;User ID=sa;Password=x"
        << prefix + "Server=srv;Port=1500;UID=sa;PWD=x" + suffix << "";
    // Integrated Security set to False is accepted as a plain login.
    QTest::newRow("provider in lower case, integrated security off")
        << "provider=sqloledb;integrated security=False;data source=srv;user id=sa;password=x"
        << prefix + "Server=srv;UID=sa;PWD=x" + suffix << "";
    // Application Name is carried over as APP.
    QTest::newRow("application name travels")
        << "Provider=SQLOLEDB.1;Data Source=srv;User ID=sa;Password=x;Application Name=Tarnwick"
        << prefix + "Server=srv;UID=sa;PWD=x;APP=Tarnwick" + suffix << "";
    // A string that already names a DRIVER passes through unchanged.
    QTest::newRow("DRIVER string unchanged") << "DRIVER={FreeTDS};Server=srv;UID=sa;PWD={a;b}"
                                             << "DRIVER={FreeTDS};Server=srv;UID=sa;PWD={a;b}"
                                             << "";
    // SSPI and Trusted_Connection logins are refused, and the error names the key.
    QTest::newRow("SSPI") << "Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=srv"
                          << ""
                          << "Integrated Security";
    QTest::newRow("trusted connection")
        << "Provider=SQLOLEDB.1;Trusted_Connection=yes;Data Source=srv"
        << ""
        << "Trusted_Connection";
    QTest::newRow("unknown provider") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb"
                                      << ""
                                      << "nije podržan";
    QTest::newRow("no provider") << "Data Source=srv;User ID=sa"
                                 << ""
                                 << "Provider";
    QTest::newRow("empty") << "  "
                           << ""
                           << "prazna";
    QTest::newRow("no server") << "Provider=SQLOLEDB.1;User ID=sa"
                               << ""
                               << "server";
    // A port that is not a number is refused.
    QTest::newRow("bad port") << "Provider=SQLOLEDB.1;Data Source=srv,abc"
                              << ""
                              << "Port servera";
    QTest::newRow("unparsable") << "Provider=SQLOLEDB.1;Password='x"
                                << ""
                                << "navodnik";
    QTest::newRow("SQLite without file") << "Provider=SQLite"
                                         << ""
                                         << "Data Source";
}

// Resolves with a login timeout of 7. On success the row must expect no error, and the target must
// use QODBC with the mssql dialect, the row's ODBC string and the timeout passed as
// SQL_ATTR_LOGIN_TIMEOUT=7. A thrown Error passes only when the row expects one and its message
// contains the row's part.
void TestConnectionString::resolve()
{
    QFETCH(QString, text);
    QFETCH(QString, odbc);
    QFETCH(QString, error);
    try {
        const ConnectionTarget t = resolveConnection(text, 7);
        QVERIFY2(error.isEmpty(), "resolved a string that must fail");
        QCOMPARE(t.driver, QStringLiteral("QODBC"));
        QCOMPARE(t.dialect, QStringLiteral("mssql"));
        QCOMPARE(t.databaseName, odbc);
        QCOMPARE(t.connectOptions, QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=7"));
    } catch (const Error &e) {
        QVERIFY2(!error.isEmpty(), qPrintable(e.message()));
        QVERIFY2(e.message().contains(error), qPrintable(e.message()));
    }
}

void TestConnectionString::malformedStringsNeverShowTheirText_data()
{
    // Every row carries the marker where a password or a piece of one would stand; the message
    // must say what is wrong by key or position alone.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("names"); // what the message points at instead
    // Splitting at ';' leaves the marker as the fifth part, one with no '=', after Provider, Data
    // Source, User ID and Password=ab.
    QTest::newRow("; in an unquoted password")
        << "Provider=SQLOLEDB.1;Data Source=127.0.0.1;User ID=sa;Password=ab;Tops3cr3t;"
           "Initial Catalog=QZ"
        << "deo br. 5";
    // A whole string with no '=' is reported as its first part.
    QTest::newRow("no = anywhere") << "Tops3cr3t"
                                   << "deo br. 1";
    QTest::newRow("unclosed quote in the password")
        << "Provider=SQLOLEDB.1;Data Source=srv;Password=\"Tops3cr3t;User ID=sa"
        << "Password";
    // Here the marker becomes the key of the third part, so the message must name that part by
    // position rather than by its key.
    QTest::newRow("password piece as an unknown key with an open quote")
        << "Provider=SQLOLEDB.1;Password=ab;Tops3cr3t='x"
        << "delu br. 3";
    QTest::newRow("password piece as an unknown key, text after the quote")
        << "Provider=SQLOLEDB.1;Password=ab;Tops3cr3t='x'y"
        << "delu br. 3";
    QTest::newRow("text after a quoted password") << "Provider=SQLOLEDB.1;Password='ab'Tops3cr3t"
                                                  << "Password";
    // A bad provider, port or integrated-security value is named by its key, not repeated.
    QTest::newRow("password where the provider goes") << "Provider=Tops3cr3t;Data Source=srv"
                                                      << "Provider";
    QTest::newRow("password where the port goes")
        << "Provider=SQLOLEDB.1;Data Source=srv,Tops3cr3t;User ID=sa"
        << "Data Source";
    QTest::newRow("integrated security with a stray value")
        << "Provider=SQLOLEDB.1;Data Source=srv;Integrated Security=SSPI;Password=Tops3cr3t"
        << "Integrated Security";
    QTest::newRow("value without a key") << "Provider=SQLOLEDB.1;=Tops3cr3t"
                                         << "deo br. 2";
}

// Runs resolveConnection on each malformed row while collecting trace lines and shown messages,
// then checks the message, the trace and the dialog's test result for the marker.
void TestConnectionString::malformedStringsNeverShowTheirText()
{
    QFETCH(QString, text);
    QFETCH(QString, names);
    const QString marker = QStringLiteral("Tops3cr3t");
    QStringList traced;
    // The listener and the interceptor capture locals by reference, so both are removed before the
    // locals go out of scope.
    setTraceListener([&traced](const QString &line) { traced << line; });
    QStringList shown;
    MessageBoxes::setInterceptor(
        [&shown](const QString &, const QString &message, int) { shown << message; });

    QString message;
    try {
        resolveConnection(text, 5);
    } catch (const Error &e) {
        message = e.message();
    }
    // The message must exist, point at the row's key or part, and leave the marker out.
    QVERIFY2(!message.isEmpty(), "a malformed string was accepted");
    QVERIFY2(message.contains(names), qPrintable(message));
    QVERIFY2(!message.contains(marker), qPrintable(message));
    // The general error box copies its message into the trace.
    MessageBoxes::showGeneralError(message);
    setTraceListener({});
    MessageBoxes::setInterceptor({});
    // Exactly one box was shown and at least one trace line was written, and none of the lines may
    // hold the marker.
    QCOMPARE(shown.size(), 1);
    QVERIFY(!traced.isEmpty());
    for (const QString &line : std::as_const(traced))
        QVERIFY2(!line.contains(marker), qPrintable(line));

    // The connection dialog's test shows the outcome in its status text.
    DataSourceDialog dialog;
    // The dialog accepts the malformed string and its asynchronous test fails; neither the label
    // nor the signal's second argument may repeat the marker.
    dialog.setConnectionString(text);
    QSignalSpy finished(&dialog, &DataSourceDialog::testFinished);
    dialog.testConnection();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().at(0).toBool(), false);
    auto *result = dialog.findChild<QLabel *>(QStringLiteral("lblTestResult"));
    QVERIFY(result);
    QVERIFY(!result->text().isEmpty());
    QVERIFY2(!result->text().contains(marker), qPrintable(result->text()));
    QVERIFY2(!finished.first().at(1).toString().contains(marker),
             qPrintable(finished.first().at(1).toString()));
}

// Creates the application object and runs every test slot; the moc include follows because the
// test class is declared in this file.
QTEST_MAIN(TestConnectionString)
#include "tst_ConnectionString.moc"
