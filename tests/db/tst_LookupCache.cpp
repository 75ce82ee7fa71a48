// The lookup cache against the lookup statement itself: the same fields for every case of a
// table, on a fixture database with the cases that differ in how a row is picked.
#include "db/ADOConnectionMSSQL.h"
#include "db/LookupCache.h"
#include "db/LookupCacheKeeper.h"
#include "resources/ResourcesInit.h"
#include "tests/fixtures/ReportFixture.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarnwick;

// LookupQuery is registered as a metatype so that QTest::addColumn<LookupQuery> and QFETCH can
// carry a whole query as one data column.
Q_DECLARE_METATYPE(LookupQuery)

namespace {

// One width per result column, in column order: sqlLookup keeps only the first widths[c]
// characters of column c. For example, a 60-character text in column 0 keeps its first 50.
constexpr std::array<int, LookupRow::Count> widths = {50, 50, 50, 10, 50, 30, 50, 100, 100};

// The statement as the monitor runs it: the first row, each column a text of its width.
LookupRow sqlLookup(QSqlDatabase &db, const LookupQuery &p)
{
    // Forward-only is enough because only the first row of the result is ever read.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The "lookup" statement is fetched in its SQLite form. A failed prepare or exec aborts the
    // whole run through qFatal instead of failing only the current case.
    if (!q.prepare(sqlText(QStringLiteral("sqlite"), QStringLiteral("lookup"))))
        qFatal("%s", qPrintable(q.lastError().text()));
    // Each of the six parameters is bound by name from the matching field of the query.
    q.bindValue(QStringLiteral(":pMediaID"), p.mediaId);
    q.bindValue(QStringLiteral(":pDateTime"), p.dateTime);
    q.bindValue(QStringLiteral(":pIDHACT"), p.idHact);
    q.bindValue(QStringLiteral(":pTermID"), p.termId);
    q.bindValue(QStringLiteral(":pIDHACTHex"), p.idHactHex);
    q.bindValue(QStringLiteral(":pRegType"), p.regType);
    if (!q.exec())
        qFatal("%s", qPrintable(q.lastError().text()));
    // found is true only when the statement returned at least one row. With no row, values stay as
    // LookupRow's default leaves them, and any rows after the first are ignored.
    LookupRow row;
    row.found = q.next();
    if (row.found) {
        // Each column is read as text and cut to its width, so the cache is compared with what the
        // statement's fixed-width text columns would hold.
        for (int c = 0; c < LookupRow::Count; ++c)
            row.values[size_t(c)] = q.value(c).toString().left(widths[size_t(c)]);
    }
    return row;
}

// Used only to build the failure message: the prefix tells a found row from none, and the values
// are joined with '|' in column order.
QString describe(const LookupRow &r)
{
    return (r.found ? QStringLiteral("row: ") : QStringLiteral("no row: ")) +
           QStringList(r.values.begin(), r.values.end()).join(u'|');
}

// Runs one statement with no result. Any error aborts the run and prints both the statement and
// the driver's error text.
void exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

} // namespace

// Each case runs the lookup statement and LookupCache::lookup on the same query and requires
// identical rows. The cases share one connection and one cache, both set up once in initTestCase.
class TestLookupCache : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void sameAsTheStatement_data();
    void sameAsTheStatement();
    void julianMs_data();
    void julianMs();
    void reloadedWhenTheTablesChange();

private:
    // The temporary directory holds the fixture database file and is removed together with the
    // test object.
    QTemporaryDir m_dir;
    QString m_file;
    // The connection stays open for the whole run. The reference statement, the julianday checks
    // and the writes in reloadedWhenTheTablesChange all go through it.
    std::unique_ptr<TADOConnectionMSSQL> m_conn;
    // The cache is loaded once from the fixture and then only read, which is why it is held as
    // const.
    std::shared_ptr<const LookupCache> m_cache;
};

void TestLookupCache::initTestCase()
{
    m_file = m_dir.filePath(QStringLiteral("site.db"));
    // The fixture database is written first; the rows added below are the cases it lacks.
    fixtures::ReportFixture::createSqlite(m_file);
    {
        // The inner block makes sure the QSqlDatabase copy named "x" is destroyed before
        // removeDatabase on that name is called. Otherwise Qt would report the connection as still
        // in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("x"));
        db.setDatabaseName(m_file);
        QVERIFY(db.open());
        // A second card with the key of 12345678, met later: the first one counts.
        exec(db, QStringLiteral("INSERT INTO MediaID (IDNo, IDZaposlenog, VaziOd, Aktivna) "
                                "VALUES ('12345678', 'E003', '2020-01-01', 1)"));
        // The key is stored with surrounding blanks and in lower case. The "card number in lower
        // case, padded" case finds it with the probe AB12CD34.
        exec(db, QStringLiteral("INSERT INTO MediaID (IDNo, IDZaposlenog, VaziOd, Aktivna) "
                                "VALUES ('  ab12cd34 ', 'E002', '2020-01-01', 1)"));
        // A key with non-ASCII letters. The two "beyond ASCII" cases show that it matches exactly
        // but is not case-folded.
        exec(db, QStringLiteral("INSERT INTO MediaID (IDNo, IDZaposlenog, VaziOd, Aktivna) "
                                "VALUES ('Šđ123456', 'E003', '2020-01-01', 1)"));
        // A second activity of assignment 2, after its first.
        exec(db, QStringLiteral("INSERT INTO tblDoorsDetTime (FKUID, IDLogickeAktivnosti) "
                                "VALUES (2, 'ODL')"));
        // An assignment whose door is not in tblDoors, and one written in lower case.
        exec(db, QStringLiteral("INSERT INTO tblDoorsDet (UID, IDTerminala, IDHACT, VaziOd, "
                                "IDVrata) VALUES (6, 2, 1, '2024-03-25 00:00:00', 'V9')"));
        // The VaziOd value has a fractional second (00:00:00.5). A probe at exactly 00:00:00 that
        // day comes before it and finds no door.
        exec(db, QStringLiteral("INSERT INTO tblDoorsDet (UID, IDTerminala, IDHACT, VaziOd, "
                                "IDVrata) VALUES (7, 12, 1, '2024-02-01 00:00:00.5', 'v3')"));
        exec(db, QStringLiteral("INSERT INTO tblDoorsDetTime (FKUID, IDLogickeAktivnosti) "
                                "VALUES (7, 'odl')"));
        // The event id is stored in lower case and is found by the probe 000000C1.
        exec(db, QStringLiteral("INSERT INTO tblNonIDEvents (TermID, EventID, EventName) "
                                "VALUES (1, 'c1', 'Mala slova')"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("x"));
    // The cache is loaded through the program's own connection class, opened with the SQLite
    // provider on the same file. The dialect name "sqlite" is the one sqlLookup passes to sqlText.
    m_conn = std::make_unique<TADOConnectionMSSQL>();
    m_conn->setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + m_file);
    m_conn->open();
    QSqlDatabase db = m_conn->database();
    m_cache = std::make_shared<const LookupCache>(LookupCache::load(db, QStringLiteral("sqlite")));
    // These counts check that the rows added above were read into the cache.
    QCOMPARE(m_cache->cards(), 5); // in force with a holder, one per key
    QCOMPARE(m_cache->holders(), 3);
}

void TestLookupCache::cleanupTestCase()
{
    // The connection is released at the end of the run, while the temporary directory holding its
    // file still exists.
    m_conn.reset();
}

void TestLookupCache::sameAsTheStatement_data()
{
    // Each row holds a query plus the last name, door name and event name that the statement
    // itself must give.
    QTest::addColumn<LookupQuery>("p");
    QTest::addColumn<QString>("lastName"); // what the statement gives, so no case is vacuous
    QTest::addColumn<QString>("door");
    QTest::addColumn<QString>("eventName");
    // card builds the common query. The third field takes the activity code and the fourth the
    // terminal, which default to 1 and 1. The hex text stays "01" and the registration type stays
    // 0 whatever is passed.
    auto card = [](const char *media, const char *when, int term = 1, int code = 1) {
        return LookupQuery{QString::fromUtf8(media),
                           QString::fromLatin1(when),
                           code,
                           term,
                           QStringLiteral("01"),
                           0};
    };
    const QString ana = QStringLiteral("Petrović"), zeljko = QStringLiteral("Đorđević"),
                  cedomir = QStringLiteral("Šćekić");
    const QString glavna = QStringLiteral("Glavna vrata"),
                  magacin = QStringLiteral("Vrata magacina");
    QTest::newRow("card at the door in force")
        << card("12345678", "2024-03-12 08:00:00") << ana << glavna << "";
    QTest::newRow("before the newer assignment")
        << card("12345678", "2024-03-05 08:00:00") << ana << magacin << "";
    QTest::newRow("at the assignment's first instant")
        << card("12345678", "2024-03-10 12:00:00") << ana << glavna << "";
    // When no assignment has started yet, the holder is still found but the door name stays empty.
    QTest::newRow("older than every assignment")
        << card("12345678", "2023-12-31 23:59:59") << ana << ""
        << "";
    // A terminal with no assignment gives neither the holder's name nor a door.
    QTest::newRow("unknown terminal") << card("12345678", "2024-03-12 08:00:00", 99) << ""
                                      << ""
                                      << "";
    // An unknown key still gives the door of the terminal, but no name.
    QTest::newRow("unknown card") << card("99999999", "2024-03-12 08:00:00") << "" << glavna << "";
    QTest::newRow("twelve characters: the eight before the last two")
        << card("87654321", "2024-03-12 08:00:00") << zeljko << glavna << "";
    QTest::newRow("expired card") << card("11112222", "2024-03-12 08:00:00") << "" << glavna << "";
    QTest::newRow("withdrawn card")
        << card("55556666", "2024-03-12 08:00:00") << "" << glavna << "";
    QTest::newRow("holder gone") << card("ABCD1234", "2024-03-12 08:00:00") << "" << glavna << "";
    QTest::newRow("lower case probe")
        << card("c0ffee01", "2024-03-12 08:00:00") << cedomir << glavna << "";
    QTest::newRow("card number in lower case, padded")
        << card("AB12CD34", "2024-03-12 08:00:00") << zeljko << glavna << "";
    // Blanks around the probe are not part of the key: " 12345678  " finds the same holder as
    // "12345678".
    QTest::newRow("blanks around the probe")
        << card(" 12345678  ", "2024-03-12 08:00:00") << ana << glavna << "";
    // A nine-character probe matches no key, even though its first eight characters are a known
    // key.
    QTest::newRow("probe of nine")
        << card("123456789", "2024-03-12 08:00:00") << "" << glavna << "";
    QTest::newRow("empty probe") << card("", "2024-03-12 08:00:00") << "" << glavna << "";
    QTest::newRow("beyond ASCII") << card("Šđ123456", "2024-03-12 08:00:00") << cedomir << glavna
                                  << "";
    // Case is folded only within ASCII, so "šđ123456" does not find the "Šđ123456" key added in
    // initTestCase.
    QTest::newRow("beyond ASCII, other case: not folded")
        << card("šđ123456", "2024-03-12 08:00:00") << "" << glavna << "";
    // This uses the terminal-2 assignment added in initTestCase, whose door V9 has no tblDoors
    // row. The name is found but the door name is empty.
    QTest::newRow("door not in tblDoors") << card("12345678", "2024-03-26 00:00:00", 2) << ana << ""
                                          << "";
    // Terminal 12's assignment stores the door as "v3" and its activity as "odl". Both still
    // match, which gives "Kapija".
    QTest::newRow("door and activity in lower case")
        << card("12345678", "2024-02-02 00:00:00", 12) << ana << "Kapija"
        << "";
    // 00:00:00 lies half a second before the fractional VaziOd of terminal 12's assignment, so no
    // door is picked.
    QTest::newRow("before a fractional VaziOd")
        << card("12345678", "2024-02-01 00:00:00", 12) << ana << ""
        << "";
    QTest::newRow("fractional VaziOd reached")
        << card("12345678", "2024-03-15 08:00:00", 1, 2) << ana << glavna << "";
    // A date text that cannot be read as a date-time still gives the holder, but picks no door.
    QTest::newRow("date not read") << card("12345678", "garbage") << ana << ""
                                   << "";
    // The probe text "2024-04-31" is accepted the way SQLite accepts it, so an assignment in force
    // is found for it.
    QTest::newRow("day 31 of April, as SQLite reads it")
        << card("12345678", "2024-04-31 00:00:00") << ana << glavna << "";
    // Registration type 0 with code 15 ("0F") looks up an event by the tail of the media text. The
    // event name is returned with no person and no door.
    QTest::newRow("REG1 event A6") << LookupQuery{QStringLiteral("000000A6"),
                                                  QStringLiteral("2024-03-12 08:00:00"),
                                                  15,
                                                  1,
                                                  QStringLiteral("0F"),
                                                  0}
                                   << ""
                                   << ""
                                   << "Taster portirnice";
    // The event id in the probe is matched regardless of case.
    QTest::newRow("REG1 event a6 in lower case")
        << LookupQuery{QStringLiteral("000000a6"),
                       QStringLiteral("2024-03-12 08:00:00"),
                       15,
                       1,
                       QStringLiteral("0F"),
                       0}
        << ""
        << ""
        << "Taster portirnice";
    QTest::newRow("REG1 event stored in lower case")
        << LookupQuery{QStringLiteral("000000C1"),
                       QStringLiteral("2024-03-12 08:00:00"),
                       15,
                       1,
                       QStringLiteral("0F"),
                       0}
        << ""
        << ""
        << "Mala slova";
    // With code 138 ("8A") no event name comes back for the same media text, as the row name
    // states.
    QTest::newRow("REG1 code 138 is a card read")
        << LookupQuery{QStringLiteral("000000A6"),
                       QStringLiteral("2024-03-12 08:00:00"),
                       138,
                       1,
                       QStringLiteral("8A"),
                       0}
        << ""
        << ""
        << "";
    // Registration type 1 at terminal 12 with hex "AE" gives both the door and the event of that
    // terminal.
    QTest::newRow("REG2 AE") << LookupQuery{QStringLiteral("00000000"),
                                            QStringLiteral("2024-03-12 08:00:00"),
                                            174,
                                            12,
                                            QStringLiteral("AE"),
                                            1}
                             << ""
                             << "Kapija"
                             << "Alarm na kapiji";
    // Hex text in lower case gives the same door and event as "AE".
    QTest::newRow("REG2 ae") << LookupQuery{QStringLiteral("00000000"),
                                            QStringLiteral("2024-03-12 08:00:00"),
                                            174,
                                            12,
                                            QStringLiteral("ae"),
                                            1}
                             << ""
                             << "Kapija"
                             << "Alarm na kapiji";
    // Hex "7F" gives the holder of the media text, and neither a door nor an event.
    QTest::newRow("REG2 7F is below 80") << LookupQuery{QStringLiteral("12345678"),
                                                        QStringLiteral("2024-03-12 08:00:00"),
                                                        127,
                                                        12,
                                                        QStringLiteral("7F"),
                                                        1}
                                         << ana << ""
                                         << "";
    // The one-digit hex "9" gives nothing at all, unlike "7F" above.
    QTest::newRow("REG2 9 is not below 80") << LookupQuery{QStringLiteral("00000000"),
                                                           QStringLiteral("2024-03-12 08:00:00"),
                                                           9,
                                                           12,
                                                           QStringLiteral("9"),
                                                           1}
                                            << ""
                                            << ""
                                            << "";
    // A registration type of -1, with -1 as code and terminal, gives no name, door or event.
    QTest::newRow("other format") << LookupQuery{QStringLiteral("12345678"),
                                                 QStringLiteral("2024-03-12 08:00:00"),
                                                 -1,
                                                 -1,
                                                 QStringLiteral("AE"),
                                                 -1}
                                  << ""
                                  << ""
                                  << "";
}

void TestLookupCache::sameAsTheStatement()
{
    QFETCH(LookupQuery, p);
    QFETCH(QString, lastName);
    QFETCH(QString, door);
    QFETCH(QString, eventName);
    QSqlDatabase db = m_conn->database();
    // The statement's row is the reference; the cache must reproduce it field for field, including
    // found.
    const LookupRow expected = sqlLookup(db, p);
    const LookupRow cached = m_cache->lookup(p);
    QVERIFY2(
        cached == expected,
        qPrintable(
            QStringLiteral("cache %1\nstatement %2").arg(describe(cached), describe(expected))));
    // The statement is also pinned to the row's expected fields. A case where both sides agree on
    // the wrong answer therefore still fails.
    QCOMPARE(expected[LookupRow::Prezime], lastName);
    QCOMPARE(expected[LookupRow::NazivVrata], door);
    QCOMPARE(expected[LookupRow::EventName], eventName);
}

void TestLookupCache::julianMs_data()
{
    // The sameAs column holds another spelling of the same instant, or "" when the text is no
    // date-time.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sameAs"); // "" when it is no date-time
    QTest::newRow("seconds") << "2024-03-05 14:07:09"
                             << "2024-03-05T14:07:09.000";
    QTest::newRow("minutes") << "2024-03-05 14:07"
                             << "2024-03-05 14:07:00";
    QTest::newRow("date") << "2024-03-05"
                          << "2024-03-05 00:00:00";
    // 2024 is a leap year, so February has 29 days. Day 30 runs one day past the end and reads as
    // 2024-03-01.
    QTest::newRow("day 30 of February") << "2024-02-30 00:00:00"
                                        << "2024-03-01 00:00:00";
    QTest::newRow("month 13") << "2024-13-01 00:00:00"
                              << "";
    QTest::newRow("letters") << "garbage"
                             << "";
    // Any text after a valid date-time makes the whole text unreadable.
    QTest::newRow("trailing text") << "2024-03-05 14:07:09 x"
                                   << "";
}

void TestLookupCache::julianMs()
{
    QFETCH(QString, text);
    QFETCH(QString, sameAs);
    // An empty optional stands for text that cannot be read as a date-time.
    const std::optional<qint64> ms = LookupCache::julianMs(text);
    // SQLite's own reading of the text decides.
    QSqlQuery q(m_conn->database());
    // julianday times 86,400,000 (milliseconds in a day), rounded, is SQLite's value in
    // milliseconds. It is NULL when SQLite cannot read the text.
    QVERIFY(q.prepare(QStringLiteral("SELECT CAST(round(julianday(?) * 86400000) AS integer)")));
    q.addBindValue(text);
    QVERIFY(q.exec());
    QVERIFY(q.next());
    if (sameAs.isEmpty()) {
        QVERIFY(!ms);
        QVERIFY(q.value(0).isNull());
        return;
    }
    QVERIFY(ms);
    // value_or(-1) turns an unreadable sameAs into a plain mismatch instead of dereferencing an
    // empty optional.
    QCOMPARE(*ms, LookupCache::julianMs(sameAs).value_or(-1));
    QCOMPARE(*ms, q.value(0).toLongLong());
}

void TestLookupCache::reloadedWhenTheTablesChange()
{
    // The keeper watches its own connection object on the same file, separate from m_conn.
    TADOConnectionMSSQL conn;
    conn.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + m_file);
    LookupCacheKeeper keeper(&conn);
    // The keeper holds no cache until its connection opens.
    QVERIFY(!keeper.cache());
    QSignalSpy loaded(&keeper, &LookupCacheKeeper::loaded);
    // Opening the connection makes the keeper load once, which the spy counts as one emission of
    // loaded.
    conn.open(); // loaded as the connection opens
    QCOMPARE(loaded.size(), 1);
    const LookupQuery p{QStringLiteral("77778888"),
                        QStringLiteral("2024-03-12 08:00:00"),
                        1,
                        1,
                        QStringLiteral("01"),
                        0};
    // The card is not on file yet, so no holder is found.
    QVERIFY(keeper.cache()->lookup(p)[LookupRow::IDZaposlenog].isEmpty());
    // refreshIfChanged returns false when the tables are as they were at the last load.
    QVERIFY(!keeper.refreshIfChanged()); // nothing changed

    // Another program files a card.
    QSqlDatabase other = m_conn->database();
    exec(other, QStringLiteral("INSERT INTO MediaID (IDNo, IDZaposlenog, VaziOd, Aktivna) "
                               "VALUES ('77778888', 'E002', '2020-01-01', 1)"));
    // After the insert, refreshIfChanged reports true and cache() returns the reloaded cache,
    // which now knows the card.
    QVERIFY(keeper.refreshIfChanged());
    QCOMPARE(keeper.cache()->lookup(p)[LookupRow::IDZaposlenog], QStringLiteral("E002"));
    // The change is reported once. A second call with nothing new returns false.
    QVERIFY(!keeper.refreshIfChanged());
    // The card is removed again so that the shared file ends this case as it began.
    exec(other, QStringLiteral("DELETE FROM MediaID WHERE IDNo = '77778888'"));

    // Closing the connection drops the cache: cache() is null afterwards.
    conn.close(); // a closed database's cards are not kept
    QVERIFY(!keeper.cache());
}

QTEST_GUILESS_MAIN(TestLookupCache)
#include "tst_LookupCache.moc"
