// The translation service on real catalogues compiled by msgfmt: where it looks, what it
// refuses, and how a component is translated.
#include "i18n/ComponentTranslation.h"
#include "i18n/Translation.h"
#include "platform/grid/DataGrid.h"

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarnwick;

using Entries = QList<QPair<QString, QString>>;

class TestTranslation : public QObject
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
    void componentTexts();
    void fieldNameRuleKeepsTheBinding();
    void calendarSpeaksTheInterfaceLanguage();

private:
    // Compiles a catalogue with msgfmt into <root>/locale/<folder>/LC_MESSAGES/default.mo.
    void compile(const QString &folder, const Entries &entries,
                 const QByteArray &charset = "UTF-8");
    std::unique_ptr<QTemporaryDir> m_root;
};

void TestTranslation::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    i18n::setCatalogueRoot(m_root->path());
}

void TestTranslation::cleanup()
{
    i18n::stop();
    i18n::takeStartWarning();
    i18n::setCatalogueRoot(QString());
}

void TestTranslation::compile(const QString &folder, const Entries &entries,
                              const QByteArray &charset)
{
    const QString dir = m_root->filePath(QStringLiteral("locale/%1/LC_MESSAGES").arg(folder));
    QVERIFY(QDir().mkpath(dir));
    QString po =
        QStringLiteral("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=%1\\n\"\n\n")
            .arg(QString::fromLatin1(charset));
    for (const auto &[id, text] : entries)
        po += QStringLiteral("msgid \"%1\"\nmsgstr \"%2\"\n\n").arg(id, text);
    const QString source = dir + QStringLiteral("/default.po");
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(charset == "UTF-8" ? po.toUtf8() : po.toLatin1());
    file.close();
    QProcess msgfmt;
    msgfmt.start(QStringLiteral("msgfmt"),
                 {QStringLiteral("-o"), dir + QStringLiteral("/default.mo"), source});
    QVERIFY(msgfmt.waitForFinished());
    QVERIFY2(msgfmt.exitCode() == 0, msgfmt.readAllStandardError().constData());
}

void TestTranslation::catalogueLookup_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("found"); // the folder whose catalogue is used; empty: none

    const QStringList en{QStringLiteral("en")};
    QTest::newRow("en") << QStringLiteral("en") << en << QStringLiteral("en");
    QTest::newRow("cut at the first dot")
        << QStringLiteral("en_GB.UTF-8")
        << QStringList{QStringLiteral("en_GB"), QStringLiteral("en")} << QStringLiteral("en_GB");
    QTest::newRow("first two characters when the full folder is missing")
        << QStringLiteral("en_GB.UTF-8") << en << QStringLiteral("en");
    QTest::newRow("two dots") << QStringLiteral("en.x.y") << en << QStringLiteral("en");
    QTest::newRow("EN does not find en") << QStringLiteral("EN") << en << QString();
    QTest::newRow("EN finds EN") << QStringLiteral("EN") << QStringList{QStringLiteral("EN")}
                                 << QStringLiteral("EN");
    QTest::newRow("sr has no catalogue") << QStringLiteral("sr") << en << QString();
    QTest::newRow("empty code") << QString() << en << QString();
}

void TestTranslation::catalogueLookup()
{
    QFETCH(QString, code);
    QFETCH(QStringList, folders);
    QFETCH(QString, found);
    for (const QString &folder : folders)
        compile(folder, {{QStringLiteral("Greška"), QStringLiteral("Error in ") + folder}});

    i18n::start(code);
    QCOMPARE(i18n::isTranslating(), !found.isEmpty());
    QCOMPARE(i18n::catalogueFile(),
             found.isEmpty()
                 ? QString()
                 : m_root->filePath(QStringLiteral("locale/%1/LC_MESSAGES/default.mo").arg(found)));
    QCOMPARE(Tr::tr("Greška"),
             found.isEmpty() ? QStringLiteral("Greška") : QStringLiteral("Error in ") + found);
    QVERIFY(i18n::takeStartWarning().isEmpty()); // a missing catalogue is no news
}

void TestTranslation::textsWithoutTranslation()
{
    compile(QStringLiteral("en"), {{QStringLiteral("(Ništa)"), QStringLiteral("(Žádné)")},
                                   {QStringLiteral("Vrata"), QString()}});
    i18n::start(QStringLiteral("en"));
    QVERIFY(i18n::isTranslating());
    QCOMPARE(Tr::tr("(Ništa)"), QStringLiteral("(Žádné)")); // UTF-8 on both sides
    QCOMPARE(Tr::tr("Vrata"), QStringLiteral("Vrata"));     // an empty translation
    QCOMPARE(Tr::tr("Događaj"), QStringLiteral("Događaj")); // no entry
    i18n::stop();
    QCOMPARE(Tr::tr("(Ništa)"), QStringLiteral("(Ništa)"));
}

void TestTranslation::nonUtf8CatalogueWarnsOnce()
{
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

void TestTranslation::damagedCatalogueIsRefused_data()
{
    QTest::addColumn<QString>("file");
    // Catalogues with a valid UTF-8 header whose tables point outside the file: found by the
    // catalogue fuzzer, each used to crash or throw at the first lookup.
    for (const char *name :
         {"catalogue-bad-mo-throws-on-lookup.mo", "catalogue-string-offset-outside-file-segv.mo",
          "catalogue-string-overruns-file-heap-overflow.mo"})
        QTest::newRow(name) << qEnvironmentVariable("TARNWICK_SOURCE_DIR") +
                                   QStringLiteral("/fuzz/crashes/") + QString::fromLatin1(name);
}

void TestTranslation::damagedCatalogueIsRefused()
{
    QFETCH(QString, file);
    const QString dir = m_root->filePath(QStringLiteral("locale/en/LC_MESSAGES"));
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(QFile::copy(file, dir + QStringLiteral("/default.mo")));
    i18n::start(QStringLiteral("en"));
    QVERIFY(!i18n::isTranslating());
    for (const char *serbian : {"Greška", "Obaveštenje", "Kreiranje izveštaja", ""})
        QCOMPARE(Tr::tr(serbian), QString::fromUtf8(serbian));
    const QString warning = i18n::takeStartWarning();
    QVERIFY2(warning.contains(QStringLiteral("„en“")), qPrintable(warning));
}

void TestTranslation::componentTexts()
{
    compile(QStringLiteral("en"),
            {
                {QStringLiteral("Od"), QStringLiteral("From")},
                {QStringLiteral("From"), QStringLiteral("Twice")},
                {QStringLiteral("Ime"), QStringLiteral("First name")},
                {QStringLiteral("&Fajl"), QStringLiteral("&File")},
                {QStringLiteral("Kraj"), QStringLiteral("Exit")},
                {QStringLiteral("Kraj rada"), QStringLiteral("Exit the program")},
                {QStringLiteral("Izveštaj"), QStringLiteral("Report")},
                {QStringLiteral("SQLite datoteka"), QStringLiteral("SQLite file")},
                {QStringLiteral("lblFrom"), QStringLiteral("broken")},
            });
    i18n::start(QStringLiteral("en"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Izveštaj"));
    auto *label = new QLabel(QStringLiteral("Od"), &window);
    label->setObjectName(QStringLiteral("lblFrom"));
    auto *edit = new QLineEdit(QStringLiteral("Ime"), &window); // an operator's value
    edit->setPlaceholderText(QStringLiteral("Ime"));
    auto *menu = new QMenu(QStringLiteral("&Fajl"), &window);
    auto *action = new QAction(QStringLiteral("Kraj"), &window);
    action->setStatusTip(QStringLiteral("Kraj rada"));
    menu->addAction(action);
    auto *tabs = new QTabBar(&window);
    tabs->addTab(QStringLiteral("Izveštaj"));
    tabs->addTab(QStringLiteral("Registracije")); // no entry
    auto *combo = new QComboBox(&window);
    combo->addItems({QStringLiteral("SQLite datoteka"), QStringLiteral("Microsoft SQL Server")});

    i18n::translateComponent(&window);
    i18n::translateComponent(&window); // translated once: "From" is not translated again

    QCOMPARE(window.windowTitle(), QStringLiteral("Report"));
    QCOMPARE(label->text(), QStringLiteral("From"));
    QCOMPARE(label->objectName(), QStringLiteral("lblFrom"));
    QCOMPARE(edit->text(), QStringLiteral("Ime"));
    QCOMPARE(edit->placeholderText(), QStringLiteral("First name"));
    QCOMPARE(menu->title(), QStringLiteral("&File"));
    QCOMPARE(action->text(), QStringLiteral("Exit"));
    QCOMPARE(action->statusTip(), QStringLiteral("Exit the program"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("Report"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Registracije"));
    QCOMPARE(combo->itemText(0), QStringLiteral("SQLite file"));
    QCOMPARE(combo->itemText(1), QStringLiteral("Microsoft SQL Server"));

    // A window created later is translated on its own.
    auto *later = new QLabel(QStringLiteral("Od"), &window);
    i18n::translateComponent(later);
    QCOMPARE(later->text(), QStringLiteral("From"));
    QCOMPARE(label->text(), QStringLiteral("From"));
}

void TestTranslation::fieldNameRuleKeepsTheBinding()
{
    // The catalogue has an entry for the field's name, which is also the column's caption.
    compile(QStringLiteral("en"), {{QStringLiteral("Ime"), QStringLiteral("First name")}});
    i18n::start(QStringLiteral("en"));

    QStandardItemModel model(1, 1);
    model.setHorizontalHeaderLabels({QStringLiteral("Ime")});
    model.setItem(0, 0, new QStandardItem(QStringLiteral("Petar")));
    auto makeGrid = [&](QWidget *parent) {
        auto *grid = new DataGrid(parent);
        grid->setColumns({GridColumn::make(QStringLiteral("vwIme"), QStringLiteral("Ime"),
                                           QStringLiteral("Ime"))});
        grid->setModel(&model);
        return grid;
    };

    // Without the rule, translating the binding cuts the column from its field.
    QWidget unguarded;
    DataGrid *lost = makeGrid(&unguarded);
    i18n::translateComponent(&unguarded);
    QCOMPARE(lost->columns().constFirst().fieldName, QStringLiteral("First name"));
    QVERIFY(!lost->value(0, QStringLiteral("vwIme")).isValid());

    // With the rule that start-up registers, the caption is translated and the link kept.
    i18n::ignoreProperty(QStringLiteral("GridColumn"), QStringLiteral("FieldName"));
    QWidget window;
    DataGrid *grid = makeGrid(&window);
    i18n::translateComponent(&window);
    QCOMPARE(grid->columnCaption(QStringLiteral("vwIme")), QStringLiteral("First name"));
    QCOMPARE(grid->columns().constFirst().fieldName, QStringLiteral("Ime"));
    QCOMPARE(grid->value(0, QStringLiteral("vwIme")).toString(), QStringLiteral("Petar"));
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Ime"));
}

void TestTranslation::calendarSpeaksTheInterfaceLanguage()
{
    const QLocale regional = QLocale(QLocale::German, QLocale::Germany);
    QLocale::setDefault(regional);
    for (bool english : {false, true}) {
        if (english) {
            compile(QStringLiteral("en"), {{QStringLiteral("Od"), QStringLiteral("From")}});
            i18n::start(QStringLiteral("en"));
        } else {
            i18n::start(QStringLiteral("sr"));
        }
        QWidget window;
        auto *picker = new QDateEdit(QDate(2026, 3, 5), &window);
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(regional.dateFormat(QLocale::ShortFormat));
        i18n::translateComponent(&window);
        const QLocale calendar = picker->calendarWidget()->locale();
        QCOMPARE(calendar.language(), english ? QLocale::English : QLocale::Serbian);
        QCOMPARE(calendar.monthName(3), english ? QStringLiteral("March") : QStringLiteral("mart"));
        QCOMPARE(picker->text(), QStringLiteral("05.03.26")); // the regional format stays
    }
    QLocale::setDefault(QLocale::c());
}

QTEST_MAIN(TestTranslation)
#include "tst_Translation.moc"
