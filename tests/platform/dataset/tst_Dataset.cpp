// The dataset layer on a real SQLite file: typed fields, shared values, nulls, re-execution,
// calculated fields, failures; and the in-memory table the live list uses.
#include "platform/core/Error.h"
#include "platform/dataset/MemDataset.h"
#include "platform/dataset/QueryDataset.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

using namespace tarnwick;

// The tests share one SQLite file built once in initTestCase, and most of them go through query(),
// whose datasets read the fixed rows of table t through the named connection.
class TestDataset : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void fetchesTypedValues();
    void requeryAndCalculatedFields();
    void failuresAndClosedDataset();
    void memDatasetAppendsAndTrims();
    void textsCutToFieldSize_data();
    void textsCutToFieldSize();
    void zeroLengthBlob();
    void cancelledFetchLetsGoOfTheDatabase_data();
    void cancelledFetchLetsGoOfTheDatabase();
    void adoptedRecordsMoveWhole();

private:
    // Seven fields: six read from t, and label, which the query never supplies. Open still
    // succeeds without a label column, so label is filled only through the calculation callback.
    QList<FieldDef> fields() const;
    // Builds a new dataset over t ordered by id, starting from id 1, so an open gives rows with
    // ids 1 to 4 in that order.
    std::unique_ptr<QueryDataset> query();
    // Holds t.db and big.db for the life of the test object, so big.db is still there for the
    // second data row, which rebuilds it.
    QTemporaryDir m_dir;
    // Opened once and kept for every test; datasets reach it through connection lambdas that
    // return a handle to this same connection.
    QSqlDatabase m_db;
};

void TestDataset::initTestCase()
{
    // The connection is given a name so it does not replace Qt's default connection, and the other
    // tests and the big-file test add their own connections beside it.
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dataset-test"));
    m_db.setDatabaseName(m_dir.filePath(QStringLiteral("t.db")));
    QVERIFY(m_db.open());
    QSqlQuery q(m_db);
    QVERIFY(q.exec(QStringLiteral(
        "CREATE TABLE t (id INTEGER, name TEXT, price REAL, ok INTEGER, at TEXT, pic BLOB)")));
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)")));
    // The rows are chosen for later checks. Rows 1 and 2 hold equal blobs and rows 1 and 4 equal
    // names, for the shared-copy checks. Row 2 has a null price and a fraction of a second. Row 3
    // is null everywhere but id and a nonzero price. Row 4 uses the ISO T form and a 5000-byte
    // blob.
    const QVariantList rows[] = {
        {1, QStringLiteral("Šćekić"), 2.5, 1, QStringLiteral("2024-03-05 14:07:09"),
         QByteArray("\x00\xff\x10", 3)},
        {2, QStringLiteral("Đorđe"), QVariant(), 0, QStringLiteral("2024-03-05 14:07:09.250"),
         QByteArray("\x00\xff\x10", 3)},
        {3, QVariant(), -1.0, QVariant(), QVariant(), QVariant()},
        {4, QStringLiteral("Šćekić"), 0.0, 1, QStringLiteral("1999-12-31T23:59:59"),
         QByteArray(5000, 'x')},
    };
    for (const QVariantList &r : rows) {
        // Positional binds are reused from row to row; every row binds all six places, so no value
        // is left over from the row before.
        for (int i = 0; i < r.size(); ++i)
            q.bindValue(i, r[i]);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
}

void TestDataset::cancelledFetchLetsGoOfTheDatabase_data()
{
    QTest::addColumn<int>("path");
    // The path travels as an int and is cast back to QueryDataset::FetchPath when the dataset is
    // set up.
    QTest::newRow("SQLite itself") << int(QueryDataset::FetchPath::Direct);
    QTest::newRow("Qt SQL") << int(QueryDataset::FetchPath::QtSql);
}

void TestDataset::cancelledFetchLetsGoOfTheDatabase()
{
    QFETCH(int, path);
    const QString file = m_dir.filePath(QStringLiteral("big.db"));
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("big"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // The file outlives the first data row, so the table is dropped and rebuilt for each row.
        q.exec(QStringLiteral("DROP TABLE IF EXISTS big"));
        // The recursive query makes 20000 rows with ids 1 to 20000, each named row and its id.
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE big AS WITH RECURSIVE n(i) AS (SELECT 1 UNION "
                                      "ALL SELECT i + 1 FROM n WHERE i < 20000) SELECT i AS id, "
                                      "'row ' || i AS name FROM n")));
    }
    {
        // Fetches the still-open connection by name. The handle built the table in a closed scope,
        // so no handle remains alive when removeDatabase runs at the end.
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("big"));
        QueryDataset d({{QStringLiteral("id"), FieldType::Integer},
                        {QStringLiteral("name"), FieldType::Text, 20}});
        d.setFetchPath(QueryDataset::FetchPath(path));
        d.setConnection([db] { return db; });
        d.setSql(QStringLiteral("SELECT id, name FROM big ORDER BY id"));
        std::atomic<qint64> fetched{0};
        // The predicate turns true once the counter passed with it reaches 1024; open then gives
        // up with FetchCancelled, leaving the dataset closed and fewer than 20000 rows counted.
        d.setFetchControl([&fetched] { return fetched.load() >= 1024; }, &fetched);
        QVERIFY_THROWS_EXCEPTION(FetchCancelled, d.open());
        QVERIFY(!d.isOpen());
        QVERIFY2(fetched.load() > 0 && fetched.load() < 20000,
                 qPrintable(QString::number(fetched)));
        // No read lock is left behind: another connection can take the file for itself.
        {
            QSqlDatabase other =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(file);
            // With a busy timeout of zero, BEGIN EXCLUSIVE fails at once instead of waiting if the
            // cancelled fetch still held any lock on the file.
            other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY2(q.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(q.lastError().text()));
            QVERIFY(q.exec(QStringLiteral("COMMIT")));
        }
        // Removed only after the scope above has destroyed the last handle to the other
        // connection.
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        // Not given up: every row, and the count of them.
        d.setFetchControl([] { return false; }, &fetched);
        d.open();
        QCOMPARE(d.recordCount(), 20000);
        QCOMPARE(fetched.load(), 20000);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("big"));
}

void TestDataset::adoptedRecordsMoveWhole()
{
    // The source dataset is opened with rows 1 to 4; shown never gets a connection or SQL and gets
    // its rows only by adopting them.
    auto fetching = query();
    fetching->open();
    QueryDataset shown(fields());
    // Checks that adopting announces rows to views in a consistent order.
    QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy scrolled(&shown, &Dataset::afterScroll);
    shown.adoptRecords(*fetching);
    QVERIFY(shown.isOpen());
    QCOMPARE(shown.recordCount(), 4);
    QCOMPARE(shown.currentRow(), 0);
    QCOMPARE(shown.value(0, QStringLiteral("name")), QVariant(QStringLiteral("Šćekić")));
    QCOMPARE(scrolled.count(), 1);
    // The other one keeps the emptied storage and refills it at its next fetch.
    QCOMPARE(fetching->rowCount(), 0);
    // Refilling the source with ids 3 and 4 leaves shown at four rows, so after the move the two
    // share no storage.
    fetching->setParameter(QStringLiteral("from"), 3);
    fetching->requery();
    QCOMPARE(fetching->recordCount(), 2);
    QCOMPARE(shown.recordCount(), 4);
}

QList<FieldDef> TestDataset::fields() const
{
    return {{QStringLiteral("id"), FieldType::Integer},
            {QStringLiteral("name"), FieldType::Text, 50},
            {QStringLiteral("price"), FieldType::Float},
            {QStringLiteral("ok"), FieldType::Boolean},
            {QStringLiteral("at"), FieldType::DateTime},
            {QStringLiteral("pic"), FieldType::Blob},
            {QStringLiteral("label"), FieldType::Text, 100, false, true}};
}

std::unique_ptr<QueryDataset> TestDataset::query()
{
    auto d = std::make_unique<QueryDataset>(fields());
    d->setConnection([this] { return m_db; });
    // The parameter is set here as from and elsewhere as :from; both spellings reach the same
    // placeholder.
    d->setSql(QStringLiteral("SELECT * FROM t WHERE id >= :from ORDER BY id"));
    d->setParameter(QStringLiteral("from"), 1);
    return d;
}

void TestDataset::fetchesTypedValues()
{
    auto d = query();
    QAbstractItemModelTester tester(d.get(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    d->open();
    QCOMPARE(d->recordCount(), 4);
    QCOMPARE(d->value(0, QStringLiteral("id")), QVariant(1));
    QCOMPARE(d->value(0, QStringLiteral("name")), QVariant(QStringLiteral("Šćekić")));
    QCOMPARE(d->value(0, QStringLiteral("price")), QVariant(2.5));
    // The stored integers 1 and 0 come back as true and false because the field is Boolean.
    QCOMPARE(d->value(0, QStringLiteral("ok")), QVariant(true));
    QCOMPARE(d->value(1, QStringLiteral("ok")), QVariant(false));
    // Wall-clock date-times, fractions of a second kept, the ISO form accepted too.
    QCOMPARE(d->value(0, QStringLiteral("at")).toDateTime(),
             QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC));
    QCOMPARE(d->value(1, QStringLiteral("at")).toDateTime().time(), QTime(14, 7, 9, 250));
    // Row 4 stores the date with a T between date and time.
    QCOMPARE(d->value(3, QStringLiteral("at")).toDateTime().date(), QDate(1999, 12, 31));
    QCOMPARE(d->value(0, QStringLiteral("pic")).toByteArray(), QByteArray("\x00\xff\x10", 3));
    QCOMPARE(d->value(3, QStringLiteral("pic")).toByteArray(), QByteArray(5000, 'x'));
    // Nulls stay null, whatever the type.
    for (const char *f : {"name", "ok", "at", "pic"})
        QVERIFY2(d->value(2, QString::fromLatin1(f)).isNull(), f);
    // Null is kept apart from the value: price is null in row index 1, while -1.0 in row index 2
    // is not null.
    QVERIFY(d->value(1, QStringLiteral("price")).isNull());
    QVERIFY(!d->value(2, QStringLiteral("price")).isNull());
    // Equal values are one shared copy.
    QCOMPARE(d->value(0, QStringLiteral("pic")).toByteArray().constData(),
             d->value(1, QStringLiteral("pic")).toByteArray().constData());
    QCOMPARE(d->value(0, QStringLiteral("name")).toString().constData(),
             d->value(3, QStringLiteral("name")).toString().constData());
    // The table model: one column per field, field names in the header.
    QCOMPARE(d->columnCount(), 7);
    QCOMPARE(d->headerData(1, Qt::Horizontal, Dataset::FieldNameRole),
             QVariant(QStringLiteral("name")));
    QCOMPARE(d->data(d->index(0, 1), Qt::EditRole), QVariant(QStringLiteral("Šćekić")));
}

void TestDataset::requeryAndCalculatedFields()
{
    auto d = query();
    QAbstractItemModelTester tester(d.get(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Runs for each fetched row. A null name gives a null label, so row index 2 gets no label.
    d->setCalcFields([](QueryDataset &ds, int row) {
        const QVariant name = ds.value(row, QStringLiteral("name"));
        ds.setCalculated(row, ds.fieldIndex(QStringLiteral("label")),
                         name.isNull() ? QVariant()
                                       : QVariant(name.toString() + QStringLiteral("!")));
    });
    // Connected before open so that open's own move to row 0 is counted.
    QSignalSpy scrolled(d.get(), &Dataset::afterScroll);
    d->open();
    QCOMPARE(d->currentRow(), 0);
    QCOMPARE(scrolled.count(), 1);
    QCOMPARE(d->value(0, QStringLiteral("label")), QVariant(QStringLiteral("Šćekić!")));
    QVERIFY(d->value(2, QStringLiteral("label")).isNull());
    d->setCurrentRow(3);
    QCOMPARE(d->currentValue(QStringLiteral("id")), QVariant(4));

    // Requerying from id 3 keeps ids 3 and 4, resets the current row from 3 to 0 and runs the
    // calculation again, so id 4 gets Šćekić! again.
    d->setParameter(QStringLiteral(":from"), 3);
    d->requery();
    QCOMPARE(d->recordCount(), 2);
    QCOMPARE(d->currentRow(), 0); // the first row is current again
    QCOMPARE(d->value(0, QStringLiteral("id")), QVariant(3));
    QCOMPARE(d->value(1, QStringLiteral("label")), QVariant(QStringLiteral("Šćekić!")));

    // No id reaches 99, so the dataset is open but empty, with no current row, shown as -1.
    d->setParameter(QStringLiteral(":from"), 99);
    d->requery();
    QCOMPARE(d->recordCount(), 0);
    QCOMPARE(d->currentRow(), -1);

    // A closed and reopened connection: the statement is prepared again.
    d->releasePrepared();
    m_db.close();
    QVERIFY(m_db.open());
    d->setParameter(QStringLiteral(":from"), 1);
    d->requery();
    QCOMPARE(d->recordCount(), 4);
}

void TestDataset::failuresAndClosedDataset()
{
    auto d = query();
    // A dataset that was never opened refuses even a row count.
    QVERIFY_THROWS_EXCEPTION(Error, d->recordCount());
    try {
        d->recordCount();
    } catch (const Error &e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Operacija nije moguća nad zatvorenim skupom podataka"));
    }
    d->open();
    // A failing re-execution leaves the dataset closed and says what the database said.
    d->setSql(QStringLiteral("SELECT * FROM missing_table"));
    try {
        d->requery();
        QFAIL("no error");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(QStringLiteral("missing_table")), qPrintable(e.message()));
    }
    QVERIFY(!d->isOpen());
    // A column the fields need but the query lacks.
    d->setSql(QStringLiteral("SELECT id FROM t"));
    QVERIFY_THROWS_EXCEPTION(Error, d->open());
    // No connection.
    QueryDataset none(fields());
    none.setSql(QStringLiteral("SELECT 1"));
    QVERIFY_THROWS_EXCEPTION(Error, none.open());
}

void TestDataset::memDatasetAppendsAndTrims()
{
    // MediaID keeps at most 4 characters, EventID is an integer and NonID a Boolean.
    MemDataset list({{QStringLiteral("MediaID"), FieldType::Text, 4},
                     {QStringLiteral("EventID"), FieldType::Integer},
                     {QStringLiteral("NonID"), FieldType::Boolean}});
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Appending before open is refused.
    QVERIFY_THROWS_EXCEPTION(Error, list.appendRecord({}));
    list.open();
    // Each appended row becomes current, so after the loop D, at row 3, is current. AAAAA is
    // stored as AAAA, and the text 15 is stored as the integer 15.
    for (const char *id : {"AAAAA", "B", "C", "D"}) {
        const int row = list.appendRecord({{QStringLiteral("MediaID"), QString::fromLatin1(id)},
                                           {QStringLiteral("EventID"), QStringLiteral("15")}});
        list.setCurrentRow(row);
    }
    QCOMPARE(list.value(0, QStringLiteral("MediaID")),
             QVariant(QStringLiteral("AAAA"))); // cut to the width
    QCOMPARE(list.value(0, QStringLiteral("EventID")), QVariant(15));
    QVERIFY(list.value(0, QStringLiteral("NonID")).isNull());
    // Dropping the first row leaves B, C and D, and the current row follows D from index 3 to 2.
    list.removeFirst(1);
    QCOMPARE(list.recordCount(), 3);
    QCOMPARE(list.currentValue(QStringLiteral("MediaID")), QVariant(QStringLiteral("D")));
    // Row 0 is now B; the untouched null NonID takes true.
    list.setValue(0, QStringLiteral("NonID"), true);
    QCOMPARE(list.value(0, QStringLiteral("NonID")), QVariant(true));
    QVERIFY_THROWS_EXCEPTION(Error, list.appendRecord({{QStringLiteral("Nope"), 1}}));
    QCOMPARE(list.rowCount(), 3); // a refused record leaves the list as it was
}

void TestDataset::textsCutToFieldSize_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("expected");
    // A trailing blank pad is dropped once the text is cut to the field size.
    QTest::newRow("blank-padded char(4) in a field of 2") << "AE  " << 2 << "AE";
    // The size counts characters, not bytes: the six characters of Šćekić are kept.
    QTest::newRow("longer than the field") << "Šćekić Đorđe" << 6 << "Šćekić";
    QTest::newRow("fits") << "AE" << 2 << "AE";
    // A size of 0 means no cut, so even the trailing blanks stay.
    QTest::newRow("no size: kept whole") << "AE  " << 0 << "AE  ";
    // Cutting to 2 would leave only half of the middle character's UTF-16 pair, so the whole
    // character is dropped and only a remains.
    QTest::newRow("a character outside the basic plane is not split")
        << QString::fromUtf8("a\xF0\x9F\x98\x80"
                             "b")
        << 2 << "a";
    QTest::newRow("empty") << "" << 2 << "";
}

void TestDataset::textsCutToFieldSize()
{
    QFETCH(QString, stored);
    QFETCH(int, size);
    QFETCH(QString, expected);
    QueryDataset d({{QStringLiteral("code"), FieldType::Text, size}});
    d.setConnection([this] { return m_db; });
    // The text is bound as a parameter and selected straight back, so it reaches the dataset as
    // stored, with no table involved.
    d.setSql(QStringLiteral("SELECT :code AS code"));
    d.setParameter(QStringLiteral("code"), stored);
    d.open();
    QCOMPARE(d.value(0, 0).toString(), expected);
}

void TestDataset::zeroLengthBlob()
{
    // SQLite gives a zero-length blob as a null pointer: an empty value, not a null one.
    QueryDataset d(
        {{QStringLiteral("pic"), FieldType::Blob}, {QStringLiteral("t"), FieldType::Text}});
    d.setConnection([this] { return m_db; });
    // Two equal rows check that the second one is read the same way as the first.
    d.setSql(QStringLiteral("SELECT zeroblob(0) AS pic, '' AS t UNION ALL SELECT zeroblob(0), ''"));
    d.open();
    QCOMPARE(d.recordCount(), 2);
    for (int row = 0; row < 2; ++row) {
        // The zero-length blob must read as an empty, non-null value, and the empty text as
        // non-null too.
        QVERIFY(!d.value(row, 0).isNull());
        QCOMPARE(d.value(row, 0).toByteArray(), QByteArray());
        QVERIFY(!d.value(row, 1).isNull());
    }
}

QTEST_GUILESS_MAIN(TestDataset)
#include "tst_Dataset.moc"
