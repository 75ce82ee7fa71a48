// The .xlsx writer: files written by the library and read back by an independent reader
// (openpyxl, through read_xlsx.py beside this file).
#include "platform/core/Error.h"
#include "platform/xlsx/XlsxTableWriter.h"
#include "tests/fixtures/FileSizeLimit.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarnwick;

namespace {

// Runs read_xlsx.py with /usr/bin/python3 on the given file and parses what it prints as one JSON
// object. If the script does not finish within 120 s, crashes or exits non-zero, its stderr is
// logged and an empty object is returned. The row lists found in that object are then empty, so
// the callers' size comparisons fail instead of reading garbage.
QJsonObject readBack(const QString &file)
{
    // The script is first looked for beside this source file as it was compiled (__FILE__).
    // TARNWICK_SOURCE_DIR, when set, takes precedence and points into the same tests/platform/xlsx
    // folder under that root.
    QString script = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/read_xlsx.py";
    if (qEnvironmentVariableIsSet("TARNWICK_SOURCE_DIR"))
        script = qEnvironmentVariable("TARNWICK_SOURCE_DIR") + "/tests/platform/xlsx/read_xlsx.py";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {script, file});
    // The script's exit code is the failure signal: any non-zero code counts as failed, even if
    // something was printed.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << "openpyxl failed:" << p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Returns the rows of the sheet at 0-based index sheet. Row 0 is the header. Each row is an array
// of cells, and each cell is an array as the tests read it: [0] type letter, [1] value, [2] number
// format, [3] bold.
QJsonArray rowsOf(const QJsonObject &book, int sheet)
{
    return book[QStringLiteral("sheets")]
        .toArray()[sheet]
        .toObject()[QStringLiteral("rows")]
        .toArray();
}

} // namespace

class TestXlsxWriter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cellsByType_data();
    void cellsByType();
    void headerAndSheets();
    void cannotCreate();
    void failedWriteLeavesNoFile_data();
    void failedWriteLeavesNoFile();

private:
    // One directory serves the whole test object. cellsByType rewrites cell.xlsx in it for every
    // data row, and headerAndSheets and cannotCreate use other names in it.
    QTemporaryDir m_dir;
};

void TestXlsxWriter::cellsByType_data()
{
    // Columns: the value written, the cell type letter the reader reports ("n", "d", "s" or "b"),
    // the value as read back, and the number format of the cell.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QJsonValue>("read");
    QTest::addColumn<QString>("format");

    QTest::newRow("integer") << QVariant(42) << "n" << QJsonValue(42) << "General";
    // 2^40 = 1099511627776 does not fit in 32 bits. It is expected back as that number, compared
    // as a double because JSON numbers are doubles.
    QTest::newRow("big integer") << QVariant(qint64(1) << 40) << "n"
                                 << QJsonValue(double(qint64(1) << 40)) << "General";
    QTest::newRow("double") << QVariant(-2.5) << "n" << QJsonValue(-2.5) << "General";
    QTest::newRow("date-time: a real date cell, the .xls format")
        << QVariant(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))) << "d"
        << QJsonValue("2024-03-05T14:07:09") << "dd.mm.yyyy hh:mm:ss";
    // A UTC time keeps its clock reading, 09:57:54, in the cell rather than being shifted to
    // another zone.
    QTest::newRow("date-time in UTC: the clock reading")
        << QVariant(QDateTime(QDate(2010, 2, 19), QTime(9, 57, 54), Qt::UTC)) << "d"
        << QJsonValue("2010-02-19T09:57:54") << "dd.mm.yyyy hh:mm:ss";
    QTest::newRow("date") << QVariant(QDate(2026, 12, 11)) << "d"
                          << QJsonValue("2026-12-11T00:00:00") << "dd.mm.yyyy";
    QTest::newRow("before March 1900: ISO text")
        << QVariant(QDateTime(QDate(1900, 1, 1), QTime(0, 0))) << "s"
        << QJsonValue("1900-01-01T00:00:00") << "General";
    QTest::newRow("Serbian text") << QVariant(QStringLiteral("Petrović Đorđe")) << "s"
                                  << QJsonValue(QStringLiteral("Petrović Đorđe")) << "General";
    QTest::newRow("three-byte UTF-8")
        << QVariant(QStringLiteral("Proveriti – ćšž €")) << "s"
        << QJsonValue(QStringLiteral("Proveriti – ćšž €")) << "General";
    QTest::newRow("beyond the BMP") << QVariant(QStringLiteral("Ključ 🔑")) << "s"
                                    << QJsonValue(QStringLiteral("Ključ 🔑")) << "General";
    QTest::newRow("numeric text stays text")
        << QVariant(QStringLiteral("0012")) << "s" << QJsonValue("0012") << "General";
    QTest::newRow("boolean") << QVariant(true) << "b" << QJsonValue(true) << "General";
    // An invalid QVariant is expected back as type "n" with a JSON null value.
    QTest::newRow("null: no cell") << QVariant() << "n" << QJsonValue() << "General";
    // 40000 characters go in; only the first 32767 are expected back, still as text.
    QTest::newRow("over-long text cut to 32767")
        << QVariant(QString(40000, u'x')) << "s" << QJsonValue(QString(32767, u'x')) << "General";
}

// Writes a header (A, B) and one row {value, 1} to sheet "Izveštaj", then checks only the first
// cell of that row. The inner braces destroy the writer and the workbook before the file is read
// back.
void TestXlsxWriter::cellsByType()
{
    QFETCH(QVariant, value);
    QFETCH(QString, type);
    QFETCH(QJsonValue, read);
    QFETCH(QString, format);
    const QString file = m_dir.filePath(QStringLiteral("cell.xlsx"));
    {
        xlsx::Workbook book(file);
        // A second cell keeps the row in the file when the first is empty.
        xlsx::TableWriter writer(book, QStringLiteral("Izveštaj"),
                                 {QStringLiteral("A"), QStringLiteral("B")});
        writer.addRow({value, 1});
        book.close();
    }
    const QJsonArray rows = rowsOf(readBack(file), 0);
    // The header row plus the single data row.
    QCOMPARE(rows.size(), 2);
    // rows[1] is the data row; [0] is its first cell, column A.
    const QJsonArray cell = rows[1].toArray()[0].toArray();
    QCOMPARE(cell[0].toString(), type);
    QCOMPARE(cell[1], read);
    QCOMPARE(cell[2].toString(), format);
}

// With 5 data rows a sheet, 12 rows fill sheets of 5, 5 and 2, so 3 sheets. rowCount counts data
// rows over all sheets, not per sheet.
void TestXlsxWriter::headerAndSheets()
{
    // Five data rows a sheet (the real writer holds 1,048,575): the header on every sheet.
    const QString file = m_dir.filePath(QStringLiteral("sheets.xlsx"));
    {
        xlsx::Workbook book(file);
        xlsx::TableWriter writer(book, QStringLiteral("Tarnwick"),
                                 {QStringLiteral("Datum i vreme"), QStringLiteral("Broj")}, 5);
        writer.setColumnWidths({128, 60});
        for (int i = 0; i < 12; ++i)
            writer.addRow({QDateTime(QDate(2024, 3, 1).addDays(i), QTime(8, 0)), i});
        QCOMPARE(writer.rowCount(), 12);
        QCOMPARE(writer.sheetCount(), 3);
        // Three values against two header columns are refused with Error. The attempt comes after
        // the 12 rows and leaves both counts as they were.
        QVERIFY_THROWS_EXCEPTION(Error, writer.addRow({1, 2, 3}));
        book.close();
    }
    const QJsonObject book = readBack(file);
    const QJsonArray sheets = book[QStringLiteral("sheets")].toArray();
    QCOMPARE(sheets.size(), 3);
    QStringList names;
    int dataRows = 0;
    // Every sheet must repeat the header with a bold first cell and freeze the pane at A2. Column
    // B of each data row must equal a running count across sheets: 0..4, then 5..9, then 10..11.
    // This shows that no row was lost or repeated at a sheet break.
    for (const QJsonValue &s : sheets) {
        names << s[QStringLiteral("name")].toString();
        QCOMPARE(s[QStringLiteral("frozen")].toString(), QStringLiteral("A2"));
        const QJsonArray rows = s[QStringLiteral("rows")].toArray();
        const QJsonArray header = rows[0].toArray();
        QCOMPARE(header[0].toArray()[1].toString(), QStringLiteral("Datum i vreme"));
        QVERIFY(header[0].toArray()[3].toBool()); // bold
        for (int r = 1; r < rows.size(); ++r) {
            QCOMPARE(rows[r].toArray()[1].toArray()[1].toInt(), dataRows);
            ++dataRows;
        }
    }
    // The first sheet keeps the given name; later sheets add " (2)", " (3)" and so on.
    QCOMPARE(names, (QStringList{QStringLiteral("Tarnwick"), QStringLiteral("Tarnwick (2)"),
                                 QStringLiteral("Tarnwick (3)")}));
    QCOMPARE(dataRows, 12);
}

// The folder in the path does not exist. The test does not care which step throws (opening, adding
// or closing), only that an Error starting with "Cannot " arrives. If none does, QFAIL is reached.
// Afterwards no file may exist at the path.
void TestXlsxWriter::cannotCreate()
{
    const QString file = m_dir.filePath(QStringLiteral("no-such-folder/x.xlsx"));
    try {
        xlsx::Workbook book(file);
        xlsx::TableWriter writer(book, QStringLiteral("S"), {QStringLiteral("A")});
        writer.addRow({1});
        book.close();
        QFAIL("no error");
    } catch (const Error &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Cannot ")), qPrintable(e.message()));
    }
    QVERIFY(!QFile::exists(file));
}

void TestXlsxWriter::failedWriteLeavesNoFile_data()
{
    // limitKiB is the largest file size allowed while the export runs.
    QTest::addColumn<int>("limitKiB");
    QTest::addColumn<bool>("previous"); // an earlier export under the same name
    // The table below makes an archive of under 300 KiB holding a worksheet of over 1 MiB.
    QTest::newRow("everything cut short") << 64 << false;
    QTest::newRow("over an earlier export") << 64 << true;
    QTest::newRow("the archive whole, its worksheet cut short") << 512 << false;
}

// Exports 20000 rows under a file size limit and expects the export to fail. The error must name
// the target, and nothing new may be left in the folder. An earlier file under the same name must
// keep its bytes. Then the same export, without the limit, must succeed.
void TestXlsxWriter::failedWriteLeavesNoFile()
{
    QFETCH(int, limitKiB);
    QFETCH(bool, previous);
    // A fresh directory for each data row, so the listing below sees only this run's files.
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("izvoz.xlsx"));
    if (previous) {
        // The file is closed when old leaves the block, so its bytes are on disk before the export
        // starts.
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the previous export");
    }
    // Returns the Error's message, or an empty string when the whole export, close included,
    // succeeded.
    auto write = [&target]() -> QString {
        try {
            xlsx::Workbook book(target);
            xlsx::TableWriter writer(book, QStringLiteral("Tarnwick"),
                                     {QStringLiteral("Osoba"), QStringLiteral("Broj")});
            for (int i = 0; i < 20000; ++i)
                writer.addRow({QStringLiteral("Šž %1").arg(i), i});
            book.close();
        } catch (const Error &e) {
            return e.message();
        }
        return {};
    };
    QString message;
    {
        // As on a full disk: the workbook, or the temporary files it is made from, cannot all
        // be written.
        fixtures::FileSizeLimit limit(rlim_t(limitKiB) * 1024);
        // The limit ends with this block, before the folder is listed and before the second
        // export.
        message = write();
    }
    QVERIFY2(!message.isEmpty(), "the export reported success");
    // The message must carry the target path, so the operator can tell which file failed.
    QVERIFY2(message.contains(target), qPrintable(message));
    // Nothing half-written is left under the name, nor beside it.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    if (previous) {
        QCOMPARE(left, QStringList{QStringLiteral("izvoz.xlsx")});
        QFile old(target);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("the previous export"));
    } else {
        QCOMPARE(left, QStringList());
    }
    // With room, the same table is written and read back whole.
    QCOMPARE(write(), QString());
    // 20001 rows: the header plus the 20000 data rows.
    QCOMPARE(rowsOf(readBack(target), 0).size(), 20001);
}

QTEST_GUILESS_MAIN(TestXlsxWriter)
#include "tst_XlsxWriter.moc"
