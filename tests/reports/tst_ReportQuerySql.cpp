// The SQL texts of the report query (qryRepTW) run on the report fixture: rows, bounds, query
// plan, and the same rows from the T-SQL text when a SQL Server scratch database is given.

#include "platform/core/Error.h"
#include "platform/dataset/QueryDataset.h"
#include "reports/ReportQuery.h"
#include "resources/ResourcesInit.h"
#include "tests/fixtures/ReportFixture.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace tarnwick;
using fixtures::ReportFixture;
using fixtures::ReportRow;

namespace {

using Table = QList<QVariantList>;

// Index of the registration time in a report row.
const int timeColumn = 1;
// Index of the zone. The columns before it identify the registration, and nothing after it is
// compared for grouping.
const int zoneColumn = 19;

// The rows of one registration at a door in two zones come in no particular order.
void sortZones(Table &rows)
{
    // Groups only adjacent rows whose first 19 columns are equal and sorts each group by zone
    // text. For example, A/z2, A/z1, B/z1 becomes A/z1, A/z2, B/z1. Rows for one registration that
    // are not next to each other stay apart.
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i + 1;
        while (j < rows.size() && rows[j].mid(0, zoneColumn) == rows[i].mid(0, zoneColumn))
            ++j;
        std::sort(rows.begin() + i, rows.begin() + j,
                  [](const QVariantList &a, const QVariantList &b) {
                      return a[zoneColumn].toString() < b[zoneColumn].toString();
                  });
        i = j;
    }
}

// Runs the report text of the dialect on the connection.
Table runReport(QSqlDatabase &db, const QString &dialect, const QString &start, const QString &stop,
                QStringList *columns = nullptr)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Each stage throws an Error prefixed with its name, so a caller can tell a prepare failure
    // from an exec or fetch failure.
    if (!query.prepare(sqlText(dialect, QStringLiteral("report"))))
        throw Error(QStringLiteral("prepare: ") + query.lastError().text());
    // The bounds are bound as the text given. bounds depends on this to test minute strings such
    // as "2024-03-31 23:59".
    query.bindValue(QStringLiteral(":pDTStart"), start);
    query.bindValue(QStringLiteral(":pDTStop"), stop);
    if (!query.exec())
        throw Error(QStringLiteral("exec: ") + query.lastError().text());
    if (columns) {
        const QSqlRecord record = query.record();
        for (int i = 0; i < record.count(); ++i)
            *columns << record.fieldName(i);
    }
    Table rows;
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row << query.value(i);
        rows << row;
    }
    // An error while fetching ends the next() loop just as the end of rows would; only lastError
    // tells the two apart.
    if (query.lastError().isValid())
        throw Error(QStringLiteral("fetch: ") + query.lastError().text());
    // Sorted so that row-by-row comparisons do not depend on the order in which a registration's
    // zones come back.
    sortZones(rows);
    return rows;
}

// The same report read by the dataset the report view uses, on the given fetch path.
Table runThroughDataset(QSqlDatabase &db, QueryDataset::FetchPath path)
{
    QueryDataset dataset(report::reportFields());
    dataset.setFetchPath(path);
    // The dataset asks for its connection through this callback and always gets the caller's
    // connection.
    dataset.setConnection([&db] { return db; });
    dataset.setSql(sqlText(QStringLiteral("sqlite"), QStringLiteral("report")));
    dataset.setParameter(QStringLiteral("pDTStart"), ReportFixture::rangeStart());
    dataset.setParameter(QStringLiteral("pDTStop"), ReportFixture::rangeStop());
    dataset.open();
    // The dataset may read on a path other than the one asked for. This check makes sure the
    // comparison really covers both paths.
    if (dataset.lastFetchPath() != path)
        throw Error(QStringLiteral("the dataset read on the other path"));
    Table rows;
    for (int r = 0; r < dataset.recordCount(); ++r) {
        QVariantList row;
        for (int f = 0; f < dataset.fieldCount(); ++f)
            row << dataset.value(r, f);
        rows << row;
    }
    sortZones(rows);
    return rows;
}

// Date-times pass through unchanged. Text is tried with milliseconds first and then whole seconds,
// so "2024-03-31 23:59:00.500" matches the first format. Anything else gives an invalid date-time.
QDateTime instant(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    const QString s = v.toString();
    for (const char *format : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss"}) {
        const QDateTime dt = QDateTime::fromString(s, QString::fromLatin1(format));
        if (dt.isValid())
            return dt;
    }
    return {};
}

// Renders a value for failure messages: NULL, a byte count for binary data, and quoted text
// otherwise.
QString shown(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.metaType().id() == QMetaType::QByteArray)
        return QStringLiteral("%1 bytes").arg(v.toByteArray().size());
    return QStringLiteral("\"%1\"").arg(v.toString());
}

// Whether a value from the database is the expected one. SQLite gives the stored time text,
// which must be exactly the stored one; SQL Server gives a date-time of the same instant.
bool same(const QVariant &actual, const QVariant &expected, int column)
{
    // A null value matches only another null.
    if (expected.isNull() || actual.isNull())
        return expected.isNull() && actual.isNull();
    // A SQL Server date-time is compared as an instant. SQLite text must match exactly, so
    // "23:59:00" and "23:59:00.000" count as different.
    if (column == timeColumn) {
        if (actual.metaType().id() == QMetaType::QDateTime)
            return instant(actual) == instant(expected);
        return actual.toString() == expected.toString();
    }
    switch (expected.metaType().id()) {
    case QMetaType::QByteArray:
        return actual.toByteArray() == expected.toByteArray();
    // Compared as 64-bit numbers, so an actual value of another integer type still matches.
    case QMetaType::Int:
        return actual.toLongLong() == expected.toLongLong();
    default:
        // Binary data never matches an expected text value, even when its text is equal.
        return actual.metaType().id() != QMetaType::QByteArray &&
               actual.toString() == expected.toString();
    }
}

// Compares a whole result with the fixture's expected rows; the first difference fails.
void compareWithExpected(const Table &actual)
{
    const QList<ReportRow> expected = ReportFixture::expectedRows();
    const QStringList columns = ReportFixture::reportColumns();
    // Values are compared up to the shorter result first. The size check then reports missing or
    // extra rows after any content difference.
    for (qsizetype i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        const QVariantList want = expected[i].values();
        for (int c = 0; c < columns.size(); ++c)
            QVERIFY2(same(actual[i][c], want[c], c),
                     qPrintable(QStringLiteral("row %1 (%2), %3: got %4, expected %5")
                                    .arg(i)
                                    .arg(expected[i].label, columns[c], shown(actual[i][c]),
                                         shown(want[c]))));
    }
    QCOMPARE(actual.size(), expected.size());
}

} // namespace

class TestReportQuerySql : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void columnsInOrder();
    void rows_data();
    void rows();
    void wholeResultInOrder();
    void bounds_data();
    void bounds();
    void inlinedViewMatchesTheView();
    void everyJoinUsesAnIndex();
    void storedTimesKeepTheirForm_data();
    void storedTimesKeepTheirForm();
    void textsSurviveQtPlaceholderParsing_data();
    void textsSurviveQtPlaceholderParsing();
    void sqlServerGivesTheSameRows_data();
    void sqlServerGivesTheSameRows();
    void bothFetchPathsGiveTheSameRecords();

private:
    // Both members are set once in initTestCase. m_db is the "report" connection, and m_rows is
    // the report over the fixture range, shared by the row, order, view and fetch-path tests.
    QTemporaryDir m_dir;
    QSqlDatabase m_db;
    Table m_rows;
};

void TestReportQuerySql::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath(QStringLiteral("fixture.db"));
    ReportFixture::createSqlite(path);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("report"));
    m_db.setDatabaseName(path);
    QVERIFY2(m_db.open(), qPrintable(m_db.lastError().text()));
    m_rows = runReport(m_db, QStringLiteral("sqlite"), ReportFixture::rangeStart(),
                       ReportFixture::rangeStop());
}

void TestReportQuerySql::cleanupTestCase()
{
    // The connection is closed and this handle released before removeDatabase drops the name.
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("report"));
}

void TestReportQuerySql::bothFetchPathsGiveTheSameRecords()
{
    // The Qt SQL path is the one every SQL Server report takes; here it runs on the fixture.
    Table direct, qtSql;
    // An Error from either run becomes a test failure instead of escaping the slot.
    try {
        direct = runThroughDataset(m_db, QueryDataset::FetchPath::Direct);
        qtSql = runThroughDataset(m_db, QueryDataset::FetchPath::QtSql);
    } catch (const Error &e) {
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(direct.size(), ReportFixture::expectedRows().size());
    QCOMPARE(qtSql.size(), direct.size());
    const QList<FieldDef> fields = report::reportFields();
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
    for (qsizetype r = 0; r < direct.size(); ++r) {
        QCOMPARE(direct[r].size(), fields.size());
        QCOMPARE(qtSql[r].size(), fields.size());
        for (int f = 0; f < fields.size(); ++f) {
            const QVariant &a = direct[r][f];
            const QVariant &b = qtSql[r][f];
            // Type and value must both agree, so the Qt SQL path may not return text where the
            // direct path returns a date-time.
            QVERIFY2(a.metaType() == b.metaType() && a == b,
                     qPrintable(QStringLiteral("row %1, %2: direct %3, Qt SQL %4")
                                    .arg(r)
                                    .arg(fields[f].name, shown(a), shown(b))));
        }
        // And both are the rows the statement gives when read on its own.
        QCOMPARE(direct[r][0].toString(), m_rows[r][0].toString());
        // Both sides are formatted to milliseconds, since m_rows holds SQLite's time text while
        // the dataset gives date-times.
        QCOMPARE(direct[r][timeColumn].toDateTime().toString(format),
                 instant(m_rows[r][timeColumn]).toString(format));
    }
}

void TestReportQuerySql::columnsInOrder()
{
    QStringList columns;
    runReport(m_db, QStringLiteral("sqlite"), ReportFixture::rangeStart(),
              ReportFixture::rangeStop(), &columns);
    QCOMPARE(columns, ReportFixture::reportColumns());
}

void TestReportQuerySql::rows_data()
{
    QTest::addColumn<int>("index");
    const QList<ReportRow> expected = ReportFixture::expectedRows();
    for (int i = 0; i < expected.size(); ++i)
        QTest::newRow(qPrintable(expected[i].label)) << i;
}

void TestReportQuerySql::rows()
{
    QFETCH(int, index);
    // A short result fails with the row count instead of indexing past the end.
    QVERIFY2(index < m_rows.size(), qPrintable(QStringLiteral("only %1 rows").arg(m_rows.size())));
    const QVariantList want = ReportFixture::expectedRows()[index].values();
    const QStringList columns = ReportFixture::reportColumns();
    for (int c = 0; c < columns.size(); ++c)
        QVERIFY2(same(m_rows[index][c], want[c], c),
                 qPrintable(QStringLiteral("%1: got %2, expected %3")
                                .arg(columns[c], shown(m_rows[index][c]), shown(want[c]))));
}

void TestReportQuerySql::wholeResultInOrder()
{
    compareWithExpected(m_rows);
}

void TestReportQuerySql::bounds_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QStringList>("times");

    auto row = [](const char *label, const char *start, const char *stop, QStringList times) {
        QTest::newRow(label) << QString::fromLatin1(start) << QString::fromLatin1(stop) << times;
    };
    // A stop of 23:59 means 23:59:00, so 23:59:30 and 23:59:00.500 are left out and 23:59:00.000
    // is kept. The lists are in the order the report returns, latest first.
    row("stop minute: only its first instant", "2024-03-31 23:59", "2024-03-31 23:59",
        {"2024-03-31 23:59:00", "2024-03-31 23:59:00", "2024-03-31 23:59:00.000"});
    row("a minute later takes the rest of that minute", "2024-03-31 23:59", "2024-04-01 00:00",
        {"2024-03-31 23:59:30", "2024-03-31 23:59:30", "2024-03-31 23:59:00.500",
         "2024-03-31 23:59:00", "2024-03-31 23:59:00", "2024-03-31 23:59:00.000"});
    // A start of 23:59 on 29 February takes in 23:59:59.997, just before midnight.
    row("across midnight into the start", "2024-02-29 23:59", "2024-03-01 00:00",
        {"2024-03-01 00:00:00", "2024-02-29 23:59:59.997"});
    row("one minute, one event", "2024-03-13 13:00", "2024-03-13 13:00", {"2024-03-13 13:00:00"});
    // Reversed bounds give no rows rather than an error.
    row("start later than stop", "2024-03-31 00:00", "2024-03-01 00:00", {});
    row("nothing stored in the range", "2023-01-01 00:00", "2023-12-31 23:59", {});
}

void TestReportQuerySql::bounds()
{
    QFETCH(QString, start);
    QFETCH(QString, stop);
    QFETCH(QStringList, times);
    const Table rows = runReport(m_db, QStringLiteral("sqlite"), start, stop);
    QStringList got;
    // The raw stored text is compared, so the form of each stored time is checked as well as the
    // instant.
    for (const QVariantList &row : rows)
        got << row[timeColumn].toString();
    QCOMPARE(got, times);
}

void TestReportQuerySql::inlinedViewMatchesTheView()
{
    // The report inlines viewMediaIDActive for speed; it must match the cards the view holds.
    QSqlQuery query(m_db);
    // Joins each registration to the view by the first 8 of the last 10 characters of the trimmed
    // card number, ignoring case. For example, "0012345678XY" gives "12345678XY" and then
    // "12345678".
    QVERIFY(query.exec(QStringLiteral(
        "SELECT trim(tblReg.IDNo), tblReg.TerminalskoVremeRegistracije, "
        "viewMediaIDActive.IDZaposlenog, viewMediaIDActive.Prezime, viewMediaIDActive.Ime "
        "FROM tblReg LEFT JOIN viewMediaIDActive "
        "ON substr(substr(trim(viewMediaIDActive.IDNo), -10), 1, 8) = trim(tblReg.IDNo) COLLATE "
        "NOCASE "
        "WHERE julianday(tblReg.TerminalskoVremeRegistracije) "
        "BETWEEN julianday('2024-03-01 00:00') AND julianday('2024-03-31 23:59')")));
    // Report columns 10 to 12 correspond to the view's holder number, surname and first name. Sets
    // ignore order and duplicates, so only the pairings are compared.
    QSet<QString> throughView;
    while (query.next())
        throughView << QStringList{query.value(0).toString(), query.value(1).toString(),
                                   query.value(2).toString(), query.value(3).toString(),
                                   query.value(4).toString()}
                           .join(QLatin1Char('|'));
    QSet<QString> report;
    for (const QVariantList &row : std::as_const(m_rows))
        report << QStringList{row[0].toString(), row[1].toString(), row[10].toString(),
                              row[11].toString(), row[12].toString()}
                      .join(QLatin1Char('|'));
    QCOMPARE(report, throughView);
    // Guards against both sides being empty and passing trivially.
    QVERIFY(throughView.size() > 10);
}

void TestReportQuerySql::everyJoinUsesAnIndex()
{
    // Written the natural way, the card match scans every card for every registration; the
    // plan must search an index for every table, and tblReg by its time index.
    QSqlQuery query(m_db);
    // The same text and bindings, prefixed so that SQLite describes the plan instead of running
    // it.
    QVERIFY(query.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") +
                          sqlText(QStringLiteral("sqlite"), QStringLiteral("report"))));
    query.bindValue(QStringLiteral(":pDTStart"), ReportFixture::rangeStart());
    query.bindValue(QStringLiteral(":pDTStop"), ReportFixture::rangeStop());
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    const QStringList plan = fixtures::queryPlanSteps(query);
    const QStringList searched{
        QStringLiteral("tblReg USING INDEX ixRegTime"),
        QStringLiteral("activeMedia USING INDEX ixMediaIDMatch"),
        QStringLiteral("holder USING COVERING INDEX"),
        QStringLiteral("activeHolder USING INDEX"),
        QStringLiteral("LogickaAktivnost USING INDEX"),
        QStringLiteral("Terminal USING INTEGER PRIMARY KEY"),
        QStringLiteral("TerminalHACT USING INTEGER PRIMARY KEY"),
        QStringLiteral("tblDoorsDet USING INDEX ixDoorsDetInForce"),
        QStringLiteral("inForce USING INDEX ixDoorsDetInForce"),
        QStringLiteral("tblDoors USING INDEX"),
        QStringLiteral("tblNonIDEvents USING INDEX"),
        QStringLiteral("tblNonIDEvents2 USING INDEX"),
        QStringLiteral("Zaposleni USING INDEX"),
        QStringLiteral("Sektor USING INTEGER PRIMARY KEY"),
        QStringLiteral("tblZoneVrata USING COVERING INDEX"),
        QStringLiteral("tblZone USING INTEGER PRIMARY KEY"),
    };
    // An empty fault means the plan passes; otherwise the fault is printed with the whole plan.
    const QString fault = fixtures::planFault(plan, searched);
    QVERIFY2(fault.isEmpty(), qPrintable(fault + u'\n' + plan.join(u'\n')));
}

void TestReportQuerySql::storedTimesKeepTheirForm_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<bool>("accepted");
    auto row = [](const char *label, const char *time, bool accepted) {
        QTest::newRow(label) << QString::fromLatin1(time) << accepted;
    };
    // Only "yyyy-MM-dd HH:mm:ss" with optional milliseconds is accepted; the fixture's CHECK
    // constraint rejects every other form below.
    row("seconds", "2024-03-05 14:07:09", true);
    row("milliseconds", "2024-03-05 14:07:09.123", true);
    row("ISO T separator", "2024-03-05T14:07:09", false);
    row("no seconds", "2024-03-05 14:07", false);
    row("day first", "05.03.2024 14:07:09", false);
    row("month 13", "2024-13-05 14:07:09", false);
    row("text after the fraction", "2024-03-05 14:07:09.5Z", false);
}

void TestReportQuerySql::storedTimesKeepTheirForm()
{
    // A time in another form would not be the instant the report compares.
    QFETCH(QString, time);
    QFETCH(bool, accepted);
    // The insert is rolled back before the comparison, so accepted rows never reach the shared
    // fixture, even if the test fails.
    QVERIFY(m_db.transaction());
    QSqlQuery query(m_db);
    QVERIFY(query.prepare(QStringLiteral(
        "INSERT INTO tblReg (IDNo, TerminalskoVremeRegistracije, IDHACT, RegType, IDTerminala) "
        "VALUES ('1', :t, 1, 0, 1)")));
    query.bindValue(QStringLiteral(":t"), time);
    const bool ok = query.exec();
    QVERIFY(m_db.rollback());
    QCOMPARE(ok, accepted);
    if (!ok)
        QVERIFY2(query.lastError().text().contains(QLatin1String("CHECK")),
                 qPrintable(query.lastError().text()));
}

void TestReportQuerySql::textsSurviveQtPlaceholderParsing_data()
{
    QTest::addColumn<QString>("dialect");
    QTest::addColumn<QString>("name");
    // Every text of both dialects is checked.
    for (const char *dialect : {"sqlite", "mssql"})
        for (const char *name : {"report", "lookup", "schema"})
            QTest::newRow(qPrintable(
                QStringLiteral("%1/%2").arg(QLatin1String(dialect), QLatin1String(name))))
                << QString::fromLatin1(dialect) << QString::fromLatin1(name);
}

void TestReportQuerySql::textsSurviveQtPlaceholderParsing()
{
    // Qt finds named placeholders itself (for ODBC it turns them into question marks). Its
    // scanner knows quotes and brackets but not comments: a quote or a colon before a word in a
    // comment would shift or invent placeholders.
    QFETCH(QString, dialect);
    QFETCH(QString, name);
    const QString text = sqlText(dialect, name);
    static const QRegularExpression comment(QStringLiteral("--[^\n]*"));
    // Quotes, backticks, brackets, question marks, or a colon followed by a word character:
    // anything Qt's placeholder scanner would act on.
    static const QRegularExpression hazard(QStringLiteral("['\"`\\[\\]?]|:[A-Za-z0-9_]"));
    auto it = comment.globalMatch(text);
    while (it.hasNext()) {
        const QString c = it.next().captured();
        QVERIFY2(!hazard.match(c).hasMatch(), qPrintable(c));
    }
    // Outside comments and quotes the report and the lookup name each parameter once.
    QString code = text;
    // Comments and then single-quoted literals are removed, so colons inside them are not counted
    // as placeholders.
    code.remove(comment);
    static const QRegularExpression quoted(QStringLiteral("'[^']*'"));
    code.remove(quoted);
    // The lookbehind skips "::", so a double colon in T-SQL is not taken for a placeholder.
    static const QRegularExpression placeholder(QStringLiteral("(?<!:):([A-Za-z0-9_]+)"));
    QStringList names;
    auto p = placeholder.globalMatch(code);
    while (p.hasNext())
        names << p.next().captured(1);
    // The schema text takes no parameters, so for it the expected list stays empty.
    QStringList expected;
    if (name == QLatin1String("report"))
        expected = {QStringLiteral("pDTStart"), QStringLiteral("pDTStop")};
    else if (name == QLatin1String("lookup"))
        expected = {QStringLiteral("pDateTime"),  QStringLiteral("pIDHACT"),
                    QStringLiteral("pIDHACTHex"), QStringLiteral("pMediaID"),
                    QStringLiteral("pRegType"),   QStringLiteral("pTermID")};
    names.sort(); // the dialects name them in different orders
    // Any name used twice would appear twice and fail the comparison.
    QCOMPARE(names, expected);
}

void TestReportQuerySql::sqlServerGivesTheSameRows_data()
{
    // The login language sets the session's date format: the bounds must be read as year,
    // month, day under a dmy language too (the 31st of March is no month under dmy).
    QTest::addColumn<QString>("language");
    QTest::newRow("us_english, mdy") << QStringLiteral("us_english");
    QTest::newRow("British, dmy") << QStringLiteral("British");
    QTest::newRow("Deutsch, dmy") << QStringLiteral("Deutsch");
}

void TestReportQuerySql::sqlServerGivesTheSameRows()
{
    QFETCH(QString, language);
    // Without a connection string the case is skipped rather than failed.
    const QString connection = qEnvironmentVariable("TARNWICK_TEST_MSSQL");
    if (connection.isEmpty())
        QSKIP("TARNWICK_TEST_MSSQL is not set (an ODBC connection string of a scratch SQL Server "
              "database): the T-SQL report text was not run");
    {
        // The block ends the connection and its query before removeDatabase runs.
        QSqlDatabase db = ReportFixture::createSqlServer(connection);
        QSqlQuery setLanguage(db);
        // Set for this session only, before the report runs, so the bounds are parsed under that
        // language's date format.
        QVERIFY2(setLanguage.exec(QStringLiteral("SET LANGUAGE ") + language),
                 qPrintable(setLanguage.lastError().text()));
        const Table rows = runReport(db, QStringLiteral("mssql"), ReportFixture::rangeStart(),
                                     ReportFixture::rangeStop());
        compareWithExpected(rows);
        // Reversed bounds must also give no rows under T-SQL.
        QVERIFY(runReport(db, QStringLiteral("mssql"), QStringLiteral("2024-03-31 00:00"),
                          QStringLiteral("2024-03-01 00:00"))
                    .isEmpty());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("mssql"));
}

QTEST_GUILESS_MAIN(TestReportQuerySql)
#include "tst_ReportQuerySql.moc"
