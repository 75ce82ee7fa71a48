/*
 * Exercises RegistryStore, which holds the program's settings as registry-export text of the kind
 * the Windows registry editor writes. The tests feed it bytes through parse or a file through
 * load, then read and write values by a subkey relative to the program's own key plus a value
 * name. They check that save writes something load reads back to the same serialized text,
 * including entries outside that key. Broken input makes parse throw Error, while load reports
 * Corrupt and leaves the file for setAsideCorruptFile to move away. The last tests cover the saved
 * file's mode, that a failed save leaves the old file intact, and the default path.
 */
#include "platform/core/Error.h"
#include "platform/store/RegistryStore.h"
#include "tests/fixtures/Checked.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace tarnwick;

class TestRegistryStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsWindowsExport();
    void roundTripKeepsUnknownEntries();
    void namesIgnoreCase();
    void malformedFiles_data();
    void malformedFiles();
    void corruptFileIsSetAside();
    void saveIsPrivateAndAtomic();
    void defaultPathFollowsXdg();
};

// Produces bytes the way the registry editor saves them: a UTF-16LE byte order mark, then the text
// with every LF turned into CRLF and encoded as UTF-16LE. The test texts contain no CR, so the
// replace cannot double an existing CRLF.
static QByteArray utf16Export(const QString &text)
{
    QStringEncoder enc(QStringConverter::Utf16LE);
    // The mark is prepended by hand, so the parser sees FF FE before any encoded text.
    QByteArray bytes("\xFF\xFE", 2);
    QString crlf = text;
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    bytes += enc(crlf);
    return bytes;
}

// An empty key name addresses the program's own key, and "fTarnwick" addresses its subkey. Each
// value form must be decoded: dword 000001f4 is hex for 500, doubled backslashes and escaped
// quotes collapse to single characters, and a hex list continued after a trailing backslash joins
// into one value.
void TestRegistryStore::readsWindowsExport()
{
    // What the Windows registry editor writes: UTF-16LE with a BOM, CRLF, wrapped binary values.
    const QString text =
        QStringLiteral("Windows Registry Editor Version 5.00\n\n"
                       "[HKEY_CURRENT_USER\\Software\\Brennix\\Tarnwick]\n"
                       "\"Language\"=\"sr\"\n\n"
                       "[HKEY_CURRENT_USER\\Software\\Brennix\\Tarnwick\\fTarnwick]\n"
                       "\"MaxListItems\"=dword:000001f4\n"
                       "\"DirImages\"=\"D:\\\\Foto\\\\Šabac \\\"ulaz\\\"\"\n"
                       "\"dtDateFrom_Date\"=hex:00,00,00,00,00,00,15,b5,0e,\\\n  40\n"
                       "\"Odd\"=hex(2):25,00,50,00,00,00\n");
    RegistryStore store;
    store.parse(utf16Export(text));
    REQUIRE_VALUE(stored1, store.value(QString(), QStringLiteral("Language")));
    QCOMPARE(stored1.text, QStringLiteral("sr"));
    REQUIRE_VALUE(stored2,
                  store.value(QStringLiteral("fTarnwick"), QStringLiteral("MaxListItems")));
    QCOMPARE(stored2.dword, 500u);
    REQUIRE_VALUE(stored3, store.value(QStringLiteral("fTarnwick"), QStringLiteral("DirImages")));
    QCOMPARE(stored3.text, QStringLiteral("D:\\Foto\\Šabac \"ulaz\""));
    REQUIRE_VALUE(stored4,
                  store.value(QStringLiteral("fTarnwick"), QStringLiteral("dtDateFrom_Date")));
    const RegValue bin = stored4;
    QVERIFY(bin.isBinary());
    // The nine bytes before the line break plus the 40 after it give the ten expected bytes;
    // fromHex skips the space.
    QCOMPARE(bin.bytes, QByteArray::fromHex("0000000000 0015b50e40"));
    REQUIRE_VALUE(stored5, store.value(QStringLiteral("fTarnwick"), QStringLiteral("Odd")));
    const RegValue odd = stored5;
    // hex(2) is not decoded into text; it stays Raw and keeps its type number.
    QCOMPARE(odd.type, RegValue::Type::Raw);
    QCOMPARE(odd.rawType, 2);
}

// The input uses the older REGEDIT4 header and includes a key outside the program's, a nested
// subkey, a hex(7) value and an "@" default value. After load, setValue and save, a fresh store
// must serialize exactly as the saving one does. The output header is version 5.00 even though the
// input was REGEDIT4, and the foreign key survives.
void TestRegistryStore::roundTripKeepsUnknownEntries()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tarnwick.reg"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"Keep\"=\"me\"\n\n"
            "[HKEY_CURRENT_USER\\Software\\Brennix\\Tarnwick\\Grids\\GridEvents\\vwRep]\n"
            "\"Width\"=dword:00000080\n\"Multi\"=hex(7):41,00,00,00,00,00\n@=\"default\"\n");
    f.close();

    RegistryStore store(path);
    QCOMPARE(store.load(), RegistryStore::LoadResult::Loaded);
    store.setValue(QStringLiteral("fTarnwick"), QStringLiteral("Blob"),
                   RegValue::binary(QByteArray(40, '\x7f')));
    store.save();

    RegistryStore again(path);
    QCOMPARE(again.load(), RegistryStore::LoadResult::Loaded);
    QCOMPARE(again.serialize(), store.serialize());
    QVERIFY(QString::fromUtf8(again.serialize())
                .startsWith(QStringLiteral("Windows Registry Editor Version 5.00")));
    REQUIRE_VALUE(stored6,
                  again.value(QStringLiteral("Grids\\GridEvents\\vwRep"), QStringLiteral("Multi")));
    QCOMPARE(stored6.rawType, 7);
    // An empty value name addresses the default value that the file writes as "@".
    REQUIRE_VALUE(stored7, again.value(QStringLiteral("Grids\\GridEvents\\vwRep"), QString()));
    QCOMPARE(stored7.text, QStringLiteral("default"));
    REQUIRE_VALUE(stored8, again.value(QStringLiteral("fTarnwick"), QStringLiteral("Blob")));
    QCOMPARE(stored8.bytes, QByteArray(40, '\x7f'));
    QVERIFY(QString::fromUtf8(again.serialize())
                .contains(QStringLiteral("[HKEY_CURRENT_USER\\Software\\Other]\n\"Keep\"=\"me\"")));
    // Only the direct child of Grids is listed, not GridEvents\vwRep.
    QCOMPARE(again.subKeys(QStringLiteral("Grids")), QStringList{QStringLiteral("GridEvents")});
}

// Key and value names compare without case. The second setValue replaces the number but keeps the
// spelling first stored, MaxListItems.
void TestRegistryStore::namesIgnoreCase()
{
    RegistryStore store;
    // In C++ this key path ends in two backslashes; it must land on the same key as "FTARNWICK".
    store.setValue(QStringLiteral("fTarnwick\\\\"), QStringLiteral("MaxListItems"),
                   RegValue::number(10));
    store.setValue(QStringLiteral("FTARNWICK"), QStringLiteral("maxlistitems"),
                   RegValue::number(20));
    QCOMPARE(store.valueNames(QStringLiteral("ftarnwick")),
             QStringList{QStringLiteral("MaxListItems")});
    REQUIRE_VALUE(stored9,
                  store.value(QStringLiteral("fTarnwick"), QStringLiteral("MAXLISTITEMS")));
    QCOMPARE(stored9.dword, 20u);
    // splitPath divides at the last separator and drops the doubled backslash, so neither part
    // carries one.
    QCOMPARE(RegistryStore::splitPath(QStringLiteral("fTarnwick\\\\MaxListItems")),
             std::make_pair(QStringLiteral("fTarnwick"), QStringLiteral("MaxListItems")));
    store.removeKey(QStringLiteral("FTarnwick"));
    QVERIFY(!store.hasKey(QStringLiteral("fTarnwick")));
}

// Every row must make parse throw. An empty file is an error, not an empty store.
void TestRegistryStore::malformedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("no header") << QByteArray("[HKEY_CURRENT_USER\\x]\n\"a\"=\"b\"\n");
    QTest::newRow("value outside a key") << QByteArray("REGEDIT4\n\"a\"=\"b\"\n");
    QTest::newRow("bad dword") << QByteArray("REGEDIT4\n[HKEY_CURRENT_USER\\x]\n\"a\"=dword:xyz\n");
    QTest::newRow("open quote") << QByteArray("REGEDIT4\n[HKEY_CURRENT_USER\\x]\n\"a\"=\"b\n");
    QTest::newRow("bad hex") << QByteArray("REGEDIT4\n[HKEY_CURRENT_USER\\x]\n\"a\"=hex:0g\n");
    // The explicit length of 12 keeps the leading NUL byte and everything after it in the array.
    QTest::newRow("binary garbage") << QByteArray("\x00\x01\x02\xff garbage", 12);
    QTest::newRow("empty") << QByteArray();
}

void TestRegistryStore::malformedFiles()
{
    QFETCH(QByteArray, content);
    RegistryStore store;
    QVERIFY_THROWS_EXCEPTION(Error, store.parse(content));
}

// load reports a corrupt file through its result instead of throwing, records a message and leaves
// the store empty. setAsideCorruptFile then renames the file to the original path plus ".bad-" and
// a suffix, with the content unchanged.
void TestRegistryStore::corruptFileIsSetAside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tarnwick.reg"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("this is not a registry file");
    f.close();

    RegistryStore store(path);
    QCOMPARE(store.load(), RegistryStore::LoadResult::Corrupt);
    QVERIFY(!store.loadError().isEmpty());
    QVERIFY(!store.hasKey(QString()));
    const QString aside = store.setAsideCorruptFile();
    QVERIFY(aside.startsWith(path + QStringLiteral(".bad-")));
    QVERIFY(!QFile::exists(path));
    QFile kept(aside);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("this is not a registry file"));
}

// save must create the missing "sub" folder. With umask 022 a plain create would give 0644, so
// mode 0600 shows that save sets the mode itself.
void TestRegistryStore::saveIsPrivateAndAtomic()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/Tarnwick.reg"));
    RegistryStore store(path);
    QCOMPARE(store.load(), RegistryStore::LoadResult::Missing);
    store.setValue(QStringLiteral("fTarnwick"), QStringLiteral("ConnectionString"),
                   RegValue::string(QStringLiteral("Provider=SQLOLEDB.1;Password=secret")));
    ::umask(022);
    store.save();
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    // Nothing is left beside the file.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files),
             QStringList{QStringLiteral("Tarnwick.reg")});

    // A folder that cannot be written: the old file stays whole and the error says where.
    QVERIFY(QFile::setPermissions(QFileInfo(path).absolutePath(),
                                  QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    store.setValue(QStringLiteral("fTarnwick"), QStringLiteral("ConnectionString"),
                   RegValue::string(QStringLiteral("x")));
    // root ignores the directory's permissions, so the failing-save check runs only for other
    // users.
    if (::geteuid() != 0) {
        QVERIFY_THROWS_EXCEPTION(Error, store.save());
        RegistryStore reread(path);
        QCOMPARE(reread.load(), RegistryStore::LoadResult::Loaded);
        REQUIRE_VALUE(stored10, reread.value(QStringLiteral("fTarnwick"),
                                             QStringLiteral("ConnectionString")));
        QCOMPARE(stored10.text, QStringLiteral("Provider=SQLOLEDB.1;Password=secret"));
    }
    // Write access is restored so QTemporaryDir can remove the folder.
    QFile::setPermissions(QFileInfo(path).absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// XDG_CONFIG_HOME is used when set; when it is unset, the path falls back to ~/.config.
void TestRegistryStore::defaultPathFollowsXdg()
{
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/some/where");
    QCOMPARE(RegistryStore::defaultPath(), QStringLiteral("/some/where/Brennix/Tarnwick.reg"));
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(RegistryStore::defaultPath(),
             QDir::homePath() + QStringLiteral("/.config/Brennix/Tarnwick.reg"));
    qputenv("XDG_CONFIG_HOME", old);
}

QTEST_GUILESS_MAIN(TestRegistryStore)
#include "tst_RegistryStore.moc"
