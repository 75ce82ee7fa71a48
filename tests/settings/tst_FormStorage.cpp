/*
 * Tests FormStorage, which restores and saves a form's declared values and window placement
 * through a RegistryStore, along with the value encodings it relies on. Most tests put raw values
 * into the store, build a FormStorage from a key prefix and an optional widget, declare the values
 * with storedvalues::declare, then call restore and check readValue. They then call save and open
 * a second RegistryStore on the same file to check what reached disk. Other tests cover colour and
 * extended-float encodings, picker dates and times, list parsing, restore notices, and reads from
 * another thread.
 */
#include "platform/store/RegistryStore.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"
#include "settings/StoredEncodings.h"
#include "tests/fixtures/Checked.h"

#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <QtTest>
#include <atomic>

using namespace tarnwick;

// Lets RegValue be a QTest data column and be taken out with QFETCH.
Q_DECLARE_METATYPE(tarnwick::RegValue)

class TestFormStorage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void storedLists_data();
    void storedLists();
    void wrongTypeAndRangeNoted();
    // QtTest runs init before every test function, so each one starts with its own store.
    void init();
    void storedValueReading_data();
    void storedValueReading();
    void colourWriting_data();
    void colourWriting();
    void extendedFloats_data();
    void extendedFloats();
    void pickerProperties();
    void firstRunDefaultsAndSave();
    void negativeFormVersionSkipsRestore();
    void placementRoundTrip();
    void readsFromAnotherThread();

private:
    // Replaced by init before each test, so a test sees only the values it writes itself, in a new
    // temporary directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RegistryStore> m_store;
};

void TestFormStorage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<RegistryStore>(m_dir->filePath(QStringLiteral("Tarnwick.reg")));
}

// Each row gives the raw stored value, what readValue returns after restore, and what save writes
// back for that name.
void TestFormStorage::storedValueReading_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<RegValue>("stored");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<RegValue>("savedAs");

    const QString sensor = QStringLiteral("chkAlertSensor");
    // Switches read yes/y/No text and numbers, with any non-zero number counting as true.
    // Unrecognised text keeps the default false. Save always writes a switch as TRUE or FALSE
    // text.
    QTest::newRow("yes reads true, saved TRUE")
        << sensor << RegValue::string(QStringLiteral("yes")) << QVariant(true)
        << RegValue::string(QStringLiteral("TRUE"));
    QTest::newRow("Y any case") << sensor << RegValue::string(QStringLiteral("y")) << QVariant(true)
                                << RegValue::string(QStringLiteral("TRUE"));
    QTest::newRow("No reads false") << sensor << RegValue::string(QStringLiteral("No"))
                                    << QVariant(false) << RegValue::string(QStringLiteral("FALSE"));
    QTest::newRow("switch as number") << sensor << RegValue::number(7) << QVariant(true)
                                      << RegValue::string(QStringLiteral("TRUE"));
    QTest::newRow("switch as text number")
        << sensor << RegValue::string(QStringLiteral("0")) << QVariant(false)
        << RegValue::string(QStringLiteral("FALSE"));
    QTest::newRow("switch nonsense keeps default")
        << sensor << RegValue::string(QStringLiteral("perhaps")) << QVariant(false)
        << RegValue::string(QStringLiteral("FALSE"));
    // A number value stored as text is refused: the default 300 is read and saved as a number.
    QTest::newRow("MaxListItems as text reads 300")
        << QStringLiteral("MaxListItems") << RegValue::string(QStringLiteral("500"))
        << QVariant(300) << RegValue::number(300);
    // The stored name is lower case but is still found on restore, so name matching ignores case
    // here.
    QTest::newRow("MaxListItems as number")
        << QStringLiteral("maxlistitems") << RegValue::number(500) << QVariant(500)
        << RegValue::number(500);
    // A number stored under a text value keeps the empty default, and save writes it back as empty
    // text.
    QTest::newRow("text as number keeps default")
        << QStringLiteral("DirImages") << RegValue::number(5) << QVariant(QString())
        << RegValue::string(QString());
    // Non-ASCII text must survive the save and the reread from file unchanged.
    QTest::newRow("text kept")
        << QStringLiteral("ConnectionString")
        << RegValue::string(QStringLiteral("Provider=SQLite;Data Source=/tmp/č.db"))
        << QVariant(QStringLiteral("Provider=SQLite;Data Source=/tmp/č.db"))
        << RegValue::string(QStringLiteral("Provider=SQLite;Data Source=/tmp/č.db"));
}

void TestFormStorage::storedValueReading()
{
    QFETCH(QString, name);
    QFETCH(RegValue, stored);
    QFETCH(QVariant, expected);
    QFETCH(RegValue, savedAs);

    // Written to the in-memory store before restore. The prefix "fTarnwick\\" resolves to this key
    // without its trailing backslash.
    m_store->setValue(QStringLiteral("fTarnwick"), name, stored);
    QWidget form;
    form.setObjectName(QStringLiteral("fTarnwick"));
    FormStorage storage(m_store.get(), QStringLiteral("fTarnwick\\"), &form);
    storedvalues::declare(storage);
    storage.restore();
    QCOMPARE(storage.readValue(name), expected);
    storage.save();

    // A separate store loading the same file checks the saved bytes rather than the in-memory
    // copy.
    RegistryStore reread(m_store->filePath());
    QCOMPARE(reread.load(), RegistryStore::LoadResult::Loaded);
    QCOMPARE(*reread.value(QStringLiteral("fTarnwick"), name), savedAs);
}

// writeColour gives a name for some values and a number for others, and readColour must turn
// either back into the same value.
void TestFormStorage::colourWriting_data()
{
    QTest::addColumn<uint>("colour");
    QTest::addColumn<RegValue>("written");
    QTest::newRow("pure red by name") << 0x0000FFu << RegValue::string(QStringLiteral("clRed"));
    QTest::newRow("gray by name") << 0x808080u << RegValue::string(QStringLiteral("clGray"));
    QTest::newRow("0x123456 as number") << 0x123456u << RegValue::number(0x123456);
    QTest::newRow("sensor default as number") << 0x80FFFFu << RegValue::number(0x80FFFF);
}

void TestFormStorage::colourWriting()
{
    QFETCH(uint, colour);
    QFETCH(RegValue, written);
    QCOMPARE(encodings::writeColour(colour), written);
    QCOMPARE(encodings::readColour(written), std::optional<quint32>(colour));
    // Colour names are also accepted in lower case, and unknown text gives nullopt rather than a
    // colour.
    QCOMPARE(encodings::readColour(RegValue::string(QStringLiteral("clinfobk"))),
             std::optional<quint32>(0xE1FFFF));
    QCOMPARE(encodings::readColour(RegValue::string(QStringLiteral("notacolour"))), std::nullopt);
}

void TestFormStorage::extendedFloats_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("bytes");
    // Reference encodings of the x87 extended format.
    QTest::newRow("zero") << 0.0 << QByteArray::fromHex("00000000000000000000");
    QTest::newRow("one") << 1.0 << QByteArray::fromHex("0000000000000080ff3f");
    QTest::newRow("minus two") << -2.0 << QByteArray::fromHex("000000000000008000c0");
    QTest::newRow("half") << 0.5 << QByteArray::fromHex("0000000000000080fe3f");
    QTest::newRow("2010-02-01") << 40210.0 << QByteArray::fromHex("000000000000129d0e40");
}

// Encoding must match the reference bytes exactly, and decoding them must give back the same
// double.
void TestFormStorage::extendedFloats()
{
    QFETCH(double, value);
    QFETCH(QByteArray, bytes);
    QCOMPARE(encodings::encodeExtended(value), bytes);
    QCOMPARE(encodings::decodeExtended(bytes), std::optional<double>(value));
}

// Properties are declared through getter and setter lambdas over locals, so restore and save act
// on date and time directly without a widget.
void TestFormStorage::pickerProperties()
{
    QDate date(2000, 1, 1);
    QTime time(12, 0);
    auto declare = [&](FormStorage &s) {
        s.addStoredProperty(
            QStringLiteral("dtDateFrom_Date"), FormStorage::Kind::PickerDate,
            [&] { return QVariant(date); }, [&](const QVariant &v) { date = v.toDate(); });
        s.addStoredProperty(
            QStringLiteral("dtTimeTo_Time"), FormStorage::Kind::PickerTime,
            [&] { return QVariant(time); }, [&](const QVariant &v) { time = v.toTime(); });
    };
    // Days since 30 December 1899 with the time as fraction: 19 February 2010 09:57:54.
    const double days = encodings::dateTimeToDays(QDate(2010, 2, 19), QTime(9, 57, 54));
    // The expected constant is a rounded decimal of the day fraction, so it is compared within a
    // tolerance.
    QVERIFY(qAbs(days - 40228.4152083333) < 1e-9);
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("dtDateFrom_Date"),
                      RegValue::binary(encodings::encodeExtended(days)));
    // A plain number where a picker time expects the binary extended encoding.
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("dtTimeTo_Time"),
                      RegValue::number(3));
    {
        // No widget is given, so only the declared properties take part.
        FormStorage storage(m_store.get(), QStringLiteral("fTarnwick\\"), nullptr);
        declare(storage);
        storage.restore();
        QCOMPARE(date, QDate(2010, 2, 19));
        QCOMPARE(time, QTime(12, 0)); // a number of another type leaves the picker unchanged
        time = QTime(23, 59, 59, 999);
        storage.save();
    }
    RegistryStore reread(m_store->filePath());
    reread.load();
    REQUIRE_VALUE(stored1,
                  reread.value(QStringLiteral("fTarnwick"), QStringLiteral("dtTimeTo_Time")));
    const RegValue t = stored1;
    // The ten bytes match the length of every reference encoding in extendedFloats_data.
    QCOMPARE(t.bytes.size(), 10);
    REQUIRE_VALUE(timeDays, encodings::decodeExtended(t.bytes));
    QCOMPARE(encodings::timeOfDays(timeDays), QTime(23, 59, 59, 999));
    REQUIRE_VALUE(stored2,
                  reread.value(QStringLiteral("fTarnwick"), QStringLiteral("dtDateFrom_Date")));
    const RegValue d = stored2;
    REQUIRE_VALUE(dateDays, encodings::decodeExtended(d.bytes));
    QCOMPARE(dateDays, 40228.0);
}

// The fourth constructor argument is true and the store is empty, so every value comes from its
// default. The after-restore handler still runs and the main form starts maximized.
void TestFormStorage::firstRunDefaultsAndSave()
{
    QWidget form;
    form.setObjectName(QStringLiteral("fTarnwick"));
    FormStorage storage(m_store.get(), QStringLiteral("fTarnwick\\"), &form, true);
    storedvalues::declare(storage);
    bool handlerRan = false;
    storage.setAfterRestore([&] { handlerRan = true; });
    storage.restore();
    QVERIFY(handlerRan);
    QVERIFY(form.windowState() & Qt::WindowMaximized);
    QCOMPARE(storage.readValue(QStringLiteral("MaxListItems")), QVariant(300));
    QCOMPARE(storage.readValue(QStringLiteral("LocalIPPort")), QVariant(1972));
    QCOMPARE(storage.readValue(QStringLiteral("chkAlertAlarm")), QVariant(false));
    QCOMPARE(storage.readValue(QStringLiteral("edtSoundFileAlarm")), QVariant(QString()));
    // An undeclared name reads as a null QVariant.
    QVERIFY(storage.readValue(QStringLiteral("NoSuchValue")).isNull());
    // writeValue accepts an undeclared name, and readValue finds it in any case.
    storage.writeValue(QStringLiteral("newvalue"), 5);
    QCOMPARE(storage.readValue(QStringLiteral("NEWVALUE")), QVariant(5));
    storage.save();

    RegistryStore reread(m_store->filePath());
    QCOMPARE(reread.load(), RegistryStore::LoadResult::Loaded);
    const QStringList names = reread.valueNames(QStringLiteral("fTarnwick"));
    for (const QString &n :
         {QStringLiteral("FormVersion"), QStringLiteral("ShowCmd"), QStringLiteral("Flags"),
          QStringLiteral("PixelsPerInch"), QStringLiteral("MinMaxPos"), QStringLiteral("NormPos")})
        QVERIFY2(names.contains(n), qPrintable(n));
    // Every name the storage knows, declared or written, must appear in the saved file, next to
    // the placement values.
    for (const QString &n : storage.valueNames())
        QVERIFY2(names.contains(n), qPrintable(n));
    REQUIRE_VALUE(stored3, reread.value(QStringLiteral("fTarnwick"), QStringLiteral("ShowCmd")));
    // The maximized main form saves ShowCmd 3, while the normal tool window in placementRoundTrip
    // saves 1.
    QCOMPARE(stored3.dword, 3u);
    REQUIRE_VALUE(stored4,
                  reread.value(QStringLiteral("fTarnwick"), QStringLiteral("chkAlertUnknown")));
    QCOMPARE(stored4.text, QStringLiteral("FALSE"));
}

// FormVersion stored as quint32(-1) makes restore skip everything. The handler does not run,
// isRestored stays false, and declared values keep their defaults.
void TestFormStorage::negativeFormVersionSkipsRestore()
{
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("FormVersion"),
                      RegValue::number(quint32(-1)));
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("MaxListItems"),
                      RegValue::number(50));
    FormStorage storage(m_store.get(), QStringLiteral("fTarnwick\\"), nullptr);
    storedvalues::declare(storage);
    bool handlerRan = false;
    storage.setAfterRestore([&] { handlerRan = true; });
    storage.restore();
    QVERIFY(!handlerRan);
    QVERIFY(!storage.isRestored());
    QCOMPARE(storage.readValue(QStringLiteral("MaxListItems")), QVariant(300));
    // Not restored: a save writes the settings version only.
    storage.save();
    // Checked in the in-memory store: FormVersion is reset to 0, while the stored MaxListItems of
    // 50 is left as it was.
    REQUIRE_VALUE(stored5,
                  m_store->value(QStringLiteral("fTarnwick"), QStringLiteral("FormVersion")));
    QCOMPARE(stored5.dword, 0u);
    REQUIRE_VALUE(stored6,
                  m_store->value(QStringLiteral("fTarnwick"), QStringLiteral("MaxListItems")));
    QCOMPARE(stored6.dword, 50u);
}

// %FORM_NAME% is replaced by the widget's objectName. A Qt::Tool window is not maximized by
// default.
void TestFormStorage::placementRoundTrip()
{
    {
        QWidget form(nullptr, Qt::Tool);
        form.setObjectName(QStringLiteral("fAlert"));
        FormStorage storage(m_store.get(), QStringLiteral("%FORM_NAME%\\"), &form);
        QCOMPARE(storage.storagePath(), QStringLiteral("fAlert"));
        storage.restore();
        QCOMPARE(form.windowState(), Qt::WindowNoState); // not a main window: normal by default
        form.setGeometry(120, 90, 384, 279);
        form.show();
        // Waits until the window is exposed so save reads a real on-screen geometry.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        storage.save();
    }
    REQUIRE_VALUE(stored7, m_store->value(QStringLiteral("fAlert"), QStringLiteral("NormPos")));
    // NormPos holds left, top, right and bottom: 120+384 gives 504 and 90+279 gives 369.
    QCOMPARE(stored7.text, QStringLiteral("120,90,504,369"));
    REQUIRE_VALUE(stored8, m_store->value(QStringLiteral("fAlert"), QStringLiteral("ShowCmd")));
    QCOMPARE(stored8.dword, 1u);

    RegistryStore reread(m_store->filePath());
    reread.load();
    QWidget again(nullptr, Qt::Tool);
    again.setObjectName(QStringLiteral("fAlert"));
    // Restoring from the reread file must put the same geometry back on a new widget.
    FormStorage storage(&reread, QStringLiteral("%FORM_NAME%\\"), &again);
    storage.restore();
    QCOMPARE(again.geometry(), QRect(120, 90, 384, 279));

    // A stored placement from a screen of another resolution is not applied.
    reread.setValue(QStringLiteral("fAlert"), QStringLiteral("PixelsPerInch"),
                    RegValue::number(144));
    reread.setValue(QStringLiteral("fAlert"), QStringLiteral("NormPos"),
                    RegValue::string(QStringLiteral("1,2,300,400")));
    QWidget third(nullptr, Qt::Tool);
    third.setObjectName(QStringLiteral("fAlert"));
    third.setGeometry(10, 10, 50, 50);
    FormStorage storage3(&reread, QStringLiteral("%FORM_NAME%\\"), &third);
    storage3.restore();
    // The geometry set before restore is left unchanged.
    QCOMPARE(third.geometry(), QRect(10, 10, 50, 50));
}

// One thread keeps reading LocalIPPort while this thread alternates its value 20000 times. Every
// read must be one of the two written values.
void TestFormStorage::readsFromAnotherThread()
{
    FormStorage storage(m_store.get(), QStringLiteral("fTarnwick\\"), nullptr);
    storedvalues::declare(storage);
    std::atomic<bool> stop = false;
    std::atomic<int> bad = 0;
    QThread *reader = QThread::create([&] {
        while (!stop) {
            const int port = storage.readValue(QStringLiteral("LocalIPPort")).toInt();
            if (port != 1972 && port != 15000)
                ++bad;
        }
    });
    reader->start();
    for (int i = 0; i < 20000; ++i) {
        storage.writeValue(QStringLiteral("LocalIPPort"), i % 2 ? 15000 : 1972);
        // A length that changes with i makes each write resize the stored text while the reader is
        // running.
        storage.writeValue(QStringLiteral("DirImages"),
                           QString(i % 50, u'x')); // reallocates the list
    }
    stop = true;
    reader->wait();
    delete reader;
    QCOMPARE(bad.load(), 0);
}

// silenceLimits parses "address=minutes" pairs separated by ';' into a hash, trimming spaces and
// skipping empty entries.
void TestFormStorage::storedLists_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("addresses"); // sorted
    QTest::addColumn<QList<int>>("minutes");    // in the order of addresses
    QTest::newRow("empty") << QString() << QStringList() << QList<int>();
    QTest::newRow("two") << "192.168.1.7=5;10.0.0.2=0" << QStringList{"10.0.0.2", "192.168.1.7"}
                         << QList<int>{0, 5};
    QTest::newRow("blanks and spaces")
        << " ; 10.0.0.3 = 15 ;;" << QStringList{"10.0.0.3"} << QList<int>{15};
    QTest::newRow("garbled pairs left out") << "10.0.0.4;10.0.0.5=x;=3;10.0.0.6=-1;10.0.0.7=2"
                                            << QStringList{"10.0.0.7"} << QList<int>{2};
}

void TestFormStorage::storedLists()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, addresses);
    QFETCH(QList<int>, minutes);
    const QHash<QString, int> limits = storedvalues::silenceLimits(stored);
    // Hash order is unspecified, so the keys are sorted before comparing them with the sorted
    // expected list.
    QStringList keys = limits.keys();
    keys.sort();
    QCOMPARE(keys, addresses);
    for (qsizetype i = 0; i < addresses.size(); ++i)
        QCOMPARE(limits.value(addresses[i]), minutes[i]);
    // storedList splits on ';', trims each part and drops empty ones: " V1 ;;V2;" gives V1 and V2.
    QCOMPARE(storedvalues::storedList(QStringLiteral(" V1 ;;V2;")),
             (QStringList{QStringLiteral("V1"), QStringLiteral("V2")}));
}

// Stores one wrongly typed or out-of-range value for several names, then checks what restore reads
// and which notices it records.
void TestFormStorage::wrongTypeAndRangeNoted()
{
    const QString key = QStringLiteral("fTarnwick");
    m_store->setValue(key, QStringLiteral("MaxListItems"), RegValue::string(QStringLiteral("4.")));
    m_store->setValue(key, QStringLiteral("LookupTimeLimit"), RegValue::number(0));
    m_store->setValue(key, QStringLiteral("LocalIPPort"), RegValue::number(80));
    m_store->setValue(key, QStringLiteral("chkNoteRequiredAlarm"),
                      RegValue::string(QStringLiteral("maybe")));
    m_store->setValue(key, QStringLiteral("edtInstructionAlarm"), RegValue::number(7));
    FormStorage storage(m_store.get(), QStringLiteral("fTarnwick\\"), nullptr);
    storedvalues::declare(storage);
    QSignalSpy restored(&storage, &FormStorage::restored);
    storage.restore();
    // The restored signal is emitted exactly once for a single restore call.
    QCOMPARE(restored.size(), 1);
    // Defaults where the type was wrong, the nearest limit where the number was out of range;
    // the port is read as stored (the listener refuses it and says why).
    QCOMPARE(storage.readValue(QStringLiteral("MaxListItems")), QVariant(300));
    // 0 lies below the range 1 to 600, so it is clamped to the nearest limit and an OutOfRange
    // notice records both bounds.
    QCOMPARE(storage.readValue(QStringLiteral("LookupTimeLimit")), QVariant(1));
    // Port 80 is read as stored and gives no notice.
    QCOMPARE(storage.readValue(QStringLiteral("LocalIPPort")), QVariant(80));
    QCOMPARE(storage.readValue(QStringLiteral("chkNoteRequiredAlarm")), QVariant(false));
    QCOMPARE(storage.readValue(QStringLiteral("edtInstructionAlarm")), QVariant(QString()));
    const QList<FormStorage::RestoreNotice> notices = storage.restoreNotices();
    QStringList named;
    for (const FormStorage::RestoreNotice &n : notices)
        named << n.name;
    // The test pins this exact order of notices. Port 80 is absent because it produced no notice.
    QCOMPARE(named, (QStringList{
                        QStringLiteral("MaxListItems"), QStringLiteral("chkNoteRequiredAlarm"),
                        QStringLiteral("edtInstructionAlarm"), QStringLiteral("LookupTimeLimit")}));
    QCOMPARE(notices[0].what, FormStorage::RestoreNotice::What::WrongType);
    QCOMPARE(notices[0].stored, QStringLiteral("4."));
    QCOMPARE(notices[3].what, FormStorage::RestoreNotice::What::OutOfRange);
    QCOMPARE(notices[3].lowest, 1);
    QCOMPARE(notices[3].highest, 600);
    // A second restore says only what it finds then.
    m_store->setValue(key, QStringLiteral("MaxListItems"), RegValue::number(500));
    m_store->setValue(key, QStringLiteral("LookupTimeLimit"), RegValue::number(5));
    m_store->setValue(key, QStringLiteral("chkNoteRequiredAlarm"), RegValue::string("TRUE"));
    m_store->setValue(key, QStringLiteral("edtInstructionAlarm"), RegValue::string("x"));
    storage.restore();
    QVERIFY(storage.restoreNotices().isEmpty());
}

QTEST_MAIN(TestFormStorage)
#include "tst_FormStorage.moc"
