// The translation of windows on real catalogues compiled by msgfmt.
#include "i18n/ComponentTranslation.h"
#include "platform/catalogue/Translation.h"
#include "platform/grid/DataGrid.h"
#include "tests/fixtures/CatalogueFixture.h"

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarnwick;

// Each private slot runs as a test case, and QtTest calls init before each one and cleanup after
// it, so every case starts with a fresh catalogue folder and no started translation.
class TestTranslation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void componentTexts();
    void fieldNameRuleKeepsTheBinding();
    void calendarSpeaksTheInterfaceLanguage();

private:
    void compile(const QString &folder, const fixtures::CatalogueEntries &entries);
    // Owns the folder that compiled catalogues are written into. The next init replaces it, which
    // deletes the previous folder.
    std::unique_ptr<QTemporaryDir> m_root;
};

void TestTranslation::init()
{
    // A new temporary directory per test keeps catalogues compiled by one case out of the next.
    m_root = std::make_unique<QTemporaryDir>();
    i18n::setCatalogueRoot(m_root->path());
}

void TestTranslation::cleanup()
{
    // Translation is stopped first, so the catalogue root can then be cleared without a running
    // translation still pointing at it.
    i18n::stop();
    // Any warning recorded by start is taken and dropped, so it does not carry into the next case.
    i18n::takeStartWarning();
    i18n::setCatalogueRoot(QString());
}

void TestTranslation::compile(const QString &folder, const fixtures::CatalogueEntries &entries)
{
    // An empty string from the fixture means the catalogue compiled; anything else is the error
    // text, shown as the check's message.
    const QString failure = fixtures::compileCatalogue(m_root->path(), folder, entries);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestTranslation::componentTexts()
{
    // The entry From to Twice catches a second pass, because a label translated twice would read
    // Twice instead of From. The lblFrom entry shows that object names are left alone even when
    // the catalogue has a match.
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
    // The text of an edit box is treated as data and kept, while its placeholder is translated.
    auto *edit = new QLineEdit(QStringLiteral("Ime"), &window); // an operator's value
    edit->setPlaceholderText(QStringLiteral("Ime"));
    auto *menu = new QMenu(QStringLiteral("&Fajl"), &window);
    auto *action = new QAction(QStringLiteral("Kraj"), &window);
    action->setStatusTip(QStringLiteral("Kraj rada"));
    menu->addAction(action);
    auto *tabs = new QTabBar(&window);
    tabs->addTab(QStringLiteral("Izveštaj"));
    // With no catalogue entry, the text is expected to stay as written.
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
    // Only the new child is translated. The check on the old label confirms that its From was not
    // turned into Twice.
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
        // The field name and the caption are both Ime, so one catalogue entry matches both.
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
    // Once the field name reads First name, a lookup through column vwIme is expected to find no
    // value.
    QVERIFY(!lost->value(0, QStringLiteral("vwIme")).isValid());

    // With the rule that start-up registers, the caption is translated and the link kept.
    i18n::ignoreProperty(QStringLiteral("GridColumn"), QStringLiteral("FieldName"));
    QWidget window;
    DataGrid *grid = makeGrid(&window);
    i18n::translateComponent(&window);
    QCOMPARE(grid->columnCaption(QStringLiteral("vwIme")), QStringLiteral("First name"));
    QCOMPARE(grid->columns().constFirst().fieldName, QStringLiteral("Ime"));
    QCOMPARE(grid->value(0, QStringLiteral("vwIme")).toString(), QStringLiteral("Petar"));
    // The caption is changed in the grid only, and the model's own header keeps Ime.
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Ime"));
}

void TestTranslation::calendarSpeaksTheInterfaceLanguage()
{
    const QLocale regional = QLocale(QLocale::German, QLocale::Germany);
    // A German default makes the regional date format differ from both interface languages.
    QLocale::setDefault(regional);
    // Serbian runs first with no compiled catalogue, then English with one, so the calendar
    // language follows the started language whether or not a catalogue exists.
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
        // The display format comes from the regional locale, so 5 March 2026 shows as dd.MM.yy,
        // 05.03.26, in both passes.
        picker->setDisplayFormat(regional.dateFormat(QLocale::ShortFormat));
        i18n::translateComponent(&window);
        const QLocale calendar = picker->calendarWidget()->locale();
        QCOMPARE(calendar.language(), english ? QLocale::English : QLocale::Serbian);
        QCOMPARE(calendar.monthName(3), english ? QStringLiteral("March") : QStringLiteral("mart"));
        QCOMPARE(picker->text(), QStringLiteral("05.03.26")); // the regional format stays
    }
    // The default locale is put back to C so the German setting does not reach other cases.
    QLocale::setDefault(QLocale::c());
}

QTEST_MAIN(TestTranslation)
#include "tst_Translation.moc"
