// The message catalogue on real catalogues compiled by msgfmt: where it is looked for and what
// is refused.
#include "platform/catalogue/Translation.h"
#include "tests/fixtures/CatalogueFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace tarnwick;

// Each test compiles its own catalogues into a fresh temporary root and starts the catalogue
// against it, and init and cleanup keep one test's catalogues, started state and warning from
// reaching the next.
class TestCatalogue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void catalogueLookup_data();
    void catalogueLookup();
    void textsWithoutTranslation();
    void nonUtf8CatalogueWarnsOnce();
    void damagedCatalogueIsRefused_data();
    void damagedCatalogueIsRefused();

private:
    void compile(const QString &folder, const fixtures::CatalogueEntries &entries,
                 const QByteArray &charset = "UTF-8");
    // Replaced in each init, so the previous test's folder and its catalogues are deleted only
    // when the next test starts.
    std::unique_ptr<QTemporaryDir> m_root;
};

void TestCatalogue::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    // Pointing the search root at the fresh folder means only catalogues this test compiled can be
    // found, each under locale/<folder>/LC_MESSAGES/default.mo.
    i18n::setCatalogueRoot(m_root->path());
}

void TestCatalogue::cleanup()
{
    i18n::stop();
    // A warning a test left untaken is taken and dropped here, because taking it clears it and
    // later tests expect to find none.
    i18n::takeStartWarning();
    i18n::setCatalogueRoot(QString());
}

void TestCatalogue::compile(const QString &folder, const fixtures::CatalogueEntries &entries,
                            const QByteArray &charset)
{
    const QString failure = fixtures::compileCatalogue(m_root->path(), folder, entries, charset);
    // A failed compile only returns from this helper: the calling test goes on, already marked
    // failed, and the message compileCatalogue returned is printed.
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestCatalogue::catalogueLookup_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("found"); // the folder whose catalogue is used; empty: none

    const QStringList en{QStringLiteral("en")};
    QTest::newRow("en") << QStringLiteral("en") << en << QStringLiteral("en");
    // The code is cut at its first dot, so en_GB.UTF-8 looks for en_GB first, and when that folder
    // exists it wins over en.
    QTest::newRow("cut at the first dot")
        << QStringLiteral("en_GB.UTF-8")
        << QStringList{QStringLiteral("en_GB"), QStringLiteral("en")} << QStringLiteral("en_GB");
    // With no en_GB folder, the first two characters, en, are tried next.
    QTest::newRow("first two characters when the full folder is missing")
        << QStringLiteral("en_GB.UTF-8") << en << QStringLiteral("en");
    // The cut is at the first dot only, so en.x.y becomes en.
    QTest::newRow("two dots") << QStringLiteral("en.x.y") << en << QStringLiteral("en");
    // Folder names are matched with their case kept, so EN finds only a folder named EN.
    QTest::newRow("EN does not find en") << QStringLiteral("EN") << en << QString();
    QTest::newRow("EN finds EN") << QStringLiteral("EN") << QStringList{QStringLiteral("EN")}
                                 << QStringLiteral("EN");
    QTest::newRow("sr has no catalogue") << QStringLiteral("sr") << en << QString();
    // An empty code finds nothing even though an en catalogue is there.
    QTest::newRow("empty code") << QString() << en << QString();
}

void TestCatalogue::catalogueLookup()
{
    QFETCH(QString, code);
    QFETCH(QStringList, folders);
    QFETCH(QString, found);
    // Each folder's catalogue translates Greška to Error in plus the folder name, so the result
    // shows which catalogue was loaded: with en_GB and en both compiled and the code en_GB.UTF-8,
    // it is Error in en_GB.
    for (const QString &folder : folders)
        compile(folder, {{QStringLiteral("Greška"), QStringLiteral("Error in ") + folder}});

    i18n::start(code);
    QCOMPARE(i18n::isTranslating(), !found.isEmpty());
    QCOMPARE(i18n::catalogueFile(),
             found.isEmpty()
                 ? QString()
                 : m_root->filePath(QStringLiteral("locale/%1/LC_MESSAGES/default.mo").arg(found)));
    // Without a catalogue the source text comes back unchanged.
    QCOMPARE(Tr::tr("Greška"),
             found.isEmpty() ? QStringLiteral("Greška") : QStringLiteral("Error in ") + found);
    QVERIFY(i18n::takeStartWarning().isEmpty()); // a missing catalogue is no news
}

void TestCatalogue::textsWithoutTranslation()
{
    // Vrata gets an empty translation, which must give back the source text, not an empty string.
    compile(QStringLiteral("en"), {{QStringLiteral("(Ništa)"), QStringLiteral("(Žádné)")},
                                   {QStringLiteral("Vrata"), QString()}});
    i18n::start(QStringLiteral("en"));
    QVERIFY(i18n::isTranslating());
    QCOMPARE(Tr::tr("(Ništa)"), QStringLiteral("(Žádné)")); // UTF-8 on both sides
    QCOMPARE(Tr::tr("Vrata"), QStringLiteral("Vrata"));     // an empty translation
    QCOMPARE(Tr::tr("Događaj"), QStringLiteral("Događaj")); // no entry
    i18n::stop();
    // Once stopped, the catalogue no longer answers and the source text returns.
    QCOMPARE(Tr::tr("(Ništa)"), QStringLiteral("(Ništa)"));
}

void TestCatalogue::nonUtf8CatalogueWarnsOnce()
{
    // The same kind of catalogue, compiled with an ISO-8859-1 header, is refused as a whole:
    // nothing is translated, and one warning names the language in „“ quotes together with the
    // catalogue's path.
    compile(QStringLiteral("en"), {{QStringLiteral("Kraj"), QStringLiteral("Exit")}}, "ISO-8859-1");
    i18n::start(QStringLiteral("en"));
    QVERIFY(!i18n::isTranslating());
    QCOMPARE(Tr::tr("Kraj"), QStringLiteral("Kraj"));
    const QString warning = i18n::takeStartWarning();
    QVERIFY2(warning.contains(QStringLiteral("„en“")), qPrintable(warning));
    QVERIFY2(warning.contains(m_root->filePath(QStringLiteral("locale/en/LC_MESSAGES/default.mo"))),
             qPrintable(warning));
    QVERIFY(i18n::takeStartWarning().isEmpty()); // once
}

void TestCatalogue::damagedCatalogueIsRefused_data()
{
    // Each row copies a prepared catalogue from the source tree, so TARNWICK_SOURCE_DIR must name
    // that tree when the test runs.
    QTest::addColumn<QString>("file");
    // Catalogues with a valid UTF-8 header whose tables point outside the file: found by the
    // catalogue fuzzer, each used to crash or throw at the first lookup.
    for (const char *name :
         {"catalogue-bad-mo-throws-on-lookup.mo", "catalogue-string-offset-outside-file-segv.mo",
          "catalogue-string-overruns-file-heap-overflow.mo"})
        QTest::newRow(name) << qEnvironmentVariable("TARNWICK_SOURCE_DIR") +
                                   QStringLiteral("/fuzz/crashes/") + QString::fromLatin1(name);
}

void TestCatalogue::damagedCatalogueIsRefused()
{
    QFETCH(QString, file);
    const QString dir = m_root->filePath(QStringLiteral("locale/en/LC_MESSAGES"));
    // The folder chain is made by hand because these catalogues are copied rather than compiled;
    // QFile::copy does not overwrite an existing file, and none exists here since each test starts
    // from a fresh root.
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(QFile::copy(file, dir + QStringLiteral("/default.mo")));
    i18n::start(QStringLiteral("en"));
    QVERIFY(!i18n::isTranslating());
    // Every lookup, the empty text included, must return its own source, which shows the refused
    // catalogue is never consulted.
    for (const char *serbian : {"Greška", "Obaveštenje", "Kreiranje izveštaja", ""})
        QCOMPARE(Tr::tr(serbian), QString::fromUtf8(serbian));
    const QString warning = i18n::takeStartWarning();
    // A refused catalogue, unlike a missing one, leaves a start warning that names the language.
    QVERIFY2(warning.contains(QStringLiteral("„en“")), qPrintable(warning));
}

QTEST_MAIN(TestCatalogue)
#include "tst_Catalogue.moc"
