/*
 * Translates a component's object tree in place. translateComponent walks the tree breadth-first
 * and hands each object to translateOne, which marks it with a dynamic property so that it is
 * handled only once. After the mark, it sets the locale of a popup calendar even when no catalogue
 * is in use. It then translates the readable, writable QString and QStringList properties that no
 * ignore rule matches, with the rules looked up by the object's class chain. Finally it handles
 * the texts that Qt keeps in item lists, grid columns, file dialog filters and string list models.
 * The children of a DataGrid are never visited.
 */
#include "i18n/ComponentTranslation.h"

#include "platform/catalogue/Translation.h"
#include "platform/grid/DataGrid.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QListWidget>
#include <QMetaProperty>
#include <QStringListModel>
#include <QTabBar>
#include <QTableWidget>
#include <QToolBox>
#include <QTreeWidget>

namespace tarnwick::i18n {

namespace {

// The dynamic property name, set before the isTranslating check, so a visited object is skipped by
// any later call.
const char translatedMark[] = "_tarnwick_translated";

// Qt properties typed as text that hold data or formats, not words for the operator.
void ignoreQtDataProperties()
{
    // Registers the rules once per process, because every translateComponent call comes through
    // here.
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const auto &[cls, prop] : std::initializer_list<std::pair<const char *, const char *>>{
             {"QWidget", "styleSheet"},
             {"QWidget", "windowFilePath"},
             {"QLineEdit", "text"},
             {"QLineEdit", "inputMask"},
             {"QComboBox", "currentText"},
             {"QDateTimeEdit", "displayFormat"},
             {"QTextEdit", "html"},
             {"QTextEdit", "plainText"},
             {"QTextEdit", "markdown"},
             {"QPlainTextEdit", "plainText"},
             {"QInputDialog", "textValue"},
             {"QFileDialog", "directory"},
         })
        ignoreProperty(QString::fromLatin1(cls), QString::fromLatin1(prop));
}

// For example, a class named "tarnwick::X" yields "tarnwick::X" and "X", followed by the name of
// each base class up to QObject.
QStringList classChain(const QMetaObject *meta)
{
    QStringList chain;
    for (; meta; meta = meta->superClass()) {
        const QString name = QString::fromLatin1(meta->className());
        chain << name;
        const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
        if (colons >= 0)
            chain << name.mid(colons + 2); // rules may name our classes without the namespace
    }
    return chain;
}

// Writes back only what the catalogue changes: a setter that is not needed is not called.
template <typename Get, typename Set> void translateText(Get get, Set set)
{
    // Empty texts are never looked up.
    const QString text = get();
    if (text.isEmpty())
        return;
    const QString translated = translate(text);
    if (translated != text)
        set(translated);
}

void translateProperties(QObject *object, const QStringList &chain)
{
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        // A property must be both readable and writable, since it is read, translated and written
        // back.
        if (!p.isWritable() || !p.isReadable())
            continue;
        const QString name = QString::fromLatin1(p.name());
        if (isIgnoredProperty(chain, name))
            continue;
        // Only QString and QStringList properties are touched; properties of any other type are
        // left as they are.
        if (p.typeId() == QMetaType::QString) {
            translateText([&] { return p.read(object).toString(); },
                          [&](const QString &t) { p.write(object, t); });
        } else if (p.typeId() == QMetaType::QStringList) {
            QStringList items = p.read(object).toStringList();
            bool changed = false;
            for (QString &item : items) {
                const QString t = translate(item);
                changed |= t != item;
                item = t;
            }
            // A list is written back once, and only if at least one item changed.
            if (changed)
                p.write(object, items);
        }
    }
}

// Grid columns are the collection items of a grid: their Caption is a text, their FieldName
// the link to the dataset field that the start-up rule keeps away from translation.
void translateGridColumns(DataGrid *grid)
{
    // Column rules are looked up under the single class name "GridColumn", not under a class
    // chain.
    const QStringList chain{QStringLiteral("GridColumn")};
    const bool captions = !isIgnoredProperty(chain, QStringLiteral("Caption"));
    const bool fields = !isIgnoredProperty(chain, QStringLiteral("FieldName"));
    // Works on a copy: captions reach the grid one at a time through setColumnCaption, while field
    // names reach it only through setColumns at the end.
    QList<GridColumn> columns = grid->columns();
    bool fieldsChanged = false;
    for (GridColumn &c : columns) {
        if (captions)
            translateText([&] { return c.caption; },
                          [&](const QString &t) {
                              c.caption = t;
                              grid->setColumnCaption(c.name, t);
                          });
        if (fields)
            translateText([&] { return c.fieldName; },
                          [&](const QString &t) {
                              c.fieldName = t;
                              fieldsChanged = true;
                          });
    }
    if (fieldsChanged)
        grid->setColumns(columns);
}

// The texts that Qt keeps in lists rather than in properties.
void translateLists(QObject *object)
{
    // The casts are tried in this order, and only the first type that matches is handled.
    if (auto *combo = qobject_cast<QComboBox *>(object)) {
        for (int i = 0; i < combo->count(); ++i)
            translateText([&] { return combo->itemText(i); },
                          [&](const QString &t) { combo->setItemText(i, t); });
    } else if (auto *tabs = qobject_cast<QTabBar *>(object)) {
        for (int i = 0; i < tabs->count(); ++i) {
            translateText([&] { return tabs->tabText(i); },
                          [&](const QString &t) { tabs->setTabText(i, t); });
            translateText([&] { return tabs->tabToolTip(i); },
                          [&](const QString &t) { tabs->setTabToolTip(i, t); });
            translateText([&] { return tabs->tabWhatsThis(i); },
                          [&](const QString &t) { tabs->setTabWhatsThis(i, t); });
        }
    } else if (auto *box = qobject_cast<QToolBox *>(object)) {
        for (int i = 0; i < box->count(); ++i) {
            translateText([&] { return box->itemText(i); },
                          [&](const QString &t) { box->setItemText(i, t); });
            translateText([&] { return box->itemToolTip(i); },
                          [&](const QString &t) { box->setItemToolTip(i, t); });
        }
    } else if (auto *list = qobject_cast<QListWidget *>(object)) {
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *item = list->item(i);
            translateText([&] { return item->text(); },
                          [&](const QString &t) { item->setText(t); });
            translateText([&] { return item->toolTip(); },
                          [&](const QString &t) { item->setToolTip(t); });
        }
    } else if (auto *tree = qobject_cast<QTreeWidget *>(object)) {
        // Only the tree's header texts are translated, not the texts of its items.
        if (QTreeWidgetItem *header = tree->headerItem()) {
            for (int c = 0; c < header->columnCount(); ++c)
                translateText([&] { return header->text(c); },
                              [&](const QString &t) { header->setText(c, t); });
        }
    } else if (auto *table = qobject_cast<QTableWidget *>(object)) {
        for (int c = 0; c < table->columnCount(); ++c) {
            // Columns that have no header item are skipped.
            if (QTableWidgetItem *header = table->horizontalHeaderItem(c))
                translateText([&] { return header->text(); },
                              [&](const QString &t) { header->setText(t); });
        }
    } else if (auto *dialog = qobject_cast<QFileDialog *>(object)) {
        QStringList filters = dialog->nameFilters();
        for (QString &filter : filters)
            filter = translate(filter);
        // The filters are set again only when at least one of them changed.
        if (filters != dialog->nameFilters())
            dialog->setNameFilters(filters);
    } else if (auto *grid = qobject_cast<DataGrid *>(object)) {
        translateGridColumns(grid);
    } else if (auto *strings = qobject_cast<QStringListModel *>(object)) {
        // A list of texts. Other models are left alone: the datasets' headers are field
        // names, the links of the grids' columns.
        QStringList items = strings->stringList();
        for (QString &item : items)
            item = translate(item);
        if (items != strings->stringList())
            strings->setStringList(items);
    }
}

void translateOne(QObject *object)
{
    // Skipping marked objects keeps a second call from translating an already translated text.
    if (object->property(translatedMark).toBool())
        return;
    object->setProperty(translatedMark, true);
    // Qt's calendar names months and days itself: in the interface language, while the picker
    // keeps showing its date in the operator's regional format.
    if (auto *picker = qobject_cast<QDateTimeEdit *>(object); picker && picker->calendarPopup())
        picker->calendarWidget()->setLocale(interfaceLocale());
    // Without a catalogue, the work stops after the mark and the calendar locale.
    if (!isTranslating())
        return;
    translateProperties(object, classChain(object->metaObject()));
    translateLists(object);
}

} // namespace

void translateComponent(QObject *root)
{
    if (!root)
        return;
    ignoreQtDataProperties();
    // The grid's inner parts are its own: their texts are the grid's texts, which the program
    // sets through the service, and its models hold data.
    QList<QObject *> objects{root};
    // An index is used because the list grows during the loop, giving the order root, its
    // children, then its grandchildren.
    for (qsizetype i = 0; i < objects.size(); ++i) {
        QObject *object = objects.at(i);
        translateOne(object);
        // The grid itself was handled above, through its columns; its children are not queued.
        if (qobject_cast<DataGrid *>(object))
            continue;
        for (QObject *child : object->children())
            objects << child;
    }
}

} // namespace tarnwick::i18n
