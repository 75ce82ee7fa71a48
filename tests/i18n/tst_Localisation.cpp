// The program's windows in the language of the run: the English catalogue built beside the
// program, no catalogue, "sr", "EN", the language entries, and the catalogue's coverage of every
// text that a window, grid or dialog of the program shows.
#include "app/VersionText.h"
#include "app/uDlgAboutTW.h"
#include "app/uTarnwick.h"
#include "db/DataSourceDialog.h"
#include "db/DataSourceLocator.h"
#include "i18n/QtTexts.h"
#include "monitor/uAlertForm.h"
#include "platform/catalogue/Translation.h"
#include "platform/dialogs/FileDialogs.h"
#include "platform/dialogs/MessageBoxes.h"
#include "platform/grid/DataGrid.h"
#include "platform/store/RegistryStore.h"
#include "tests/fixtures/Checked.h"
#include "tests/fixtures/WindowServices.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarnwick;

namespace {
// Names which single text oneEntryCatalogue's one-entry catalogue translates. Q_DECLARE_METATYPE
// below lets Probe be a data column.
enum class Probe
{
    MenuEntry,
    ColumnCaption,
    GridText,
    ErrorCaption
};
} // namespace
Q_DECLARE_METATYPE(Probe)

class TestLocalisation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test, so every test gets a fresh store and an empty box record.
    void init();
    void cleanup();
    void englishCatalogue();
    void serbianInterface_data();
    void serbianInterface();
    void choosingEnglishWhileSerbian();
    void oneEntryCatalogue_data();
    void oneEntryCatalogue();
    void everyShownTextHasAnEntry();
    void qtOwnTexts_data();
    void qtOwnTexts();

private:
    // What start-up does for a language code, with the catalogues of root.
    void startLanguage(const QString &code, const QString &root);
    // The window is given m_language by address, so a language the window picks lands in
    // m_language, as choosingEnglishWhileSerbian checks.
    std::unique_ptr<TfTarnwick> makeWindow();
    // It returns the caption of the single box the report command raised, or an empty string when
    // no box or several appeared.
    QString runReport(TfTarnwick &window); // the caption of the box that answers
    static QString builtCatalogueRoot();
    static QStringList menuTitles(TfTarnwick &window);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RegistryStore> m_store;
    QString m_language;
    QStringList m_boxes;
};

// The built catalogue sits under "app" in the directory named by TARNWICK_BINARY_DIR. If the
// variable is unset, qEnvironmentVariable gives an empty string and the root is "/app".
QString TestLocalisation::builtCatalogueRoot()
{
    return qEnvironmentVariable("TARNWICK_BINARY_DIR") + QStringLiteral("/app");
}

void TestLocalisation::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Settings are kept in a file inside the temporary directory, so no test reads what another
    // wrote.
    m_store = std::make_unique<RegistryStore>(m_dir->filePath(QStringLiteral("Tarnwick.reg")));
    m_boxes.clear();
    // Message boxes are not shown. Each one is recorded as "caption|text|icon", which runReport
    // and choosingEnglishWhileSerbian read back.
    MessageBoxes::setInterceptor([this](const QString &caption, const QString &text, int icon) {
        m_boxes << QStringLiteral("%1|%2|%3").arg(caption, text).arg(icon);
    });
    // Every data-source query is answered with no source, so the window opens with no database.
    TDataSourceLocator::setAnswerer([](const std::optional<QString> &) { return std::nullopt; });
}

// Interceptors are cleared, translation is stopped and the catalogue root is reset, so each test
// starts from Serbian with no catalogue.
void TestLocalisation::cleanup()
{
    MessageBoxes::setInterceptor({});
    TDataSourceLocator::setAnswerer({});
    i18n::stop();
    i18n::setCatalogueRoot(QString());
}

void TestLocalisation::startLanguage(const QString &code, const QString &root)
{
    m_language = code;
    i18n::setCatalogueRoot(root);
    i18n::start(code);
    // GridColumn's FieldName is kept out of translation; oneEntryCatalogue checks that a
    // translated column still shows its field.
    i18n::ignoreProperty(QStringLiteral("GridColumn"), QStringLiteral("FieldName"));
}

std::unique_ptr<TfTarnwick> TestLocalisation::makeWindow()
{
    return std::make_unique<TfTarnwick>(m_store.get(), &m_language, fixtures::recordingServices());
}

QString TestLocalisation::runReport(TfTarnwick &window)
{
    // No database is open: the report command answers with its error box.
    m_boxes.clear();
    auto *izvestaj1 = window.findChild<QAction *>(QStringLiteral("Izvestaj1"));
    // A sentinel caption makes a window without the action fail every comparison visibly.
    if (!izvestaj1)
        return QStringLiteral("(no Izvestaj1)");
    izvestaj1->trigger();
    // section 0 of "caption|text|icon" is the caption.
    return m_boxes.size() == 1 ? m_boxes.constFirst().section(u'|', 0, 0) : QString();
}

QStringList TestLocalisation::menuTitles(TfTarnwick &window)
{
    QStringList titles;
    // Only the top-level entries of the menu bar are read, in their order.
    for (QAction *a : window.menuBar()->actions())
        titles << a->text();
    return titles;
}

void TestLocalisation::englishCatalogue()
{
    startLanguage(QStringLiteral("en"), builtCatalogueRoot());
    // With the built English catalogue, translation is active.
    QVERIFY(i18n::isTranslating());
    auto w = makeWindow();
    QCOMPARE(menuTitles(*w), (QStringList{QStringLiteral("&File"), QStringLiteral("&View"),
                                          QStringLiteral("&Help")}));
    FIND_CHILD(found1, w, QAction, QStringLiteral("actDatabase"));
    QCOMPARE(found1->text(), QStringLiteral("Database..."));
    FIND_CHILD(found2, w, QMenu, QStringLiteral("Jezik1"));
    QCOMPARE(found2->title(), QStringLiteral("Language"));
    FIND_CHILD(found3, w, QLabel, QStringLiteral("lblFrom"));
    QCOMPARE(found3->text(), QStringLiteral("From"));
    FIND_CHILD(found4, w, QTabBar, QStringLiteral("tabMain"));
    QCOMPARE(found4->tabText(1), QStringLiteral("Report"));
    auto *gridRep = w->findChild<DataGrid *>(QStringLiteral("gridRep"));
    QVERIFY(gridRep);
    QCOMPARE(gridRep->emptyText(), QStringLiteral("No data to display"));
    QCOMPARE(gridRep->columnCaption(QStringLiteral("vwRepLastName")), QStringLiteral("Last name"));
    // The report with no database answers with an error box whose caption is translated.
    QCOMPARE(runReport(*w), QStringLiteral("Error"));
    // The entry of the current language is disabled and the other one stays enabled.
    FIND_CHILD(found5, w, QAction, QStringLiteral("langEnglish"));
    QVERIFY(!found5->isEnabled());
    FIND_CHILD(found6, w, QAction, QStringLiteral("langSerbian"));
    QVERIFY(found6->isEnabled());

    // The alert window is built outside the main window and still speaks English.
    TfAlert alert(m_store.get());
    QCOMPARE(alert.windowTitle(), QStringLiteral("Tarnwick alert"));
    alert.ShowAlert(QStringLiteral("Ulaz"), QStringLiteral("Petar Petrović"),
                    QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)));
    // The top line shows the date-time as "yyyy-MM-dd HH:mm:ss", then " - ", then the heading
    // passed first to ShowAlert.
    QCOMPARE(alert.lblTop()->text(), QStringLiteral("2026-03-05 14:07:09 - Ulaz"));
}

void TestLocalisation::serbianInterface_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("withCatalogue"); // the English catalogue beside the program
    QTest::addColumn<bool>("englishEnabled");
    QTest::addColumn<bool>("serbianEnabled");
    // "en" with no catalogue, "sr", and upper-case "EN" all leave the program untranslated. Only
    // the language entries that are enabled differ between them.
    QTest::newRow("en without any catalogue") << QStringLiteral("en") << false << false << true;
    QTest::newRow("sr") << QStringLiteral("sr") << true << true << false;
    QTest::newRow("EN") << QStringLiteral("EN") << true << true << true;
}

void TestLocalisation::serbianInterface()
{
    QFETCH(QString, code);
    QFETCH(bool, withCatalogue);
    QFETCH(bool, englishEnabled);
    QFETCH(bool, serbianEnabled);
    // Without a catalogue the root is the empty temporary directory.
    startLanguage(code, withCatalogue ? builtCatalogueRoot() : m_dir->path());
    QVERIFY(!i18n::isTranslating());
    QCOMPARE(i18n::catalogueFile(), QString());
    auto w = makeWindow();
    QCOMPARE(menuTitles(*w), (QStringList{QStringLiteral("&Fajl"), QStringLiteral("&Prikaz"),
                                          QStringLiteral("P&omoć")}));
    auto *gridRep = w->findChild<DataGrid *>(QStringLiteral("gridRep"));
    QVERIFY(gridRep);
    QCOMPARE(gridRep->emptyText(), QStringLiteral("Nema podataka za prikaz"));
    // The caption is compared with its trailing blank, exactly as the grid holds it.
    QCOMPARE(gridRep->columnCaption(QStringLiteral("vwRepLastName")), QStringLiteral("Prezime "));
    QCOMPARE(runReport(*w), QStringLiteral("Greška"));
    FIND_CHILD(found7, w, QAction, QStringLiteral("langEnglish"));
    QCOMPARE(found7->isEnabled(), englishEnabled);
    FIND_CHILD(found8, w, QAction, QStringLiteral("langSerbian"));
    QCOMPARE(found8->isEnabled(), serbianEnabled);
}

void TestLocalisation::choosingEnglishWhileSerbian()
{
    startLanguage(QStringLiteral("sr"), builtCatalogueRoot());
    {
        auto w = makeWindow();
        FIND_CHILD(found9, w, QAction, QStringLiteral("langEnglish"));
        // Choosing English while Serbian is running only records the choice and tells the user to
        // restart.
        found9->trigger();
        QCOMPARE(m_boxes,
                 QStringList{QStringLiteral("Obaveštenje|Morate restartovati aplikaciju|64")});
        QCOMPARE(m_language, QStringLiteral("en"));
        // Nothing is retranslated during the run; the entries follow the code.
        QCOMPARE(menuTitles(*w).constFirst(), QStringLiteral("&Fajl"));
        // Tr::tr still returns the Serbian text, because no catalogue was loaded during this run.
        QCOMPARE(Tr::tr("Greška"), QStringLiteral("Greška"));
        FIND_CHILD(found10, w, QAction, QStringLiteral("langEnglish"));
        QVERIFY(!found10->isEnabled());
        FIND_CHILD(found11, w, QAction, QStringLiteral("langSerbian"));
        QVERIFY(found11->isEnabled());
    }
    // The next run starts with the code chosen.
    i18n::stop();
    startLanguage(m_language, builtCatalogueRoot());
    auto w = makeWindow();
    QCOMPARE(menuTitles(*w).constFirst(), QStringLiteral("&File"));
}

// Each row's catalogue translates exactly one Serbian text. The other three texts must stay
// Serbian, so every text is looked up on its own.
void TestLocalisation::oneEntryCatalogue_data()
{
    QTest::addColumn<QString>("serbian");
    QTest::addColumn<Probe>("probe");
    QTest::newRow("menu entry") << QStringLiteral("Baza podataka...") << Probe::MenuEntry;
    QTest::newRow("report column caption")
        << QStringLiteral("Datum i vreme") << Probe::ColumnCaption;
    QTest::newRow("grid text") << QStringLiteral("Nema podataka za prikaz") << Probe::GridText;
    QTest::newRow("Greška") << QStringLiteral("Greška") << Probe::ErrorCaption;
}

void TestLocalisation::oneEntryCatalogue()
{
    QFETCH(QString, serbian);
    QFETCH(Probe, probe);
    // The catalogue is laid out as root/locale/en/LC_MESSAGES/default.mo, under the temporary
    // directory as root.
    const QString dir = m_dir->filePath(QStringLiteral("locale/en/LC_MESSAGES"));
    QVERIFY(QDir().mkpath(dir));
    QFile po(dir + QStringLiteral("/default.po"));
    QVERIFY(po.open(QIODevice::WriteOnly));
    // The entry with the empty msgid is the header declaring UTF-8, so that "Greška" compiles
    // correctly. The one real entry follows.
    po.write(QStringLiteral("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                            "msgid \"%1\"\nmsgstr \"Translated\"\n")
                 .arg(serbian)
                 .toUtf8());
    po.close();
    // msgfmt must be on PATH; a non-zero exit fails the test before any window is made.
    QCOMPARE(QProcess::execute(
                 QStringLiteral("msgfmt"),
                 {QStringLiteral("-o"), dir + QStringLiteral("/default.mo"), po.fileName()}),
             0);
    startLanguage(QStringLiteral("en"), m_dir->path());

    auto w = makeWindow();
    auto *gridRep = w->findChild<DataGrid *>(QStringLiteral("gridRep"));
    QVERIFY(gridRep);
    const QString column = QStringLiteral("vwRepTerminalskoVremeRegistracije");
    FIND_CHILD(found12, w, QAction, QStringLiteral("actDatabase"));
    const QString menuEntry = found12->text();
    const QString caption = gridRep->columnCaption(column);
    const QString gridText = gridRep->emptyText();
    const QString errorCaption = runReport(*w);
    QCOMPARE(menuEntry, probe == Probe::MenuEntry ? QStringLiteral("Translated")
                                                  : QStringLiteral("Baza podataka..."));
    QCOMPARE(caption, probe == Probe::ColumnCaption ? QStringLiteral("Translated")
                                                    : QStringLiteral("Datum i vreme"));
    QCOMPARE(gridText, probe == Probe::GridText ? QStringLiteral("Translated")
                                                : QStringLiteral("Nema podataka za prikaz"));
    QCOMPARE(errorCaption, probe == Probe::ErrorCaption ? QStringLiteral("Translated")
                                                        : QStringLiteral("Greška"));
    // The column still shows its field.
    QCOMPARE(gridRep->columns().at(gridRep->columnIndex(column)).fieldName,
             QStringLiteral("TerminalskoVremeRegistracije"));
}

namespace {

// The translations of the catalogue as the program sees them: read back from the compiled file.
QSet<QString> catalogueTranslations(const QString &mo)
{
    QProcess unfmt;
    // --no-wrap keeps each msgstr on one line, so a line-by-line reading sees whole strings.
    unfmt.start(QStringLiteral("msgunfmt"), {QStringLiteral("--no-wrap"), mo});
    unfmt.waitForFinished();
    QSet<QString> out;
    const QStringList lines = QString::fromUtf8(unfmt.readAllStandardOutput()).split(u'\n');
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1String("msgstr \"")))
            continue;
        // This drops the leading `msgstr "` (8 characters) and the closing quote. For example,
        // `msgstr "Error"` has 14 characters and mid(8, 5) gives "Error".
        QString text = line.mid(8, line.size() - 9);
        text.replace(QLatin1String("\\\""), QLatin1String("\""));
        text.replace(QLatin1String("\\\\"), QLatin1String("\\"));
        // Entries with an empty translation add nothing.
        if (text.isEmpty())
            continue;
        // Hints are split into tooltip and status text; Qt derives tooltips from texts
        // without their mnemonic and ellipsis.
        for (const QString &part : text.split(u'|')) {
            out << part;
            QString plain = part;
            plain.remove(u'&');
            out << plain;
            if (plain.endsWith(QLatin1String("...")))
                out << plain.chopped(3);
        }
    }
    return out;
}

void addText(QStringList &texts, const QObject *where, const QString &text)
{
    // Empty texts are skipped. Each entry reads "objectName: text", so a failure names the object
    // that showed it.
    if (!text.isEmpty())
        texts << QStringLiteral("%1: %2").arg(where->objectName(), text);
}

// Every text that a window shows of its own, hidden parts included (menus, hidden columns).
QStringList shownTexts(QWidget *window)
{
    // The walk is breadth-first over the object tree. The list grows while it is read, which is
    // why it uses an index and not an iterator.
    QStringList texts;
    addText(texts, window, window->windowTitle());
    QList<QObject *> objects{window};
    for (qsizetype i = 0; i < objects.size(); ++i) {
        QObject *o = objects.at(i);
        if (auto *w = qobject_cast<QWidget *>(o)) {
            addText(texts, o, w->toolTip());
            addText(texts, o, w->statusTip());
        }
        if (auto *label = qobject_cast<QLabel *>(o))
            addText(texts, o, label->text());
        if (auto *button = qobject_cast<QAbstractButton *>(o))
            addText(texts, o, button->text());
        if (auto *edit = qobject_cast<QLineEdit *>(o))
            addText(texts, o, edit->placeholderText());
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(o))
            addText(texts, o, spin->specialValueText());
        if (auto *menu = qobject_cast<QMenu *>(o))
            addText(texts, o, menu->title());
        // Separators are skipped. For other actions the text, tooltip and status tip are each
        // checked.
        if (auto *action = qobject_cast<QAction *>(o); action && !action->isSeparator()) {
            addText(texts, o, action->text());
            addText(texts, o, action->toolTip());
            addText(texts, o, action->statusTip());
        }
        if (auto *combo = qobject_cast<QComboBox *>(o)) {
            for (int k = 0; k < combo->count(); ++k)
                addText(texts, o, combo->itemText(k));
        }
        if (auto *tabs = qobject_cast<QTabBar *>(o)) {
            for (int k = 0; k < tabs->count(); ++k)
                addText(texts, o, tabs->tabText(k));
        }
        // A grid contributes its empty text, group prompt and every column caption, including
        // hidden columns. Its children are not walked.
        if (auto *grid = qobject_cast<DataGrid *>(o)) {
            addText(texts, o, grid->emptyText());
            addText(texts, o, grid->groupPanelPrompt());
            for (const GridColumn &c : grid->columns())
                addText(texts, o, c.caption); // an empty caption shows the field's name
            continue;                         // the grid's parts show the grid's texts
        }
        // Qt's own parts: the pickers' fields and calendars show dates, not words.
        if (qobject_cast<QDateTimeEdit *>(o) || qobject_cast<QCalendarWidget *>(o))
            continue;
        for (QObject *child : o->children())
            objects << child;
    }
    return texts;
}

} // namespace

void TestLocalisation::everyShownTextHasAnEntry()
{
    startLanguage(QStringLiteral("en"), builtCatalogueRoot());
    const QSet<QString> english = catalogueTranslations(
        builtCatalogueRoot() + QStringLiteral("/locale/en/LC_MESSAGES/default.mo"));
    // This confirms that the compiled catalogue was actually read back, so an empty set cannot
    // hide a failure.
    QVERIFY(english.contains(QStringLiteral("Error")));
    // Names and codes, the same in every language.
    const QSet<QString> notWords{QStringLiteral("Tarnwick"),
                                 QStringLiteral("English"),
                                 QStringLiteral("Srpski"),
                                 QStringLiteral("Microsoft SQL Server"),
                                 QStringLiteral("DRIVER=...;Server=..."),
                                 VersionText()};
    // A text with no Unicode letter, such as numbers or punctuation only, needs no entry.
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));

    QStringList texts;
    auto w = makeWindow();
    texts << shownTexts(w.get());
    {
        // Each window lives in its own block and is destroyed before the next one is built.
        TDlgAboutTW about(m_store.get(), w.get());
        texts << shownTexts(&about);
    }
    {
        TfAlert alert(m_store.get());
        texts << shownTexts(&alert);
    }
    {
        DataSourceDialog connection(w.get());
        texts << shownTexts(&connection);
    }
    {
        // The settings dialog as "Podešavanja..." opens it, with its hidden pages.
        bool seen = false;
        // The zero-delay timer fires inside the modal dialog's own event loop once trigger opens
        // it. It records the texts and rejects, so trigger returns. A QVERIFY there only leaves
        // the lambda, which is why seen is checked afterwards.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QCOMPARE(dialog->objectName(), QStringLiteral("DlgSettingsTW"));
            texts << shownTexts(dialog);
            seen = true;
            dialog->reject();
        });
        FIND_CHILD(settings, w.get(), QAction, "actSettings");
        settings->trigger();
        QVERIFY(seen);
    }
    // A file dialog's texts are read through its labels instead of a walk over its widgets.
    auto fileDialogTexts = [&](QFileDialog &dialog) {
        addText(texts, &dialog, dialog.windowTitle());
        for (QFileDialog::DialogLabel label :
             {QFileDialog::LookIn, QFileDialog::FileName, QFileDialog::FileType,
              QFileDialog::Accept, QFileDialog::Reject})
            addText(texts, &dialog, dialog.labelText(label));
    };
    {
        // The save dialog as the export opens it.
        QString accept;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            fileDialogTexts(*dialog);
            accept = dialog->labelText(QFileDialog::Accept);
            dialog->reject();
        });
        FileDialogs::SaveRequest request;
        request.filter = Tr::tr("Excel fajlovi (*.xls)");
        // Rejecting the dialog makes getSaveFileName return nothing. Its accept button must read
        // "Save" in English.
        QVERIFY(!FileDialogs::getSaveFileName(w.get(), request));
        QCOMPARE(accept, QStringLiteral("Save"));
    }
    {
        QFileDialog open(w.get());
        // The open dialog built here is checked directly, without being shown.
        FileDialogs::speakInterfaceLanguage(open);
        fileDialogTexts(open);
        QCOMPARE(open.labelText(QFileDialog::Accept), QStringLiteral("Open"));
    }
    {
        // The message box as the operator meets it, its standard button included.
        MessageBoxes::setInterceptor({});
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            texts << shownTexts(box);
            box->accept();
        });
        ShowMessageBox(Tr::tr("Greška"), Tr::tr("Nepoznata osoba"), IconError);
    }

    // A text made from a translated format ("Unacknowledged alarms: %1") counts as translated.
    QList<QRegularExpression> formats;
    // Each entry containing %0 to %9 becomes a pattern anchored at both ends, with its literal
    // pieces escaped and joined by ".*". For example, "Unacknowledged alarms: %1" matches
    // "Unacknowledged alarms: 3".
    static const QRegularExpression argument(QStringLiteral("%[0-9]"));
    for (const QString &e : english) {
        if (!e.contains(argument))
            continue;
        QStringList pieces = e.split(argument);
        for (QString &piece : pieces)
            piece = QRegularExpression::escape(piece);
        formats << QRegularExpression(
            QRegularExpression::anchoredPattern(pieces.join(QStringLiteral(".*"))));
    }
    auto fromFormat = [&formats](const QString &text) {
        return std::any_of(formats.cbegin(), formats.cend(), [&text](const QRegularExpression &f) {
            return f.match(text).hasMatch();
        });
    };
    QStringList missing;
    for (const QString &entry : std::as_const(texts)) {
        // Only the text after the first ": " is checked, without the object's name.
        const QString text = entry.section(QStringLiteral(": "), 1);
        if (english.contains(text) || notWords.contains(text) || !text.contains(letter) ||
            fromFormat(text))
            continue;
        missing << entry;
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
    // This proves the walk reached the settings dialog's OK button, so an empty walk cannot pass.
    QVERIFY(texts.contains(QStringLiteral("btnOK: OK")));
}

void TestLocalisation::qtOwnTexts_data()
{
    QTest::addColumn<QString>("code");
    // The texts are OK, Cancel, then the first four column headers of QFileSystemModel.
    QTest::addColumn<QStringList>("expected"); // OK, Cancel, then the file list's columns
    QTest::addColumn<QStringList>("colour");   // the colour dialog's title and its add button
    QTest::newRow("sr") << QStringLiteral("sr")
                        << QStringList{QStringLiteral("U redu"), QStringLiteral("Odustani"),
                                       QStringLiteral("Naziv"),  QStringLiteral("Veličina"),
                                       QStringLiteral("Tip"),    QStringLiteral("Izmenjeno")}
                        << QStringList{QStringLiteral("Izbor boje"),
                                       QStringLiteral("&Dodaj korisničkim bojama")};
    QTest::newRow("en") << QStringLiteral("en")
                        << QStringList{QStringLiteral("OK"),   QStringLiteral("Cancel"),
                                       QStringLiteral("Name"), QStringLiteral("Size"),
                                       QStringLiteral("Type"), QStringLiteral("Date Modified")}
                        << QStringList{QStringLiteral("Select Color"),
                                       QStringLiteral("&Add to Custom Colors")};
}

void TestLocalisation::qtOwnTexts()
{
    QFETCH(QString, code);
    QFETCH(QStringList, expected);
    // Qt's texts are installed on the first data row only and stay installed for the later rows.
    static bool installed = false;
    if (!installed) {
        i18n::installQtTexts(qApp);
        installed = true;
    }
    startLanguage(code, builtCatalogueRoot());
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QFileSystemModel files;
    QStringList shown{buttons.button(QDialogButtonBox::Ok)->text(),
                      buttons.button(QDialogButtonBox::Cancel)->text()};
    // The column headers of QFileSystemModel are read for columns 0 to 3.
    for (int c = 0; c < 4; ++c)
        shown << files.headerData(c, Qt::Horizontal).toString();
    QCOMPARE(shown, expected);

    QFETCH(QStringList, colour);
    QColorDialog dialog;
    // The non-native dialog builds its own QPushButtons, so they can be found and read.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    QStringList buttonTexts;
    for (const QPushButton *b : dialog.findChildren<QPushButton *>())
        buttonTexts << b->text();
    QCOMPARE(dialog.windowTitle(), colour.at(0));
    // On failure, the message lists every button text found.
    QVERIFY2(buttonTexts.contains(colour.at(1)), qPrintable(buttonTexts.join(u',')));
}

QTEST_MAIN(TestLocalisation)
#include "tst_Localisation.moc"
