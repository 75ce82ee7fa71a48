// The report when its files fail: snapshots that are missing, damaged or huge, a holder's photo
// that is no picture, and exports that cannot be written. The main window on the fixture
// database, as the operator has it.
#include "app/uTarnwick.h"
#include "platform/dataset/QueryDataset.h"
#include "platform/dialogs/FileDialogs.h"
#include "platform/dialogs/MessageBoxes.h"
#include "platform/grid/DataGrid.h"
#include "platform/jpeg/Jpeg.h"
#include "platform/store/RegistryStore.h"
#include "reports/ImageBox.h"
#include "reports/ReportView.h"
#include "tests/fixtures/Checked.h"
#include "tests/fixtures/FileSizeLimit.h"
#include "tests/fixtures/OrdinaryUser.h"
#include "tests/fixtures/ReportFixture.h"
#include "tests/fixtures/WindowServices.h"
#include "tests/intake/IntakeTestSupport.h"

#include <QAction>
#include <QBuffer>
#include <QDateEdit>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QtTest>

#include <sys/stat.h>

using namespace tarnwick;
using fixtures::ReportFixture;

namespace {

// The registration whose snapshot each case spoils, and one whose snapshot stays sound.
const char *const faultySnapshot = "photos/2024-03-05/20240305-080000-12345678.jpg";
const char *const soundSnapshot = "photos/2024-03-15/20240315-163000-12345678.jpg";

} // namespace

// Each case runs on a scratch folder that init empties and refills with a fresh fixture database,
// a sound snapshot and a registry store, with message boxes recorded instead of shown.
class TestReportFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void snapshotFaults_data();
    void snapshotFaults();
    void missingFolderAndGarbagePhoto();
    void exportFailures_data();
    void exportFailures();

private:
    // The report of March 2024 in a shown main window; null when it did not come up.
    std::unique_ptr<TfTarnwick> reportWindow();
    // Focuses the registration of Ana's card at that time; false when it is not listed.
    bool focus(TfTarnwick &w, const QString &time);
    // Writes content to a path under the scratch folder. A failed QVERIFY or QCOMPARE marks the
    // test failed but returns only from this helper, so the caller goes on.
    void writeFile(const char *relative, const QByteArray &content);

    // One folder for the whole run. It is emptied and rebuilt in init, so no case sees another's
    // files.
    QTemporaryDir m_dir;
    // The 64 x 48 picture from initTestCase; init writes it as the sound snapshot, and
    // snapshotFaults expects exactly that size back.
    QByteArray m_goodJpeg;
    // The registry the window reads its connection string, image folder and port from; cleanup
    // resets it and init makes a new one.
    std::unique_ptr<RegistryStore> m_store;
    // The window is given this member's address; the expected placeholder texts are in this
    // language.
    QString m_language = QStringLiteral("sr");
    // Every box the code raised during the case, each as "caption|text|icon"; init clears it and
    // its interceptor fills it.
    QStringList m_boxes;
};

void TestReportFaults::initTestCase()
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    m_goodJpeg = encodeJpeg(picture, 85);
}

void TestReportFaults::init()
{
    // removeRecursively deletes the scratch folder itself; mkpath recreates it together with the
    // two day folders.
    QVERIFY(QDir(m_dir.path()).removeRecursively());
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("photos/2024-03-05"))));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("photos/2024-03-15"))));
    // Only the sound snapshot is written here; snapshotFaults writes the faulty one per data row,
    // and missingFolderAndGarbagePhoto never uses this folder.
    writeFile(soundSnapshot, m_goodJpeg);
    const QString fixture = m_dir.filePath(QStringLiteral("fixture.db"));
    // A new fixture for every case, since missingFolderAndGarbagePhoto overwrites a holder's photo
    // in it.
    ReportFixture::createSqlite(fixture);
    m_store = std::make_unique<RegistryStore>(m_dir.filePath(QStringLiteral("Tarnwick.reg")));
    const QString key = QStringLiteral("fTarnwick");
    m_store->setValue(key, QStringLiteral("ConnectionString"),
                      RegValue::string(QStringLiteral("Provider=SQLite;Data Source=") + fixture));
    m_store->setValue(key, QStringLiteral("DirImages"),
                      RegValue::string(m_dir.filePath(QStringLiteral("photos"))));
    m_store->setValue(key, QStringLiteral("LocalIPPort"),
                      RegValue::number(quint32(intaketest::freePort())));
    m_boxes.clear();
    // The boxes are recorded rather than shown, so a case can assert there were none, or exactly
    // one with a given caption and icon.
    MessageBoxes::setInterceptor([this](const QString &caption, const QString &text, int icon) {
        m_boxes << QStringLiteral("%1|%2|%3").arg(caption, text).arg(icon);
    });
}

void TestReportFaults::cleanup()
{
    // Cleared so that no box raised after the case writes into m_boxes.
    MessageBoxes::setInterceptor({});
    m_store.reset();
}

void TestReportFaults::writeFile(const char *relative, const QByteArray &content)
{
    QFile f(m_dir.filePath(QString::fromLatin1(relative)));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(content), content.size());
}

std::unique_ptr<TfTarnwick> TestReportFaults::reportWindow()
{
    auto w =
        std::make_unique<TfTarnwick>(m_store.get(), &m_language, fixtures::recordingServices());
    // The spy must exist before showFirstTime, so a signal emitted during that call is not missed.
    QSignalSpy done(w.get(), &TfTarnwick::firstShowDone);
    w->showFirstTime();
    // QSignalSpy::wait gives up after its default timeout. Returning null lets the caller fail on
    // QVERIFY(w).
    if (!done.wait() || !QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    FIND_CHILD_OR_RETURN(dateFrom, w, QDateEdit, QStringLiteral("dtDateFrom"), nullptr);
    FIND_CHILD_OR_RETURN(timeFrom, w, QTimeEdit, QStringLiteral("dtTimeFrom"), nullptr);
    FIND_CHILD_OR_RETURN(dateTo, w, QDateEdit, QStringLiteral("dtDateTo"), nullptr);
    FIND_CHILD_OR_RETURN(timeTo, w, QTimeEdit, QStringLiteral("dtTimeTo"), nullptr);
    FIND_CHILD_OR_RETURN(btnRep, w, QAction, QStringLiteral("btnRep"), nullptr);
    // The whole of March 2024, from 00:00 on the 1st to 23:59 on the 31st, so both the 5 and 15
    // March registrations are listed.
    dateFrom->setDate(QDate(2024, 3, 1));
    timeFrom->setTime(QTime(0, 0));
    dateTo->setDate(QDate(2024, 3, 31));
    timeTo->setTime(QTime(23, 59));
    btnRep->trigger();
    // The report runs in the background; waiting more than 30 s yields null.
    if (!QTest::qWaitFor([&w] { return !w->report()->isRunning(); }, 30000))
        return nullptr;
    return w;
}

bool TestReportFaults::focus(TfTarnwick &w, const QString &time)
{
    // Searches the report query's own rows, not the grid's display order, and asks the grid to
    // focus the source row it finds.
    QueryDataset *q = w.report()->qryRepTW();
    const QDateTime when = QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (int r = 0; r < q->rowCount(); ++r) {
        // The same card number ends both snapshot file names; the time picks which of its
        // registrations to use.
        if (q->value(r, QStringLiteral("MediaID")).toString() == QLatin1String("12345678") &&
            q->value(r, QStringLiteral("TerminalskoVremeRegistracije")).toDateTime() == when)
            return w.report()->gridRep()->focusSourceRow(r);
    }
    return false;
}

void TestReportFaults::snapshotFaults_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("shown"); // a picture in the panel, or the short text
    QImage png(32, 32, QImage::Format_RGB32);
    png.fill(Qt::red);
    QBuffer pngBytes;
    pngBytes.open(QIODevice::WriteOnly);
    QVERIFY(png.save(&pngBytes, "PNG"));
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::darkMagenta);
    const QByteArray jpeg = encodeJpeg(picture, 85);
    // 0xFF 0xDA is the JPEG start-of-scan marker. Cutting before it (at half its offset) loses the
    // header, while cutting halfway through the data after it keeps a readable header. Only the
    // latter row expects a picture.
    const qsizetype scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    QVERIFY(scan > 0);
    // A real 8000 x 8000 picture: 256 MB at full size, more than the panel may take.
    QImage huge(8000, 8000, QImage::Format_Grayscale8);
    huge.fill(90);
    QBuffer hugeBytes;
    hugeBytes.open(QIODevice::WriteOnly);
    QVERIFY(huge.save(&hugeBytes, "JPG", 75));
    // Drops the 64 MB of grey pixels once they are encoded.
    huge = QImage();

    // Rows that expect false leave nothing decodable; truncated pixel data and the huge picture
    // must still produce an image.
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("a PNG under the JPEG name") << pngBytes.data() << false;
    QTest::newRow("text under the JPEG name") << QByteArray("not a picture\n") << false;
    QTest::newRow("cut inside the header") << jpeg.left(scan / 2) << false;
    QTest::newRow("cut inside the pixel data")
        << jpeg.left(scan + (jpeg.size() - scan) / 2) << true;
    QTest::newRow("8000 x 8000") << hugeBytes.data() << true;
}

void TestReportFaults::snapshotFaults()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, shown);
    writeFile(faultySnapshot, content);
    auto w = reportWindow();
    QVERIFY(w);
    ImageBox *img = w->report()->img();
    // The second round returns to the faulty registration after the sound one, so state left by
    // the first pass must not change the result.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(focus(*w, QStringLiteral("2024-03-05 08:00:00")));
        QCOMPARE(!img->isEmpty(), shown);
        QCOMPARE(img->placeholderText(),
                 shown ? QString() : QStringLiteral("Slika ne može da se prikaže"));
        // Decoded no larger than the panel needs, within the bound whatever the file.
        const QSize size = img->image().size();
        // At 4 bytes per pixel the decoded image stays within jpegPanelMaxBytes and within 1000
        // pixels a side. The 8000 x 8000 file therefore has to come back reduced.
        QVERIFY(qint64(size.width()) * size.height() * 4 <= jpegPanelMaxBytes);
        QVERIFY(size.width() <= 1000 && size.height() <= 1000);
        QVERIFY(w->report()->imgEmp()->isVisible()); // Ana's own photo is unaffected
        // The panel goes on with the next registration.
        QVERIFY(focus(*w, QStringLiteral("2024-03-15 16:30:00")));
        // The sound 64 x 48 snapshot is smaller than the panel, so it comes back at full size.
        QCOMPARE(img->image().size(), QSize(64, 48));
        QVERIFY(img->placeholderText().isEmpty());
    }
    // In every row the fault shows only in the panel, never as a message box.
    QCOMPARE(m_boxes, QStringList());
}

void TestReportFaults::missingFolderAndGarbagePhoto()
{
    // Points the image folder at a path that is never created, so no registration finds a
    // snapshot.
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("DirImages"),
                      RegValue::string(m_dir.filePath(QStringLiteral("no-such-folder"))));
    {
        // A separate named connection on the same file, in a block so that db and q are gone
        // before removeDatabase, as Qt requires.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "garbage");
        db.setDatabaseName(m_dir.filePath(QStringLiteral("fixture.db")));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.prepare(QStringLiteral("UPDATE Zaposleni SET Fotografija = ? "
                                         "WHERE IDZaposlenog = 'E001'")));
        // The bytes open with JPEG start and APP0 markers but go on as text, so the data begins
        // like a JPEG but cannot be decoded.
        q.addBindValue(QByteArray("\xFF\xD8\xFF\xE0 garbage where a photo should be"));
        QVERIFY(q.exec());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("garbage"));
    auto w = reportWindow();
    QVERIFY(w);
    ReportView *report = w->report();
    // Both registrations must behave the same: no snapshot, and a failed photo that is stated
    // rather than hidden.
    for (const char *time : {"2024-03-05 08:00:00", "2024-03-15 16:30:00"}) {
        QVERIFY(focus(*w, QString::fromLatin1(time)));
        // No folder: no snapshot and nothing said, as for any missing file.
        QVERIFY(report->img()->isEmpty());
        QVERIFY(report->img()->placeholderText().isEmpty());
        // The stored photo does not decode: the inset says so instead of showing nothing.
        QVERIFY(report->imgEmp()->isVisible());
        QVERIFY(report->imgEmp()->isEmpty());
        QCOMPARE(report->imgEmp()->placeholderText(),
                 QStringLiteral("Slika ne može da se prikaže"));
    }
    QCOMPARE(m_boxes, QStringList());
}

void TestReportFaults::exportFailures_data()
{
    QTest::addColumn<QString>("answer"); // relative to a scratch folder
    QTest::addColumn<int>("limitKiB");   // a file-size limit as a full disk; 0 for none
    // Every failure is tried for both export formats.
    for (const char *suffix : {".xls", ".xlsx"}) {
        const QString s = QString::fromLatin1(suffix);
        QTest::addRow("missing folder, %s", suffix) << QStringLiteral("nema/izvoz") + s << 0;
        // For root no folder is read-only; a file where the folder should be fails for anyone.
        QTest::addRow("a file in the folder's place, %s", suffix)
            << QStringLiteral("file/izvoz") + s << 0;
        // A 2 KiB file-size limit makes the write fail part-way, as a full disk would.
        QTest::addRow("full disk, %s", suffix) << QStringLiteral("izvoz") + s << 2;
        QTest::addRow("read-only folder, %s", suffix) << QStringLiteral("ro/izvoz") + s << 0;
    }
}

void TestReportFaults::exportFailures()
{
    QFETCH(QString, answer);
    QFETCH(int, limitKiB);
    auto w = reportWindow();
    QVERIFY(w);
    // The export must have rows to write, so the failure comes from the file and not from an empty
    // grid.
    QVERIFY(w->report()->gridRep()->displayedRowCount() > 0);
    QTemporaryDir out;
    {
        // Creates an empty file named "file" and closes it at once; the "file/izvoz" answer then
        // needs a folder where this file stands.
        QFile blocking(out.filePath(QStringLiteral("file")));
        QVERIFY(blocking.open(QIODevice::WriteOnly));
    }
    // A folder anyone may enter and nobody may write to.
    QVERIFY(QDir(out.path()).mkdir(QStringLiteral("ro")));
    // 0755 lets any user reach the scratch folder; 0555 leaves "ro" enterable but not writable.
    QCOMPARE(::chmod(QFile::encodeName(out.path()).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(out.filePath(QStringLiteral("ro"))).constData(), 0555), 0);
    const QString target = out.filePath(answer);
    // Answers the next save dialog with the target and the filter for its suffix. Only ".xlsx"
    // names end with ".xlsx", so ".xls" names get the 97-2003 filter.
    FileDialogs::answerNextSave(target, target.endsWith(QLatin1String(".xlsx"))
                                            ? QStringLiteral("Excel (*.xlsx)")
                                            : QStringLiteral("Excel 97-2003 (*.xls)"));
    {
        // The limit and the user exist only within this block, so the export runs under them and
        // both end before the checks.
        std::optional<fixtures::FileSizeLimit> limit;
        if (limitKiB > 0)
            limit.emplace(rlim_t(limitKiB) * 1024);
        const fixtures::OrdinaryUser user;
        QVERIFY(user.ordinary());
        FIND_CHILD(exportAction, w, QAction, QStringLiteral("IzvozuExcel1"));
        exportAction->trigger();
    }
    // One box with the reason, naming the file; nothing left that looks like an export.
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY2(m_boxes[0].startsWith(QStringLiteral("Tarnwick|")) &&
                 m_boxes[0].endsWith(QStringLiteral("|16")) && m_boxes[0].contains(target),
             qPrintable(m_boxes[0]));
    // Hidden files are listed too. Only the two entries made beforehand may remain, so no partial
    // or temporary export is left behind.
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{QStringLiteral("file"), QStringLiteral("ro")}));
    QCOMPARE(QDir(out.filePath(QStringLiteral("ro")))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

QTEST_MAIN(TestReportFaults)
#include "tst_ReportFaults.moc"
