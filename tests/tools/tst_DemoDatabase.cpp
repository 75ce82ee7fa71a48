// The demo-database builder: deterministic content, every kind of registration, snapshot files
// where the report looks for them, and the command's handling of bad arguments.

#include "platform/core/Error.h"
#include "platform/jpeg/Jpeg.h"
#include "resources/ResourcesInit.h"
#include "tools/demodb/DemoDatabase.h"
#include "tools/demodb/SqlScript.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarnwick;

namespace {

// Options for a small build: 15 people and 1500 registrations over two months ending at the fixed
// until day, written to demo.db and a photos folder under dir. Only the seed differs between
// calls, so two builds with the same seed can be compared byte for byte.
demo::DemoOptions smallDemo(const QString &dir, std::uint64_t seed)
{
    demo::DemoOptions o;
    o.outputFile = dir + QStringLiteral("/demo.db");
    o.photoDir = dir + QStringLiteral("/photos");
    o.people = 15;
    o.registrations = 1500;
    o.months = 2;
    o.until = QDate(2024, 3, 31);
    o.seed = seed;
    return o;
}

// Opens a database under a connection name of its own; closed when the object goes.
class Db
{
public:
    // Each instance takes a new connection name from the shared counter (demo-1, demo-2, and so
    // on), so several Db objects can be open at once, as when dump runs while a test holds its own
    // Db. The file is opened read-only, and a failed open throws Error with the driver's message.
    explicit Db(const QString &path) : m_name(QStringLiteral("demo-%1").arg(++s_count))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            throw Error(db.lastError().text());
    }
    // Closes the named connection and then unregisters its name, so the file is released and the
    // name is not left behind.
    ~Db()
    {
        QSqlDatabase::database(m_name).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // Looks the connection up by name on each call; no QSqlDatabase is kept as a member.
    QSqlDatabase db() const { return QSqlDatabase::database(m_name); }

    // Runs sql and returns every row as a list of its column values; a query with no rows gives an
    // empty list. A failed exec throws Error carrying the statement text and the driver's message.
    QList<QVariantList> rows(const QString &sql) const
    {
        QSqlQuery q(db());
        if (!q.exec(sql))
            throw Error(sql + QStringLiteral(": ") + q.lastError().text());
        QList<QVariantList> result;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            result << row;
        }
        return result;
    }
    // The first column of the first row as an integer. If there are no rows, value(0) gives an
    // empty QVariant, so the result is 0.
    qint64 count(const QString &sql) const { return rows(sql).value(0).value(0).toLongLong(); }

private:
    // Shared by all Db objects and only ever incremented, so no two live objects get the same
    // connection name.
    static inline int s_count = 0;
    QString m_name;
};

// Everything in the database, table by table, row by row.
QByteArray dump(const QString &path)
{
    // Tables are taken in name order and rows in rowid order, so the dump depends only on the
    // content and not on the order a query happens to return.
    Db db(path);
    QByteArray out;
    for (const QVariantList &table : db.rows(
             QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))) {
        const QString name = table[0].toString();
        out += name.toUtf8() + '\n';
        for (const QVariantList &row :
             db.rows(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(name))) {
            for (const QVariant &v : row)
                out += (v.isNull() ? QByteArray("NULL") : v.toByteArray().toHex()) + '|';
            out += '\n';
        }
    }
    return out;
}

// Relative path and digest of every file under a folder.
QStringList files(const QString &dir)
{
    QStringList list;
    // Recurses into subfolders; each entry is the path relative to dir, a space, and the SHA-1 of
    // the file's bytes.
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        list << QDir(dir).relativeFilePath(path) + QLatin1Char(' ') +
                    QString::fromLatin1(
                        QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex());
    }
    // Sorted so that two folders compare equal regardless of the order the iterator walks them.
    list.sort();
    return list;
}

QString tool()
{
    // The tool's path is fixed when the test is built, by the TARNWICK_DEMO_DB_TOOL macro.
    return QStringLiteral(TARNWICK_DEMO_DB_TOOL);
}

} // namespace

class TestDemoDatabase : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void sameSeedSameContent();
    void everyKindOfRegistration();
    void cardsOfEveryLengthMatch();
    void installationEdgeCases();
    void snapshotsWhereTheReportLooks();
    void badArguments_data();
    void badArguments();
    void replaceSwapsTheWholeFile();
    void scriptsSplitIntoStatements();

private:
    // Shared by all test functions; m_options and m_summary below describe the reference build
    // made once in initTestCase and reused by the later tests.
    QTemporaryDir m_dir;
    demo::DemoOptions m_options;
    demo::DemoSummary m_summary;
};

// Builds the reference database in folder "a" with seed 7. The checks bound the summary: exact
// counts of people and registrations, more than 200 snapshots, the last registration on the until
// day, and the first no earlier than two months before it.
void TestDemoDatabase::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QDir().mkpath(m_dir.filePath(QStringLiteral("a")));
    m_options = smallDemo(m_dir.filePath(QStringLiteral("a")), 7);
    m_summary = demo::buildDemoDatabase(m_options);
    QCOMPARE(m_summary.registrations, 1500);
    QCOMPARE(m_summary.people, 15);
    QVERIFY(m_summary.snapshots > 200);
    QCOMPARE(m_summary.last.date(), QDate(2024, 3, 31));
    QCOMPARE(m_summary.first.date() >= QDate(2024, 1, 31), true);
}

// The same seed in folder "b" must give identical tables and identical photo files. Seed 8 in
// folder "c" must differ in both.
void TestDemoDatabase::sameSeedSameContent()
{
    QDir().mkpath(m_dir.filePath(QStringLiteral("b")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("c")));
    const demo::DemoOptions again = smallDemo(m_dir.filePath(QStringLiteral("b")), 7);
    const demo::DemoOptions other = smallDemo(m_dir.filePath(QStringLiteral("c")), 8);
    demo::buildDemoDatabase(again);
    demo::buildDemoDatabase(other);

    const QByteArray first = dump(m_options.outputFile);
    // Requiring more than 100000 bytes keeps two empty or near-empty dumps from passing the
    // equality check below.
    QVERIFY(first.size() > 100000);
    QCOMPARE(dump(again.outputFile), first);
    QCOMPARE(files(again.photoDir), files(m_options.photoDir));
    QVERIFY(dump(other.outputFile) != first);
    QVERIFY(files(other.photoDir) != files(m_options.photoDir));
}

void TestDemoDatabase::everyKindOfRegistration()
{
    // Each check counts matching rows and needs at least one; the QVERIFY2 message names the
    // format and code that is missing.
    Db db(m_options.outputFile);
    // Every event code 128..177 of both formats, and so every class of controller event.
    for (int code = 128; code <= 177; ++code) {
        // For example, 128 becomes "80" and 177 becomes "B1". REG1 rows carry the code inside IDNo
        // as "00000080" with IDHACT 15, while REG2 rows carry it as the number in IDHACT and as
        // text in IDHACTHex.
        const QString hex = QString::number(code, 16).toUpper();
        QVERIFY2(
            db.count(QStringLiteral("SELECT count(*) FROM tblReg WHERE RegType = 0 AND IDHACT = 15 "
                                    "AND IDNo = '000000%1'")
                         .arg(hex)) > 0,
            qPrintable(QStringLiteral("REG1 %1").arg(hex)));
        // The REG2 form of the same code: RegType 1, with the number and its upper-case hex text
        // stored side by side.
        QVERIFY2(
            db.count(QStringLiteral("SELECT count(*) FROM tblReg WHERE RegType = 1 AND IDHACT = %1 "
                                    "AND IDHACTHex = '%2'")
                         .arg(code)
                         .arg(hex)) > 0,
            qPrintable(QStringLiteral("REG2 %1").arg(hex)));
    }
    // REG1 events below 128, and a REG2 card read with code 7F.
    QVERIFY(db.count(QStringLiteral(
                "SELECT count(*) FROM tblReg WHERE IDHACT = 15 AND IDNo = '0000007F'")) > 0);
    // A REG1 event code below 128, stored in IDNo the same way as the higher codes.
    QVERIFY(db.count(QStringLiteral(
                "SELECT count(*) FROM tblReg WHERE IDHACT = 15 AND IDNo = '00000015'")) > 0);
    QVERIFY(
        db.count(QStringLiteral("SELECT count(*) FROM tblReg WHERE RegType = 1 AND IDHACT = 127 "
                                "AND IDHACTHex = '7F'")) > 0);

    // Card reads of cards in force, of expired or withdrawn cards, and of unknown cards.
    const QString matched = QStringLiteral(
        "SELECT count(*) FROM tblReg WHERE IDHACT < 15 AND %1 (SELECT 1 FROM MediaID "
        "WHERE substr(substr(trim(MediaID.IDNo), -10), 1, 8) = trim(tblReg.IDNo) COLLATE NOCASE "
        "%2)");
    // The template's %1 is EXISTS or NOT EXISTS and %2 adds a condition on MediaID. The key takes
    // the last 10 characters of the trimmed MediaID.IDNo and then the first 8 of those, for
    // example "AB12345678CD" gives "12345678", and compares the result without case with the
    // trimmed tblReg.IDNo. This first count is reads of cards active and without an end date.
    QVERIFY(db.count(matched.arg(QStringLiteral("EXISTS"),
                                 QStringLiteral("AND Aktivna = 1 AND VaziDo IS NULL"))) > 900);
    // Reads of cards that are inactive, or whose VaziDo lies before the period.
    QVERIFY(db.count(matched.arg(QStringLiteral("EXISTS"),
                                 QStringLiteral("AND (Aktivna = 0 OR VaziDo < '2024-01-01')"))) >
            10);
    // With an empty %2 this counts reads whose card has no MediaID row at all.
    QVERIFY(db.count(matched.arg(QStringLiteral("NOT EXISTS"), QString())) > 20);
    // Controllers of both formats read cards.
    QVERIFY(db.count(QStringLiteral(
                "SELECT count(*) FROM tblReg WHERE RegType = 0 AND IDHACT BETWEEN 1 AND 4")) > 500);
    // Card reads (IDHACT 1 to 4) of the second format, alongside those of the first format checked
    // just above.
    QVERIFY(db.count(QStringLiteral(
                "SELECT count(*) FROM tblReg WHERE RegType = 1 AND IDHACT BETWEEN 1 AND 4")) > 200);
    // Registrations are numbered in time order.
    QCOMPARE(db.count(QStringLiteral(
                 "SELECT count(*) FROM tblReg a JOIN tblReg b ON b.IDReg = a.IDReg + 1 "
                 "WHERE julianday(b.TerminalskoVremeRegistracije) < "
                 "julianday(a.TerminalskoVremeRegistracije)")),
             0);
}

void TestDemoDatabase::cardsOfEveryLengthMatch()
{
    // Through the view, as the program matches: 8, 10 and 12 characters, each read at least once.
    Db db(m_options.outputFile);
    // For each length there must be at least one read that matches a card of that length. An
    // 8-character id is shorter than 10, so substr(..., -10) returns it whole and its first 8
    // characters are all of it; a 10-character id also stays whole; a 12-character id loses its
    // first two characters before the first 8 are taken.
    for (int length : {8, 10, 12})
        QVERIFY2(
            db.count(
                QStringLiteral(
                    "SELECT count(*) FROM tblReg JOIN viewMediaIDActive v "
                    "ON substr(substr(trim(v.IDNo), -10), 1, 8) = trim(tblReg.IDNo) COLLATE NOCASE "
                    "WHERE length(v.IDNo) = %1")
                    .arg(length)) > 0,
            qPrintable(QString::number(length)));
    // Blank-padded identifiers, which the report trims.
    QVERIFY(db.count(QStringLiteral("SELECT count(*) FROM tblReg WHERE IDNo <> trim(IDNo)")) > 10);
}

void TestDemoDatabase::installationEdgeCases()
{
    // Exactly one door belongs to more than one zone; the GROUP BY with HAVING count(*) > 1 counts
    // doors, not zone assignments.
    Db db(m_options.outputFile);
    // A door in two zones, and registrations at it.
    QCOMPARE(db.count(QStringLiteral("SELECT count(*) FROM (SELECT IDVrata FROM tblZoneVrata GROUP "
                                     "BY IDVrata HAVING count(*) > 1)")),
             1);
    // A controller and code whose door changes within the period, with registrations on both sides.
    QVERIFY(db.count(QStringLiteral("SELECT count(DISTINCT d.IDVrata) FROM tblDoorsDet d WHERE "
                                    "d.IDTerminala = 3 AND d.IDHACT = 1")) == 2);
    // Reads on controller 3, code 1 later than the latest VaziOd of that pair, that is after its
    // door changed. Combined with the check below, registrations fall on both sides of the change.
    QVERIFY(db.count(QStringLiteral("SELECT count(*) FROM tblReg r WHERE r.IDTerminala = 3 AND "
                                    "r.IDHACT = 1 AND julianday(r.TerminalskoVremeRegistracije) > "
                                    "(SELECT max(julianday(VaziOd)) FROM tblDoorsDet WHERE "
                                    "IDTerminala = 3 AND IDHACT = 1)")) > 0);
    // Registrations older than every assignment of their controller and code.
    QVERIFY(
        db.count(QStringLiteral(
            "SELECT count(*) FROM tblReg r WHERE julianday(r.TerminalskoVremeRegistracije) < "
            "(SELECT min(julianday(VaziOd)) FROM tblDoorsDet d WHERE d.IDTerminala = r.IDTerminala "
            "AND d.IDHACT = r.IDHACT)")) > 0);
    // Serbian names, photos that decode, people without a photo.
    QVERIFY(db.count(QStringLiteral(
                "SELECT count(*) FROM Zaposleni WHERE Prezime || Ime GLOB '*[čćšžđČĆŠŽĐ]*'")) > 3);
    // At least one person has no photo, so the build also covers that case.
    QVERIFY(db.count(QStringLiteral("SELECT count(*) FROM Zaposleni WHERE Fotografija IS NULL")) >
            0);
    const auto photos =
        db.rows(QStringLiteral("SELECT Fotografija FROM Zaposleni WHERE Fotografija IS NOT NULL"));
    // More than 8 stored photos, each of which must decode to 106 by 106 pixels.
    QVERIFY(photos.size() > 8);
    for (const QVariantList &p : photos)
        QCOMPARE(decodeJpeg(p[0].toByteArray()).size(), QSize(106, 106));
    // Configured names of controller events, activities, services.
    QVERIFY(db.count(QStringLiteral(
                "SELECT count(*) FROM tblNonIDEvents WHERE EventID GLOB '[0-9A-F][0-9A-F]'")) > 5);
    // Every EventID is exactly two hex digits; no row of any other form is allowed.
    QCOMPARE(db.count(QStringLiteral(
                 "SELECT count(*) FROM tblNonIDEvents WHERE NOT EventID GLOB '[0-9A-F][0-9A-F]'")),
             0);
    // The second events table must also be filled.
    QVERIFY(db.count(QStringLiteral("SELECT count(*) FROM tblNonIDEvents2")) > 3);
    // ORDER BY 1 sorts on the only column, so the comparison does not depend on the order rows
    // come back.
    QCOMPARE(db.rows(QStringLiteral("SELECT OpisLogAkt FROM LogickaAktivnost WHERE "
                                    "IdLogickeAktivnosti IN ('DOL', 'ODL') ORDER BY 1")),
             (QList<QVariantList>{{QStringLiteral("Dolazak")}, {QStringLiteral("Odlazak")}}));
    // At least one tblPorvik row uses port 15027.
    QVERIFY(db.count(QStringLiteral("SELECT count(*) FROM tblPorvik WHERE IPPort = 15027")) > 0);
}

void TestDemoDatabase::snapshotsWhereTheReportLooks()
{
    // Every snapshot file is named after a report row (folder, day, time, trimmed card), and
    // every picture decodes.
    Db db(m_options.outputFile);
    // Runs the report's own SQLite query over the whole span the demo covers. In each row, column
    // 1 is a timestamp text and column 0 the card as the report shows it.
    QSqlQuery q(db.db());
    QVERIFY(q.prepare(sqlText(QStringLiteral("sqlite"), QStringLiteral("report"))));
    q.bindValue(QStringLiteral(":pDTStart"), QStringLiteral("2024-01-01 00:00"));
    q.bindValue(QStringLiteral(":pDTStop"), QStringLiteral("2024-03-31 23:59"));
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QSet<QString> expectedPaths;
    while (q.next()) {
        const QDateTime t =
            QDateTime::fromString(q.value(1).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY(t.isValid());
        // The expected path is photoDir/yyyy-MM-dd/yyyyMMdd-HHmmss-card.jpg. For example, a row at
        // 08:05:09 for card 1234ABCD goes into that day's folder as a file whose name ends in
        // -080509-1234ABCD.jpg.
        expectedPaths << m_options.photoDir + QLatin1Char('/') +
                             t.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('/') +
                             t.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('-') +
                             q.value(0).toString() + QStringLiteral(".jpg");
    }
    int found = 0;
    QDirIterator it(m_options.photoDir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Every file on disk must belong to some report row; rows without a file are allowed.
        QVERIFY2(expectedPaths.contains(path), qPrintable(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Snapshots decode to 192 by 144 pixels, which sets them apart from the 106 by 106 photos
        // of people.
        QCOMPARE(decodeJpeg(f.readAll()).size(), QSize(192, 144));
        ++found;
    }
    QVERIFY(found > 200);
    // The files found cannot outnumber the snapshots the build reports.
    QVERIFY(found <= m_summary.snapshots);
}

void TestDemoDatabase::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    // All rows share this path; badArguments checks that no run leaves a file there.
    const QString out = m_dir.filePath(QStringLiteral("bad.db"));
    auto row = [&](const char *label, QStringList args, int code, const QString &message) {
        QTest::newRow(label) << args << code << message;
    };
    // Exit code 2 marks a wrong command line, while exit code 1 is used by the last two rows,
    // which reject an output that already exists or a missing folder.
    row("no output", {}, 2, QStringLiteral("no output file given"));
    row("two outputs", {out, out + QStringLiteral("2")}, 2,
        QStringLiteral("one output file expected, got 2 arguments"));
    row("people not a number", {out, QStringLiteral("--people"), QStringLiteral("abc")}, 2,
        QStringLiteral("--people wants a whole number in 1..100000, not \"abc\""));
    row("no people", {out, QStringLiteral("--people"), QStringLiteral("0")}, 2,
        QStringLiteral("--people wants a whole number in 1..100000, not \"0\""));
    // The --name=value form is parsed as well as the separate value form.
    row("negative registrations", {out, QStringLiteral("--registrations=-5")}, 2,
        QStringLiteral("--registrations wants a whole number in 1..50000000, not \"-5\""));
    row("too many months", {out, QStringLiteral("--months"), QStringLiteral("121")}, 2,
        QStringLiteral("--months wants a whole number in 1..120, not \"121\""));
    row("impossible date", {out, QStringLiteral("--until"), QStringLiteral("2024-13-01")}, 2,
        QStringLiteral("--until wants a date as YYYY-MM-DD, not \"2024-13-01\""));
    row("date in another form", {out, QStringLiteral("--until"), QStringLiteral("31.12.2024")}, 2,
        QStringLiteral("--until wants a date as YYYY-MM-DD, not \"31.12.2024\""));
    row("snapshot share over 100", {out, QStringLiteral("--snapshots"), QStringLiteral("101")}, 2,
        QStringLiteral("--snapshots wants a whole number in 0..100, not \"101\""));
    row("unknown option", {out, QStringLiteral("--frobnicate")}, 2,
        QStringLiteral("Unknown option 'frobnicate'"));
    row("missing value", {out, QStringLiteral("--people")}, 2,
        QStringLiteral("Missing value after '--people'"));
    // Naming the reference build itself, without --replace, must be refused.
    row("existing output", {m_options.outputFile}, 1,
        m_options.outputFile + QStringLiteral(" already exists (give --replace to replace it)"));
    row("missing folder", {m_dir.filePath(QStringLiteral("nowhere/x.db"))}, 1,
        QStringLiteral("The folder %1 does not exist")
            .arg(m_dir.filePath(QStringLiteral("nowhere"))));
}

void TestDemoDatabase::badArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // The reference database is dumped before and after each run, so a refused run must leave it
    // untouched, even in the row that names it as the output.
    const QByteArray before = dump(m_options.outputFile);
    QProcess p;
    p.start(tool(), arguments);
    QVERIFY(p.waitForFinished(60000));
    // A normal exit makes the exit code compared below meaningful.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // Every error message is expected with the tool's name as a prefix.
    QVERIFY2(err.contains(QStringLiteral("tarnwick-demo-db: ") + message), qPrintable(err));
    QCOMPARE(p.exitCode(), exitCode);
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("bad.db"))));
    QCOMPARE(dump(m_options.outputFile), before);
}

void TestDemoDatabase::replaceSwapsTheWholeFile()
{
    const QString dir = m_dir.filePath(QStringLiteral("r"));
    QDir().mkpath(dir);
    const QString out = dir + QStringLiteral("/demo.db");
    // Runs the tool on the same output with 300 registrations and the fixed until day, plus the
    // extra arguments, and returns its exit code.
    auto run = [&](const QStringList &extra) {
        QProcess p;
        p.start(tool(), QStringList{out, QStringLiteral("--registrations"), QStringLiteral("300"),
                                    QStringLiteral("--until"), QStringLiteral("2024-03-31")} +
                            extra);
        p.waitForFinished(60000);
        return p.exitCode();
    };
    // The first build goes to a path where no file exists, so it needs no --replace.
    QCOMPARE(run({QStringLiteral("--seed"), QStringLiteral("1")}), 0);
    {
        // Write-ahead logging, and the alarm journal's tables, as the program opens a database.
        Db db(out);
        QCOMPARE(db.rows(QStringLiteral("PRAGMA journal_mode")).value(0).value(0).toString(),
                 QStringLiteral("wal"));
        // Both journal tables must be present in the new file, so the count is exactly 2.
        QCOMPARE(db.rows(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                        "AND name IN ('tblTarnwickAlarm', 'tblTarnwickAudit')"))
                     .value(0)
                     .value(0)
                     .toInt(),
                 2);
    }
    const QByteArray first = dump(out);
    // Built for write-ahead logging, so that reports and lookups do not wait for each other.
    QCOMPARE(Db(out).rows(QStringLiteral("PRAGMA journal_mode")).value(0).value(0).toString(),
             QStringLiteral("wal"));
    // With --replace and another seed the build must succeed and produce different content.
    QCOMPARE(run({QStringLiteral("--seed"), QStringLiteral("2"), QStringLiteral("--replace")}), 0);
    const QByteArray second = dump(out);
    QVERIFY(second != first);
    // A build that fails half way (here at its first snapshot: every day's folder name is taken
    // by a file) leaves the file as it was, and no temporary file behind.
    const QString photos = dir + QStringLiteral("/photos");
    QDir().mkpath(photos);
    // For every day of the span, a plain file takes the name of that day's folder, so creating any
    // snapshot folder fails partway through the build.
    for (QDate d(2024, 1, 1); d <= QDate(2024, 3, 31); d = d.addDays(1)) {
        QFile blocker(photos + QLatin1Char('/') + d.toString(QStringLiteral("yyyy-MM-dd")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    // The failed build must exit with 1, and the file must keep the second build's content
    // exactly.
    QCOMPARE(run({QStringLiteral("--seed"), QStringLiteral("3"), QStringLiteral("--replace"),
                  QStringLiteral("--photos"), photos}),
             1);
    QCOMPARE(dump(out), second);
    // Readers of a write-ahead-logged database leave its -wal and -shm files; nothing else stays.
    QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(QStringLiteral("demo.db-wal"));
    left.removeAll(QStringLiteral("demo.db-shm"));
    QCOMPARE(left, QStringList{QStringLiteral("demo.db")});
}

void TestDemoDatabase::scriptsSplitIntoStatements()
{
    // T-SQL at the GO lines (CREATE VIEW must open its batch), whatever the case and blanks.
    const QStringList batches = demo::scriptStatements(
        QStringLiteral("mssql"), sqlText(QStringLiteral("mssql"), QStringLiteral("schema")));
    // Four batches, each split at a GO line, with CREATE VIEW opening its own batch as the checks
    // below confirm.
    QCOMPARE(batches.size(), 4);
    QVERIFY(batches[0].contains(QLatin1String("IF OBJECT_ID(N'dbo.viewMediaIDActive', N'V')")));
    QVERIFY(batches[1].contains(QLatin1String("CREATE TABLE dbo.Sektor")));
    QVERIFY(batches[2].startsWith(QLatin1String("-- Cards in force today")));
    QVERIFY(batches[2].contains(QLatin1String("CREATE VIEW dbo.viewMediaIDActive")));
    QVERIFY(batches[3].contains(QLatin1String("CREATE TABLE dbo.tblPorvik")));
    // "  go  " splits even in lower case and with blanks around it, while "GOTO x" does not split
    // and stays inside the second batch; the trailing newline adds no empty batch.
    QCOMPARE(demo::scriptStatements(QStringLiteral("mssql"),
                                    QStringLiteral("SELECT 1\n  go  \nSELECT 2\nGOTO x\n")),
             (QStringList{QStringLiteral("SELECT 1"), QStringLiteral("SELECT 2\nGOTO x")}));

    // SQLite where a statement ends: not at a semicolon inside a text or a trigger body.
    const QString script = QStringLiteral(
        "-- a comment\nCREATE TABLE t (a text DEFAULT 'x;\ny');\n"
        "CREATE TRIGGER tr AFTER INSERT ON t BEGIN\n  UPDATE t SET a = 'z';\nEND;\n-- the end\n");
    // Only two statements: the semicolon inside the quoted default and the one inside the trigger
    // body end nothing, and the trailing comment adds no statement.
    const QStringList statements = demo::scriptStatements(QStringLiteral("sqlite"), script);
    QCOMPARE(statements.size(), 2);
    QVERIFY(statements[0].endsWith(QLatin1String("'x;\ny');")));
    QVERIFY(statements[1].startsWith(QLatin1String("CREATE TRIGGER")));
    QVERIFY(statements[1].endsWith(QLatin1String("END;")));
}

QTEST_MAIN(TestDemoDatabase)
#include "tst_DemoDatabase.moc"
