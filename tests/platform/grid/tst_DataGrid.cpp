/*
 * Tests DataGrid, a tree-view-backed grid over a table model or in-memory dataset, against fixed
 * sample data and real widget input. Helpers at the top build seven case rows and a five-column
 * definition, read displayed Ids, and locate rows and header sections on screen. Each test slot
 * builds its own TableFixture or MemDataset, attaches a fresh grid with setColumns before
 * setModel, and checks ordering, filtering, grouping, layout storage, export, drag and drop,
 * editing and signals. Exports are read back through an external Python script, and tests that
 * change the default QLocale set it back to American English before returning.
 */
#include "platform/core/Error.h"
#include "platform/core/ModelRoles.h"
#include "platform/dataset/MemDataset.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridFormats.h"
#include "platform/grid/GroupPanel.h"
#include "platform/store/RegistryStore.h"
#include "tests/platform/grid/TableFixture.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using namespace tarnwick;

namespace {

// Parses an ISO 8601 text; text that does not parse gives an invalid QDateTime.
QDateTime at(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODate);
}

// Seven rows with the cases that matter for ordering: nulls, case, a Serbian letter, integers
// beside doubles, equal values (for stability) and date-times.
QList<QVariantList> caseRows()
{
    // A default-constructed QVariant is the null value the grid sorts first when ascending and
    // shows as an empty group or filter entry; Ids run 1 to 7, so Id n is always source row n - 1,
    // which later comments such as "Id 2" rely on.
    const QVariant null;
    return {
        {1, "Zec", 10, at("2024-03-01T10:00:00"), "B"},
        {2, "ana", 9, at("2024-01-15T08:00:00"), "A"},
        {3, "Bora", 2.5, null, "B"},
        {4, null, 100, at("2023-12-31T23:59:00"), "A"},
        {5, "čaj", null, at("2024-01-15T07:59:00"), "B"},
        {6, "Dejan", -1, at("2024-02-29T12:00:00"), "A"},
        {7, "ANA", 9.0, at("2024-01-15T08:00:00"), null},
    };
}

// Field names in the same order as the values of each row in caseRows.
QStringList caseFields()
{
    return {"Id", "Name", "Num", "When", "Team"};
}

// One column per case field, in field order, each with a column name, the field it reads and a
// header caption; the captions are the texts that later assertions compare.
QList<GridColumn> caseColumns()
{
    return {GridColumn::make("colId", "Id", "Broj"), GridColumn::make("colName", "Name", "Ime"),
            GridColumn::make("colNum", "Num", "Iznos"), GridColumn::make("colWhen", "When", "Kada"),
            GridColumn::make("colTeam", "Team", "Tim")};
}

// Walks displayedRows(), which holds source row numbers in display order, and reads each row's Id;
// groupRows gets all seven Ids without expanding, so rows of collapsed groups are included.
QList<int> idsOf(const DataGrid &grid)
{
    QList<int> ids;
    for (int row : grid.displayedRows())
        ids << grid.value(row, "colId").toInt();
    return ids;
}

// The first pixel row of the viewport line that shows a source row, or -1.
QRect rowRect(DataGrid &grid, int sourceRow)
{
    // Scans only the top-level rows of the view's model and matches the source row by its Id value
    // in column 0, so it finds data rows of an ungrouped grid; with no match it returns an empty
    // QRect.
    QTreeView *view = grid.view();
    for (int r = 0; r < view->model()->rowCount(); ++r) {
        const QModelIndex i = view->model()->index(r, 0);
        if (grid.value(sourceRow, "colId") == view->model()->index(r, 0).data(Qt::EditRole))
            return view->visualRect(i);
    }
    return {};
}

QJsonObject readXls(const QString &path)
{
    // Runs the helper script on the exported file and parses the JSON it prints; on a timeout of
    // 120 seconds or a non-zero exit it logs the script's standard error and returns an empty
    // object, which makes the callers' row arrays empty.
    QProcess p;
    // Beside this file; TARNWICK_SOURCE_DIR when run by CTest from another tree.
    QString script = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/dump_xls.py";
    if (qEnvironmentVariableIsSet("TARNWICK_SOURCE_DIR"))
        script = qEnvironmentVariable("TARNWICK_SOURCE_DIR") + "/tests/platform/grid/dump_xls.py";
    p.start("/usr/bin/python3", {script, path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qWarning().noquote() << "xlrd failed:" << p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

QPoint centreOf(QWidget *from, QWidget *target)
{
    // Goes through global coordinates so the point is correct even when the two widgets are in
    // different windows, such as the grid and its column chooser.
    return from->mapFromGlobal(target->mapToGlobal(target->rect().center()));
}

// Presses on a header section and drags it to a point of another widget, in a few steps.
void dragHeader(DataGrid &grid, const QString &column, QWidget *target, QPoint targetPos = {})
{
    // Works on the header's viewport, where QHeaderView receives its mouse events, and finds the
    // section by the column's logical index.
    auto *header = qobject_cast<QHeaderView *>(grid.headerWidget());
    const int logical = grid.columnIndex(column);
    QWidget *vp = header->viewport();
    // Presses a third of the way into the section, which keeps the press on the caption and away
    // from the filter button near the section's right end that filterPopupByMouse clicks.
    const QPoint start(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 3,
                       header->height() / 2);
    // A null targetPos means the target's centre; otherwise targetPos is a point in the target's
    // own coordinates, used to drop at an edge.
    const QPoint end = targetPos.isNull() ? centreOf(vp, target)
                                          : vp->mapFromGlobal(target->mapToGlobal(targetPos));
    QTest::mousePress(vp, Qt::LeftButton, {}, start);
    // Moves in quarters so the drag starts on the header before the pointer reaches the target;
    // from (10, 12) to (90, 52) it passes (30, 22), (50, 32), (70, 42) and (90, 52).
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(vp, start + (end - start) * step / 4);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, end);
}

// Text pixels in the left part of a header section, where its caption starts.
int captionInk(QHeaderView *header, int logical)
{
    // Grabs the rendered header and counts dark pixels (grey below 100) from two pixels inside the
    // section to two fifths of its width, leaving a two-pixel margin top and bottom; with a width
    // of 100 that is 38 columns of pixels.
    const QImage img = header->viewport()->grab().toImage();
    const int left = header->sectionViewportPosition(logical);
    int ink = 0;
    for (int x = left + 2; x < left + header->sectionSize(logical) * 2 / 5; ++x) {
        for (int y = 2; y < header->height() - 2; ++y)
            ink += qGray(img.pixel(x, y)) < 100;
    }
    return ink;
}

} // namespace

// One slot per behaviour of DataGrid; Qt Test runs initTestCase first and then the other slots in
// declaration order, each data-driven slot once per row of its _data function.
class TestDataGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void orderAndFilter_data();
    void orderAndFilter();
    void groupRows();
    void itemModels();
    void followsTheModel();
    void liveListRegistrations();
    void contentStyle();
    void layoutRoundTrip();
    void layoutEdgeCases();
    void exportReadBack();
    void exportError();
    void dragHeaderOntoGroupPanel();
    void dragHeaderIntoChooser();
    void filterPopupByMouse();
    void expandCollapseByKeyboardAndMouse();
    void editableCells();
    void doubleClickAndContextMenu();
    void doubleClickOutsideDataRows();
    void focusReportedAgainAfterReset();
    void escapeClosesColumnChooser();
    void serbianCollationWhateverTheLocale();
    void dateTimeFormat_data();
    void dateTimeFormat();
};

void TestDataGrid::initTestCase()
{
    // A fixed locale for the date-time texts and the collation order.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestDataGrid::orderAndFilter_data()
{
    // Each entry is a column name followed by "+" for ascending or "-" for descending; the entries
    // are applied in order, the first being the outermost sort.
    QTest::addColumn<QStringList>("sorts"); // "colName+" ascending, "colNum-" descending
    QTest::addColumn<QString>("filterColumn");
    QTest::addColumn<QVariantList>("filterValues");
    QTest::addColumn<bool>("exclude");
    QTest::addColumn<QList<int>>("ids");

    const QVariantList none;
    // Null first, then ANA before ana (case breaks only that tie), Bora, čaj after Bora and before
    // Dejan, and Zec last.
    QTest::newRow("text: nulls first, case-insensitive, Serbian letter in place")
        << QStringList{"colName+"} << "" << none << false << QList<int>{4, 7, 2, 3, 5, 6, 1};
    // The exact reverse of the ascending order, with ana now before ANA and the null name last.
    QTest::newRow("text descending")
        << QStringList{"colName-"} << "" << none << false << QList<int>{1, 6, 5, 3, 2, 7, 4};
    // Null, -1, 2.5, then 9 (Id 2) and 9.0 (Id 7) kept in source order, 10 and 100; compared as
    // text, 100 and 10 would come before 2.5.
    QTest::newRow("numbers numerically, 9 and 9.0 equal and stable")
        << QStringList{"colNum+"} << "" << none << false << QList<int>{5, 6, 3, 2, 7, 1, 4};
    // The null date first; Id 5 at 07:59 precedes Ids 2 and 7, which share 08:00 and stay in
    // source order.
    QTest::newRow("date-times chronologically")
        << QStringList{"colWhen+"} << "" << none << false << QList<int>{3, 4, 5, 2, 7, 6, 1};
    // Null team (Id 7), then team A (2, 4, 6) and team B (1, 3, 5), each in source order.
    QTest::newRow("ties keep the source order")
        << QStringList{"colTeam+"} << "" << none << false << QList<int>{7, 2, 4, 6, 1, 3, 5};
    // Team ascending, then Num descending inside each team: A gives 100, 9, -1 (Ids 4, 2, 6) and B
    // gives 10, 2.5 and the null last (Ids 1, 3, 5).
    QTest::newRow("two sort columns") << QStringList{"colTeam+", "colNum-"} << "" << none << false
                                      << QList<int>{7, 4, 2, 6, 1, 3, 5};
    QTest::newRow("filter by ticked values")
        << QStringList{} << "colTeam" << QVariantList{"A"} << false << QList<int>{2, 4, 6};
    // Excluding A keeps the null team of Id 7 as well as team B, then sorts by name: ANA, Bora,
    // čaj, Zec.
    QTest::newRow("filter leaving values out, sorted")
        << QStringList{"colName+"} << "colTeam" << QVariantList{"A"} << true
        << QList<int>{7, 3, 5, 1};
    // A list holding one null QVariant selects only rows whose value is null.
    QTest::newRow("filter on the null value")
        << QStringList{} << "colName" << QVariantList{QVariant()} << false << QList<int>{4};
    // The integer 9 matches both 9 and 9.0, so Ids 2 and 7 pass together with Id 4's 100.
    QTest::newRow("filter numbers: 9 matches 9.0")
        << QStringList{} << "colNum" << QVariantList{9, 100} << false << QList<int>{2, 4, 7};
    QTest::newRow("filter on date-times")
        << QStringList{"colId-"} << "colWhen" << QVariantList{at("2024-01-15T08:00:00")} << false
        << QList<int>{7, 2};
}

// Runs once per data row: applies every sort level and then the optional filter, and compares the
// displayed Ids.
void TestDataGrid::orderAndFilter()
{
    QFETCH(QStringList, sorts);
    QFETCH(QString, filterColumn);
    QFETCH(QVariantList, filterValues);
    QFETCH(bool, exclude);
    QFETCH(QList<int>, ids);

    TableFixture model(caseFields(), caseRows());
    DataGrid grid;
    grid.setColumns(caseColumns());
    grid.setModel(&model);
    // chopped(1) strips the trailing sign to leave the column name; the third argument true adds
    // the column as a further sort level, which is why sortedColumns() ends up with one entry per
    // requested sort.
    for (const QString &s : sorts)
        grid.sortBy(s.chopped(1),
                    s.endsWith('+') ? SortDirection::Ascending : SortDirection::Descending, true);
    if (!filterColumn.isEmpty())
        grid.setFilter(filterColumn, filterValues, exclude);
    QCOMPARE(idsOf(grid), ids);
    QCOMPARE(grid.sortedColumns().size(), sorts.size());
}

// Covers group order and captions, grouping by two columns, sorting a grouped column, and when an
// ungrouped column returns to the header.
void TestDataGrid::groupRows()
{
    TableFixture model(caseFields(), caseRows());
    DataGrid grid;
    grid.setColumns(caseColumns());
    grid.setModel(&model);
    grid.sortBy("colNum", SortDirection::Ascending);
    grid.groupBy("colTeam");
    // Grouped first (null, A, B), sorted by number inside each group.
    QCOMPARE(idsOf(grid), (QList<int>{7, 6, 2, 4, 5, 3, 1}));
    QVERIFY(!grid.isColumnVisible("colTeam")); // a grouped column leaves the header
    QAbstractItemModel *tree = grid.view()->model();
    QCOMPARE(tree->rowCount(), 3);
    QCOMPARE(tree->index(1, 0).data().toString(), QString("Tim: A (3)"));
    QCOMPARE(tree->index(2, 0).data().toString(), QString("Tim: B (3)"));
    QCOMPARE(tree->rowCount(tree->index(1, 0)), 3);
    // Column 3 is When, which is neither a grouping nor a sort column, so the group captions and
    // counts must stay as they were.
    model.setData(model.index(0, 3), at("2025-01-01T00:00:00")); // not a key: no re-grouping
    QCoreApplication::processEvents();
    QCOMPARE(tree->index(1, 0).data().toString(), QString("Tim: A (3)"));

    // A second level under the first, and the reversed order of the first level.
    grid.groupBy("colName");
    QCOMPARE(grid.groupedColumns(), (QStringList{"colTeam", "colName"}));
    // The second level splits group A by name; ana, Dejan and the null name make three child
    // groups.
    QCOMPARE(tree->rowCount(tree->index(1, 0)), 3); // A: ana, Dejan, null
    // Sorting the grouped Team column descending reverses the group order and puts the null group
    // last: B (5, 3, 1), A (6, 2, 4), then 7.
    grid.sortBy("colTeam", SortDirection::Descending, true);
    grid.ungroup("colName");
    QCOMPARE(idsOf(grid), (QList<int>{5, 3, 1, 6, 2, 4, 7}));

    // Ungrouping gives the column back to the header only when it was shown before.
    grid.ungroup("colTeam");
    QVERIFY(grid.isColumnVisible("colTeam"));
    // Hidden before grouping, the name column stays hidden when clearGrouping removes every level.
    grid.setColumnVisible("colName", false);
    grid.groupBy("colName");
    grid.clearGrouping();
    QVERIFY(!grid.isColumnVisible("colName"));
}

// QAbstractItemModelTester checks the view's model for consistency after every change; failures
// are reported as test failures, which the final QVERIFY picks up.
void TestDataGrid::itemModels()
{
    TableFixture model(caseFields(), caseRows());
    DataGrid grid;
    grid.setColumns(caseColumns());
    grid.setModel(&model);
    QAbstractItemModelTester tester(grid.view()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.groupBy("colTeam");
    grid.groupBy("colName");
    grid.expandAll();
    grid.sortBy("colWhen", SortDirection::Descending);
    // A filter on numbers combined with two grouping levels and a sort, all while the source model
    // below is changed.
    grid.setFilter("colNum", {9, 10, 100}, false);
    model.append({8, "Zec", 9, at("2024-05-01T00:00:00"), "A"});
    model.removeFirst(2);
    // Column 4 is Team, a grouping key, so this change has to move the row into a new group C.
    model.setData(model.index(0, 4), "C");
    // The return values are ignored; these calls exercise the grid between the model's changes
    // while the tester watches.
    grid.displayedRowCount();
    model.reset(caseRows());
    grid.displayedRowCount();
    grid.clearGrouping();
    grid.displayedRowCount();
    QVERIFY(!QTest::currentTestFailed());

    // The filter popup's list of values is an item model too.
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // The popup's value list only exists once the grid is shown and the popup has been opened for
    // a column.
    grid.openFilterPopup("colTeam");
    auto *list = grid.filterPopup()->findChild<QListView *>("filterValues");
    QVERIFY(list);
    QAbstractItemModelTester listTester(list->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(list->model()->rowCount(), 3); // null, A, B
    // The null value comes first in the list and has its own caption; with no filter set, every
    // value starts ticked.
    QCOMPARE(list->model()->index(0, 0).data().toString(), QString("(prazno)"));
    QCOMPARE(list->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

void TestDataGrid::followsTheModel()
{
    TableFixture model(caseFields(), caseRows());
    DataGrid grid;
    grid.setColumns(caseColumns());
    grid.setModel(&model);
    // focusedRowChanged carries the focused source row, read from the first argument of the last
    // emission.
    QSignalSpy focus(&grid, &DataGrid::focusedRowChanged);
    grid.sortBy("colNum", SortDirection::Ascending);
    QVERIFY(grid.focusSourceRow(1)); // Id 2
    QCOMPARE(grid.focusedSourceRow(), 1);
    QCOMPARE(focus.last().at(0).toInt(), 1);

    // Rows appended at the end and removed at the front keep the focused record.
    model.append({8, "Vesna", 50, at("2024-06-01T00:00:00"), "A"});
    // Removing Id 1 from the front shifts every source row down by one, so the grid must follow
    // the record and report Id 2 as source row 0.
    model.removeFirst(1);
    QCOMPARE(grid.focusedSourceRow(), 0);
    QCOMPARE(grid.value(grid.focusedSourceRow(), "colId").toInt(), 2);
    // The new Id 8 with 50 falls between 9.0 (Id 7) and 100 (Id 4) in the ascending order.
    QCOMPARE(idsOf(grid), (QList<int>{5, 6, 3, 2, 7, 8, 4}));

    // A reset (the report run again) keeps sorting and grouping and focuses the first row.
    grid.groupBy("colTeam");
    grid.expandAll();
    QList<QVariantList> rows = caseRows();
    rows.removeLast();
    // The reset drops Id 7, the only row with a null team, so no null group remains and group A is
    // the first top-level row.
    model.reset(rows);
    QCOMPARE(grid.groupedColumns(), QStringList{"colTeam"});
    QCOMPARE(idsOf(grid), (QList<int>{6, 2, 4, 5, 3, 1}));
    QTreeView *view = grid.view();
    QCOMPARE(view->currentIndex().row(), 0);
    QVERIFY(!view->currentIndex().parent().isValid()); // the first row: group "A"
    QVERIFY(grid.isGroupExpanded({"A"}));              // and the groups stay open
    // A group row is current after the reset, so there is no focused source row and the grid
    // reports -1.
    QCOMPARE(grid.focusedSourceRow(), -1);

    // A data change in a sorted column moves the row.
    grid.clearGrouping();
    // After the reset source row 0 is Id 1 again; nulls sort first ascending, so -100 lands right
    // after Id 5.
    model.setData(model.index(0, 2), -100); // Id 1 from 10 to -100, after the null of Id 5
    QCOMPARE(idsOf(grid).mid(0, 2), (QList<int>{5, 1}));
}

void TestDataGrid::liveListRegistrations()
{
    // The live list: an in-memory dataset that gets one row per registration and is trimmed to
    // the most rows it keeps; the hidden colour columns stay readable.
    MemDataset regs({{"MediaID", FieldType::Text, 50},
                     {"LastName", FieldType::Text, 50},
                     {"NonID", FieldType::Boolean},
                     {"RegType", FieldType::Integer},
                     {"EmpID", FieldType::Text, 50}});
    regs.open();
    DataGrid grid;
    grid.setObjectName("gridRegs");
    grid.setViewName("vwRegs");
    // The list stays in the dataset's order, so source row order and display order match.
    grid.setSortingEnabled(false);
    // The fourth argument false hides a column; only LastName is shown, as visibleColumns()
    // confirms at the end.
    grid.setColumns({GridColumn::make("vwRegsMediaID", "MediaID", "", false),
                     GridColumn::make("vwRegsLastName", "LastName", "Prezime"),
                     GridColumn::make("vwRegsNonID", "NonID", "", false),
                     GridColumn::make("vwRegsRegType", "RegType", "Tip", false),
                     GridColumn::make("vwRegsEmpID", "EmpID", "ID zaposlenog", false)});
    grid.setModel(&regs);
    grid.resize(500, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    int paints = 0;
    int colourCalls = 0;
    // Counts paint events reaching the view's viewport without consuming them, since eventFilter
    // always returns false.
    struct PaintCounter : QObject
    {
        int *count;
        PaintCounter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paints);
    grid.view()->viewport()->installEventFilter(&counter);
    // Counts every call so the test can tell whether the grid asked for row colours while
    // suspended; EmpID is never set, so each row gets yellow.
    grid.setContentStyleCallback([&](int row) -> std::optional<QColor> {
        ++colourCalls;
        if (grid.value(row, "vwRegsEmpID").isNull())
            return QColor(Qt::yellow);
        return std::nullopt;
    });

    const int maxListItems = 3;
    const QStringList names{"A", "B", "C", "D"};
    for (const QString &name : names) {
        // Delivers pending paints from the previous pass before the counters are reset, so they do
        // not spill into this one.
        QCoreApplication::processEvents();
        paints = 0;
        colourCalls = 0;
        // Between beginUpdate and endUpdate the grid neither paints nor calls the style callback,
        // even when repaint() forces an immediate paint.
        grid.beginUpdate();
        const int row = regs.appendRecord({{"MediaID", name}, {"LastName", name}});
        regs.setValue(row, "NonID", false);
        regs.setValue(row, "RegType", 0);
        // Keeps only the newest three rows by removing from the front; after A, B, C and D the
        // dataset holds B, C, D.
        while (regs.rowCount() > maxListItems)
            regs.removeFirst(1);
        grid.focusSourceRow(regs.rowCount() - 1);
        grid.view()->viewport()->repaint(); // suspended: nothing is painted or asked
        QCOMPARE(paints, 0);
        QCOMPARE(colourCalls, 0);
        grid.endUpdate();
        // The single paint may arrive later, so QTRY waits for it; the processEvents and exact
        // count that follow then rule out a second paint for the same registration.
        QTRY_VERIFY(paints >= 1);
        QCoreApplication::processEvents();
        QCOMPARE(paints, 1); // one repaint per registration
        QVERIFY(colourCalls > 0);
    }
    QCOMPARE(grid.displayedRowCount(), 3);
    QCOMPARE(grid.focusedSourceRow(), 2);
    // Source row 2 is D, the last appended record, which focusSourceRow selected on the final
    // pass.
    QCOMPARE(grid.value(2, "vwRegsMediaID").toString(), QString("D")); // hidden, still readable
    QCOMPARE(grid.value(0, "vwRegsMediaID").toString(), QString("B"));
    QCOMPARE(grid.value(0, "vwRegsNonID"), QVariant(false));
    QCOMPARE(grid.visibleColumns(), QStringList{"vwRegsLastName"});
}

// Checks that the style callback colours row backgrounds, that an exception from it leaves the
// default look, and that a focused row without grid focus shows no highlight.
void TestDataGrid::contentStyle()
{
    TableFixture model(caseFields(), caseRows());
    DataGrid grid;
    grid.setColumns(caseColumns());
    grid.setModel(&model);
    const QColor red(200, 0, 0);
    // Rows stay unsorted here, so each source row is also its view row and rowRect finds it among
    // the top-level rows.
    grid.setContentStyleCallback([&](int row) -> std::optional<QColor> {
        const int id = grid.value(row, "colId").toInt();
        if (id == 3)
            throw Error("not a number"); // must leave the default look
        if (id == 1 || id == 2)
            return red;
        return std::nullopt;
    });
    // A second window with a button takes keyboard focus away from the grid, which removes the
    // selection highlight that would cover row Id 1's colour.
    QWidget other;
    auto *edit = new QPushButton("x", &other);
    grid.resize(500, 300);
    grid.show();
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.focusSourceRow(0); // Id 1, coloured
    other.activateWindow();
    edit->setFocus();
    QTRY_VERIFY(!grid.view()->hasFocus());

    const QImage image = grid.view()->viewport()->grab().toImage();
    auto colourAt = [&](int sourceRow) {
        const QRect r = rowRect(grid, sourceRow);
        // Three pixels in from the row's left edge, clear of the right-aligned Id text, so only
        // the background is sampled.
        return image.pixelColor(r.left() + 3, r.center().y()); // left of the right-aligned Id
    };
    const QColor base = grid.view()->palette().color(QPalette::Base);
    QCOMPARE(colourAt(1), red);  // Id 2
    QCOMPARE(colourAt(0), red);  // Id 1: focused, but the grid has no focus: no highlight
    QCOMPARE(colourAt(2), base); // Id 3: the callback threw
    QCOMPARE(colourAt(3), base); // Id 4: no colour
}

void TestDataGrid::layoutRoundTrip()
{
    // The store writes to a file in a temporary directory that is deleted when the test ends.
    QTemporaryDir dir;
    const QString file = dir.filePath("Tarnwick.reg");
    // Backslashes separate key levels; both grids save under this key, in a subkey named after
    // their object name and then one per column.
    const QString key = "Grids\\GridEvents";
    TableFixture model(caseFields(), caseRows());
    auto makeRep = [&] {
        auto g = std::make_unique<DataGrid>();
        g->setObjectName("vwRep");
        g->setColumns(caseColumns());
        g->setModel(&model);
        return g;
    };
    // A second view under the same key with another object name, a renamed first column and Team
    // hidden by design.
    auto makeRegs = [&] {
        auto g = std::make_unique<DataGrid>();
        g->setObjectName("vwRegs");
        QList<GridColumn> cols = caseColumns();
        cols[0].name = "vwRegsId"; // a view with other column names in the same key
        cols[4].visible = false;
        g->setColumns(cols);
        g->setModel(&model);
        return g;
    };
    {
        auto rep = makeRep();
        auto regs = makeRegs();
        rep->setColumnVisible("colWhen", false);
        rep->moveColumn("colNum", 0);
        rep->setColumnWidth("colName", 150);
        rep->sortBy("colName", SortDirection::Descending);
        rep->sortBy("colId", SortDirection::Ascending, true);
        rep->groupBy("colTeam");
        rep->setGroupPanelVisible(true);
        regs->setColumnVisible("colTeam", true);
        regs->setColumnVisible("colName", false);
        // Index 3 counts hidden columns too: the order becomes colName, colNum, colWhen, vwRegsId,
        // colTeam, and with Name hidden the visible ones are colNum, colWhen, vwRegsId, colTeam.
        regs->moveColumn("vwRegsId", 3);
        regs->setColumnWidth("colNum", 33);
        RegistryStore store(file);
        rep->saveLayout(store, key);
        regs->saveLayout(store, key); // the second save leaves the first view's entries
        store.save();
    }
    // A new store on the same file, so what is checked below comes from the saved file and not
    // from memory.
    RegistryStore store(file);
    QCOMPARE(store.load(), RegistryStore::LoadResult::Loaded);
    QVERIFY(store.hasKey(key + "\\vwRep\\colTeam"));
    QVERIFY(store.hasKey(key + "\\vwRegs\\vwRegsId"));

    auto rep = makeRep();
    auto regs = makeRegs();
    rep->restoreLayout(store, key);
    regs->restoreLayout(store, key);
    QCOMPARE(rep->visibleColumns(), (QStringList{"colNum", "colId", "colName"}));
    QCOMPARE(rep->columnWidth("colName"), 150);
    QCOMPARE(rep->sortedColumns(), (QStringList{"colName", "colId"}));
    QCOMPARE(rep->groupedColumns(), QStringList{"colTeam"});
    QVERIFY(rep->isGroupPanelVisible());
    // Grouped by team and sorted by name descending with nulls last: 7; Dejan, ana, null (6, 2,
    // 4); Zec, čaj, Bora (1, 5, 3).
    QCOMPARE(idsOf(*rep), (QList<int>{7, 6, 2, 4, 1, 5, 3}));
    rep->ungroup("colTeam");
    // The grouped column was visible before grouping, so ungrouping after a restore shows it
    // again.
    QVERIFY(rep->isColumnVisible("colTeam")); // it was shown before it was grouped

    QCOMPARE(regs->visibleColumns(), (QStringList{"colNum", "colWhen", "vwRegsId", "colTeam"}));
    QCOMPARE(regs->columnWidth("colNum"), 33);
    QVERIFY(regs->groupedColumns().isEmpty());
    QVERIFY(!regs->isGroupPanelVisible());
}

void TestDataGrid::layoutEdgeCases()
{
    const QString key = "Grids\\GridEvents";
    TableFixture model(caseFields(), caseRows());
    // The store is never loaded or saved; it starts empty and only holds the values set below.
    RegistryStore store(QDir::temp().filePath("unused.reg"));
    DataGrid grid;
    grid.setObjectName("vwRep");
    grid.setColumns(caseColumns());
    grid.setModel(&model);
    // The visible columns as designed, for comparison after restoring from an empty store.
    const QStringList designed = grid.visibleColumns();

    grid.restoreLayout(store, key); // nothing stored: the designed layout stays
    QCOMPARE(grid.visibleColumns(), designed);

    // A stored column the view lacks is passed over; columns not stored keep their design.
    store.setValue(key + "\\vwRep\\colGone", "Visible", RegValue::number(1));
    store.setValue(key + "\\vwRep\\colGone", "Index", RegValue::number(0));
    store.setValue(key + "\\vwRep\\colWhen", "Visible", RegValue::number(0));
    store.setValue(key + "\\vwRep\\colWhen", "Width", RegValue::number(222));
    store.setValue(key + "\\vwRep\\colTeam", "Index", RegValue::number(0));
    grid.restoreLayout(store, key);
    // Team moves to index 0 and When is hidden; the other columns keep their designed order behind
    // it.
    QCOMPARE(grid.visibleColumns(), (QStringList{"colTeam", "colId", "colName", "colNum"}));
    // A hidden column still takes the stored width.
    QCOMPARE(grid.columnWidth("colWhen"), 222);
    QCOMPARE(grid.columnIndex("colGone"), -1);

    // Filters are not part of the layout.
    grid.setFilter("colTeam", {"A"});
    grid.saveLayout(store, key);
    DataGrid again;
    again.setObjectName("vwRep");
    again.setColumns(caseColumns());
    again.setModel(&model);
    again.restoreLayout(store, key);
    QVERIFY(!again.isFiltered("colTeam"));
    // All seven rows show because the restored grid has no filter.
    QCOMPARE(again.displayedRowCount(), 7);
    QVERIFY(store.hasKey(key + "\\vwRep\\colGone")); // saving does not clear the key
}

void TestDataGrid::exportReadBack()
{
    // Checks the .xls export through the helper script, whose JSON has sheets with rows of cells,
    // each cell with a type and a value.
    QTemporaryDir dir;
    TableFixture model(caseFields(), caseRows());
    DataGrid grid;
    grid.setColumns(caseColumns());
    grid.setModel(&model);
    grid.setColumnVisible("colId", false);
    grid.moveColumn("colWhen", 0);
    grid.sortBy("colNum", SortDirection::Descending);
    grid.groupBy("colTeam");
    grid.expandAll();
    // setGroupExpanded takes the path of group keys and returns whether such a group exists.
    QVERIFY(grid.setGroupExpanded({"B"}, false)); // its rows are left out

    const QString path = dir.filePath("grid.xls");
    grid.exportToXls(path);
    const QJsonObject book = readXls(path);
    const QJsonArray rows = book["sheets"].toArray().at(0).toObject()["rows"].toArray();
    auto cell = [&](int r, int c) { return rows.at(r).toArray().at(c).toObject(); };
    auto texts = [&](int r) {
        QStringList t;
        for (const QJsonValue &v : rows.at(r).toArray())
            t << v.toObject()["value"].toVariant().toString();
        return t;
    };
    // Header, group null with row 7, group A with 4, 2, 6, group B collapsed.
    QCOMPARE(rows.size(), 1 + 2 + 4 + 1);
    // Id is hidden and Team is grouped, so the header holds the captions of When, Name and Num in
    // display order.
    QCOMPARE(texts(0), (QStringList{"Kada", "Ime", "Iznos"}));
    // The null group's key is empty, which leaves two spaces between the caption and the count.
    QCOMPARE(cell(1, 0)["value"].toString(), QString("Tim:  (1)"));
    QCOMPARE(cell(2, 0)["type"].toString(), QString("date"));
    QCOMPARE(cell(2, 0)["value"].toString(), QString("2024-01-15 08:00:00"));
    QCOMPARE(cell(2, 1)["type"].toString(), QString("text"));
    QCOMPARE(cell(2, 1)["value"].toString(), QString("ANA"));
    QCOMPARE(cell(2, 2)["type"].toString(), QString("number"));
    QCOMPARE(cell(3, 0)["value"].toString(), QString("Tim: A (3)"));
    // Team A sorted by Num descending: Id 4 (100, null name), then ana with 9 and Dejan with -1.
    QCOMPARE(cell(4, 2)["value"].toDouble(), 100.0);
    QCOMPARE(cell(4, 1)["type"].toString(), QString("empty")); // a null name
    QCOMPARE(cell(5, 1)["value"].toString(), QString("ana"));
    QCOMPARE(cell(6, 2)["value"].toDouble(), -1.0);
    QCOMPARE(cell(7, 0)["value"].toString(), QString("Tim: B (3)"));

    // Ungrouped, the rows in their sorted order and Unicode texts intact.
    grid.clearGrouping();
    grid.exportToXls(path);
    const QJsonArray flat = readXls(path)["sheets"].toArray().at(0).toObject()["rows"].toArray();
    // Without grouping there are a header and seven data rows, and Team is a column again.
    QCOMPARE(flat.size(), 8);
    QCOMPARE(flat.at(0).toArray().size(), 4); // Kada, Ime, Iznos, Tim
    // The last data row is Id 5, whose null Num sorts last in descending order; its name tests
    // non-ASCII text.
    QCOMPARE(flat.at(7).toArray().at(1).toObject()["value"].toString(), QString("čaj"));
    QCOMPARE(flat.at(1).toArray().at(2).toObject()["value"].toDouble(), 100.0);
    // Row 3 is Id 2's 9, after 100 and 10; the integer reads back as the number 9.0.
    QCOMPARE(flat.at(3).toArray().at(2).toObject()["value"].toDouble(), 9.0);
}

void TestDataGrid::exportError()
{
    TableFixture model(caseFields(), caseRows());
    DataGrid grid;
    // Without setColumns the grid makes one column per model field, named by the field.
    grid.setModel(&model); // no declared columns: one per field
    QCOMPARE(grid.visibleColumns(), caseFields());
    // The folder does not exist, so the write fails and the grid has to raise its Error rather
    // than fail silently.
    QVERIFY_THROWS_EXCEPTION(Error, grid.exportToXls("/nonexistent-folder/x/grid.xls"));
}

void TestDataGrid::dragHeaderOntoGroupPanel()
{
    TableFixture model(caseFields(), caseRows());
    DataGrid grid;
    grid.setColumns(caseColumns());
    grid.setModel(&model);
    grid.setGroupPanelPrompt("Ovde mišem dovucite kolone po kojima želite da grupišete podatke");
    // The signal fires once when the panel is switched on, before the grid is first shown.
    QSignalSpy panelSpy(&grid, &DataGrid::groupPanelVisibleChanged);
    grid.setGroupPanelVisible(true);
    QCOMPARE(panelSpy.count(), 1);
    grid.resize(700, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QWidget *panel = grid.groupPanel();
    QTRY_VERIFY(panel->isVisible());

    dragHeader(grid, "colTeam", panel);
    QCOMPARE(grid.groupedColumns(), QStringList{"colTeam"});
    QVERIFY(!grid.isColumnVisible("colTeam"));
    // The grouping changes at once, while the view's model may update only after an event is
    // processed, hence the QTRY.
    QTRY_COMPARE(grid.view()->model()->rowCount(), 3); // the view follows at the next event

    // A second header dropped left of the first box becomes the outer level.
    dragHeader(grid, "colName", panel, QPoint(2, panel->height() / 2));
    QCOMPARE(grid.groupedColumns(), (QStringList{"colName", "colTeam"}));

    // Dragging a header away hides its column; moving one along the header reorders.
    dragHeader(grid, "colNum", grid.view()->viewport(), QPoint(100, 200));
    QVERIFY(!grid.isColumnVisible("colNum"));
    auto *header = qobject_cast<QHeaderView *>(grid.headerWidget());
    // Dropped at the far left of the header; Name and Team are grouped and Num is hidden, so only
    // When and Id remain, When now first.
    dragHeader(grid, "colWhen", header->viewport(), QPoint(2, header->height() / 2));
    QCOMPARE(grid.visibleColumns(), (QStringList{"colWhen", "colId"}));

    // Escape during a drag drops nothing.
    {
        const int li = grid.columnIndex("colId");
        QWidget *vp = header->viewport();
        // Ten pixels into the Id section so the press lands on its caption.
        const QPoint start(header->sectionViewportPosition(li) + 10, header->height() / 2);
        const QPoint end = centreOf(vp, panel);
        QTest::mousePress(vp, Qt::LeftButton, {}, start);
        QTest::mouseMove(vp, (start + end) / 2);
        QTest::mouseMove(vp, end);
        QWidget *image = grid.findChild<QWidget *>("columnDragImage");
        QVERIFY(image && image->isVisible()); // the floating caption follows the mouse
        // Escape reaches the view while the mouse is still held; the release afterwards must not
        // count as a drop.
        QTest::keyClick(grid.view(), Qt::Key_Escape);
        QVERIFY(!image->isVisible());
        QTest::mouseRelease(vp, Qt::LeftButton, {}, end);
        QCOMPARE(grid.groupedColumns(), (QStringList{"colName", "colTeam"}));
        QVERIFY(grid.isColumnVisible("colId"));
    }

    // A click on a header sorts by it; on the filter button it opens the popup instead.
    const int id = grid.columnIndex("colId");
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(id) + 10, header->height() / 2));
    QCOMPARE(grid.sortedColumns(), QStringList{"colId"});

    // A click on a grouping box turns its order round; a box dragged back onto the header
    // ungroups and shows its column there again.
    auto *boxes = qobject_cast<GroupPanel *>(panel);
    QVERIFY(boxes);
    const int name = grid.columnIndex("colName");
    QCOMPARE(grid.columns()[name].sort, SortDirection::Ascending);
    // Name groups ascending put the null name first, so Id 4 (source row 3) leads; descending puts
    // Zec (source row 0) first.
    QCOMPARE(grid.displayedRows().first(), 3); // the row without a name
    QTest::mouseClick(panel, Qt::LeftButton, {}, boxes->boxRect(0).center());
    QCOMPARE(grid.columns()[name].sort, SortDirection::Descending);
    QCOMPARE(grid.displayedRows().first(), 0); // "Zec"
    QCOMPARE(grid.groupedColumns(), (QStringList{"colName", "colTeam"}));
    const QPoint from = boxes->boxRect(0).center();
    // The box is dropped near the left end of the header, so the column returns there as the first
    // visible column.
    const QPoint to = panel->mapFromGlobal(header->viewport()->mapToGlobal(QPoint(2, 5)));
    QTest::mousePress(panel, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(panel, from + (to - from) * step / 4);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, to);
    QCOMPARE(grid.groupedColumns(), QStringList{"colTeam"});
    QCOMPARE(grid.visibleColumns().first(), QStringLiteral("colName"));
}

void TestDataGrid::dragHeaderIntoChooser()
{
    TableFixture model(caseFields(), caseRows());
    DataGrid grid;
    QList<GridColumn> cols = caseColumns();
    // Index 3 is colWhen, which starts hidden and so is the one entry in the chooser.
    cols[3].visible = false; // colWhen starts hidden
    grid.setColumns(cols);
    grid.setModel(&model);
    grid.resize(600, 300);
    // The chooser cannot open before the grid has been on screen; showColumnChooser returns false
    // then and true once hasBeenShown() holds.
    QVERIFY(!grid.showColumnChooser()); // never on screen yet: nothing opens
    QVERIFY(!grid.isColumnChooserVisible());
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QVERIFY(grid.hasBeenShown());
    QVERIFY(grid.showColumnChooser());
    QWidget *chooser = grid.columnChooser();
    // Places the chooser right of the grid so it does not cover the header or the data rows used
    // as drop targets.
    chooser->move(grid.mapToGlobal(QPoint(grid.width() + 40, 0)));
    QVERIFY(QTest::qWaitForWindowExposed(chooser));
    auto *list = chooser->findChild<QListWidget *>("columnChooserList");
    QVERIFY(list);
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QString("Kada"));

    dragHeader(grid, "colNum", list->viewport());
    QVERIFY(!grid.isColumnVisible("colNum"));
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QString("Iznos"));

    // Back from the chooser onto the header, before the first column.
    auto *header = qobject_cast<QHeaderView *>(grid.headerWidget());
    // After Iznos was added, Kada is the list's second item.
    const QPoint start = list->visualItemRect(list->item(1)).center(); // "Kada"
    const QPoint end = list->viewport()->mapFromGlobal(
        header->viewport()->mapToGlobal(QPoint(3, header->height() / 2)));
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, start);
    // A short move first starts the drag inside the list before the pointer jumps to the header.
    QTest::mouseMove(list->viewport(), start + QPoint(0, 10));
    QTest::mouseMove(list->viewport(), end);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, end);
    // When dropped before the first column; Num stays hidden and leaves the list by the end, which
    // keeps only Iznos.
    QCOMPARE(grid.visibleColumns(), (QStringList{"colWhen", "colId", "colName", "colTeam"}));
    QCOMPARE(list->count(), 1);
}

void TestDataGrid::filterPopupByMouse()
{
    TableFixture model(caseFields(), caseRows());
    DataGrid grid;
    grid.setColumns(caseColumns());
    grid.setModel(&model);
    grid.setEmptyText("Nema podataka za prikaz");
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    auto *header = qobject_cast<QHeaderView *>(grid.headerWidget());
    const int team = grid.columnIndex("colTeam");
    // Nine pixels in from the section's right end, where the filter button sits while filtering is
    // enabled.
    const QPoint button(header->sectionViewportPosition(team) + header->sectionSize(team) - 9,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, button);
    QWidget *popup = grid.filterPopup();
    QVERIFY(popup && popup->isVisible());
    QVERIFY(grid.sortedColumns().isEmpty()); // the button does not sort
    auto *list = popup->findChild<QListView *>("filterValues");
    QVERIFY(list);
    QCOMPARE(list->model()->rowCount(), 3);

    // Untick B: the rows of B go, the others stay.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(2, 0)).center());
    QVERIFY(grid.isFiltered("colTeam"));
    QCOMPARE(idsOf(grid), (QList<int>{2, 4, 6, 7}));
    QVERIFY(popup->isVisible());          // ticks apply at once, the popup stays
    // Space toggles the current item, which the mouse click made B: first ticked again for all
    // seven rows, then unticked once more.
    QTest::keyClick(list, Qt::Key_Space); // B, the current value, ticked again
    QCOMPARE(grid.displayedRowCount(), 7);
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(idsOf(grid), (QList<int>{2, 4, 6, 7}));

    // filterNone unticks every value, so no row passes; filterAll ticks them all, which removes
    // the filter entirely.
    QTest::mouseClick(popup->findChild<QPushButton *>("filterNone"), Qt::LeftButton);
    QCOMPARE(grid.displayedRowCount(), 0);
    QTest::mouseClick(popup->findChild<QPushButton *>("filterAll"), Qt::LeftButton);
    QVERIFY(!grid.isFiltered("colTeam"));
    QCOMPARE(grid.displayedRowCount(), 7);

    // With filtering off the header has no buttons and a click there sorts; the sorted
    // header keeps its caption beside the arrow.
    popup->hide();
    grid.setFilteringEnabled(false);
    // The caption ink is measured before sorting, so the comparison after the click shows the sort
    // arrow left the caption's start unchanged.
    const int inkBefore = captionInk(header, team);
    QVERIFY(inkBefore > 10);
    // The same point that opened the popup now lies on the plain header section and sorts.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, button);
    QCOMPARE(grid.sortedColumns(), QStringList{"colTeam"});
    QVERIFY(!popup->isVisible());
    QCOMPARE(captionInk(header, team), inkBefore);
}

void TestDataGrid::expandCollapseByKeyboardAndMouse()
{
    TableFixture model(caseFields(), caseRows());
    DataGrid grid;
    grid.setColumns(caseColumns());
    grid.setModel(&model);
    grid.groupBy("colTeam");
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QTreeView *view = grid.view();
    view->setFocus();
    // Row 0 is the null group and row 1 is group A; groups start collapsed.
    QVERIFY(!grid.isGroupExpanded({"A"})); // groups start collapsed
    view->setCurrentIndex(view->model()->index(1, 0));
    QTest::keyClick(view, Qt::Key_Right);
    QVERIFY(grid.isGroupExpanded({"A"}));
    QTest::keyClick(view, Qt::Key_Left);
    QVERIFY(!grid.isGroupExpanded({"A"}));

    // The B group row is hit on column 2 to show that a double click anywhere on the group row
    // opens it, not only on the first column.
    const QRect b = view->visualRect(view->model()->index(2, 2)); // on a later column
    const QPoint onB = b.center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onB);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, onB);
    QVERIFY(grid.isGroupExpanded({"B"}));

    // Focusing a row inside a collapsed group opens it.
    grid.collapseAll();
    // Source row 5 is Id 6 in team A; focusing it must open A so the row can be current.
    QVERIFY(grid.focusSourceRow(5)); // Id 6, team A
    QVERIFY(grid.isGroupExpanded({"A"}));
    QCOMPARE(grid.focusedSourceRow(), 5);
}

void TestDataGrid::editableCells()
{
    // The service list: editable cells, sorted by computer, no filter buttons.
    TableFixture model({"Computer", "IPPort", "ComPort"},
                       {{"pc-b", 15027, 1}, {"pc-a", 15028, 2}, {"pc-c", 15029, 3}});
    DataGrid grid;
    grid.setObjectName("vwPorvik");
    QList<GridColumn> cols{GridColumn::make("vwPorvikComputer", "Computer", "Računar", true, 267),
                           GridColumn::make("vwPorvikIPPort", "IPPort", "IP port", true, 76),
                           GridColumn::make("vwPorvikComPort", "ComPort", "Com port", false)};
    // A sort set in the column definition applies as soon as the model is attached, with no sortBy
    // call.
    cols[0].sort = SortDirection::Ascending;
    grid.setColumns(cols);
    grid.setEditable(true);
    grid.setRowSelect(false);
    grid.setFilteringEnabled(false);
    grid.setModel(&model);
    grid.resize(500, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCOMPARE(grid.displayedRows(), (QList<int>{1, 0, 2}));

    QTreeView *view = grid.view();
    // View row 2 is pc-c, source row 2, and column 1 is its IP port.
    const QModelIndex port = view->model()->index(2, 1); // pc-c's port
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(port).center());
    // An open editor shows as a focused widget inside the viewport other than the view itself.
    auto editorOpen = [&] {
        QWidget *f = QApplication::focusWidget();
        return f && f != view && view->viewport()->isAncestorOf(f);
    };
    QCOMPARE(view->currentIndex(), port);
    QVERIFY(!editorOpen()); // the first click only focuses
    QTest::keyClick(view, Qt::Key_F2);
    QVERIFY(editorOpen());
    QWidget *editor = QApplication::focusWidget();
    // Ctrl+A selects the existing text so the typed digits replace it rather than add to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "16000");
    QTest::keyClick(editor, Qt::Key_Return);
    // The edit reaches the model through setData once Return commits it; edits() counts one write.
    QTRY_COMPARE(model.data(model.index(2, 1), Qt::EditRole).toInt(), 16000);
    QCOMPARE(model.edits(), 1);

    // Renaming re-sorts, and the edited record stays focused.
    grid.focusSourceRow(2);
    // Renaming to pc-0 moves the focused record to the front; focus follows the record, not the
    // display position.
    model.setData(model.index(2, 0), "pc-0");
    QCOMPARE(grid.displayedRows(), (QList<int>{2, 1, 0}));
    QCOMPARE(grid.focusedSourceRow(), 2);
}

void TestDataGrid::doubleClickAndContextMenu()
{
    TableFixture model(caseFields(), caseRows());
    DataGrid grid;
    grid.setColumns(caseColumns());
    grid.setModel(&model);
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy dbl(&grid, &DataGrid::rowDoubleClicked);
    QSignalSpy menu(&grid, &DataGrid::contextMenuRequested);
    QTreeView *view = grid.view();
    // Unsorted and ungrouped, view row 2 is source row 2, so the signal's argument must be 2.
    const QPoint third = view->visualRect(view->model()->index(2, 1)).center();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, third);
    QCOMPARE(dbl.count(), 1);
    QCOMPARE(dbl.at(0).at(0).toInt(), 2);
    // A context-menu event is sent directly to the viewport; the grid's signal carries the global
    // position of the click.
    QContextMenuEvent event(QContextMenuEvent::Mouse, third, view->viewport()->mapToGlobal(third));
    QCoreApplication::sendEvent(view->viewport(), &event);
    QCOMPARE(menu.count(), 1);
    QCOMPARE(menu.at(0).at(0).toPoint(), view->viewport()->mapToGlobal(third));
}

void TestDataGrid::doubleClickOutsideDataRows()
{
    // Below the last row, and on a grid without rows: the grid's double click all the same.
    TableFixture model(caseFields(), caseRows());
    DataGrid grid;
    grid.setColumns(caseColumns());
    grid.setModel(&model);
    grid.resize(600, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy rows(&grid, &DataGrid::rowDoubleClicked);
    QSignalSpy any(&grid, &DataGrid::doubleClicked);
    QWidget *vp = grid.view()->viewport();
    // Five pixels above the viewport's bottom, below the seven rows; the QVERIFY proves no index
    // is there.
    const QPoint below(20, vp->height() - 5);
    QVERIFY(!grid.view()->indexAt(below).isValid());
    QTest::mouseDClick(vp, Qt::LeftButton, {}, below);
    QCOMPARE(any.count(), 1);
    QCOMPARE(rows.count(), 0);
    // With no rows at all, any point in the viewport is outside data rows.
    model.reset({});
    QTest::mouseDClick(vp, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(any.count(), 2);
    // A group row opens or closes its group and is no double click on the grid.
    model.reset(caseRows());
    grid.groupBy("colTeam");
    QCOMPARE(grid.displayedRowCount(), 7); // the grouping is in place
    const QPoint group = grid.view()->visualRect(grid.view()->model()->index(0, 1)).center();
    // The group row is hit on column 1; the count stays at 2 because a group row is no double
    // click on the grid.
    QTest::mouseDClick(vp, Qt::LeftButton, {}, group);
    QCOMPARE(any.count(), 2);
}

void TestDataGrid::focusReportedAgainAfterReset()
{
    // A report run again: its first row is source row 0 as before, and still news to whoever
    // loads what belongs to the focused row.
    TableFixture model(caseFields(), caseRows());
    DataGrid grid;
    grid.setColumns(caseColumns());
    grid.setModel(&model);
    QSignalSpy focus(&grid, &DataGrid::focusedRowChanged);
    // Attaching the model focuses the first row; the spy is cleared so only the reset's emission
    // is counted.
    QCOMPARE(grid.focusedSourceRow(), 0);
    focus.clear();
    model.reset(caseRows());
    QCOMPARE(grid.focusedSourceRow(), 0);
    // The focused row is 0 both before and after, yet the reset emits focusedRowChanged once.
    QCOMPARE(focus.count(), 1);
    QCOMPARE(focus.at(0).at(0).toInt(), 0);
}

void TestDataGrid::escapeClosesColumnChooser()
{
    TableFixture model(caseFields(), caseRows());
    DataGrid grid;
    QList<GridColumn> cols = caseColumns();
    cols[3].visible = false;
    grid.setColumns(cols);
    grid.setModel(&model);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QVERIFY(grid.showColumnChooser());
    QWidget *chooser = grid.columnChooser();
    QVERIFY(QTest::qWaitForWindowExposed(chooser));
    auto *list = chooser->findChild<QListWidget *>("columnChooserList");
    // The chooser is its own window; activating it and focusing its list makes Escape reach it.
    chooser->activateWindow();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Escape);
    QTRY_VERIFY(!grid.isColumnChooserVisible());
}

void TestDataGrid::serbianCollationWhateverTheLocale()
{
    // Names in the order of the Serbian Latin alphabet, including letters with diacritics and the
    // digraph Dž placed after D and before Đ.
    const QStringList serbian = {"Cvetić", "Čolić", "Ćosić", "Dabić", "Džajić",
                                 "Đokić",  "Savić", "Šarac", "Zorić", "Žarković"};
    // The default locale changes for each pass while the expected order stays the same, so the
    // grid's order must not depend on it.
    for (const QLocale &process : {QLocale::c(), QLocale(QLocale::Serbian, QLocale::Serbia),
                                   QLocale(QLocale::English, QLocale::UnitedStates)}) {
        QLocale::setDefault(process);
        QList<QVariantList> rows;
        // Rows are added in reverse so a grid that kept the source order would fail.
        for (int i = serbian.size() - 1; i >= 0; --i)
            rows.append({i, serbian[i], 0, QDateTime(), "A"});
        TableFixture model(caseFields(), rows);
        DataGrid grid;
        grid.setColumns(caseColumns());
        grid.setModel(&model);
        grid.sortBy("colName", SortDirection::Ascending);
        QStringList shown;
        for (int row : grid.displayedRows())
            shown << grid.value(row, "colName").toString();
        QCOMPARE(shown, serbian);
    }
    // Restores the locale set in initTestCase for the slots that follow.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestDataGrid::dateTimeFormat_data()
{
    // Each row pairs a locale with the exact text expected for 21:53:07 on the 11th of December
    // 2026.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Serbian: four-digit year, seconds")
        << QLocale(QLocale::Serbian, QLocale::LatinScript, QLocale::Serbia)
        << "11.12.2026. 21:53:07";
    QTest::newRow("American: twelve hours with seconds")
        << QLocale(QLocale::English, QLocale::UnitedStates) << "12/11/2026 9:53:07 PM";
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "11.12.2026 21:53:07";
    QTest::newRow("C") << QLocale::c() << "11 Dec 2026 21:53:07";
    QTest::newRow("Croatian: time zone in brackets dropped")
        << QLocale(QLocale::Croatian, QLocale::Croatia) << "11. 12. 2026. 21:53:07";
}

void TestDataGrid::dateTimeFormat()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, shown);
    const QDateTime when(QDate(2026, 12, 11), QTime(21, 53, 7));
    // Checks the format from gridDateTimeFormat directly, then the same text as the grid's cell
    // shows it.
    QCOMPARE(locale.toString(when, gridDateTimeFormat(locale)), shown);
    // What the grid's cell shows, under that locale.
    QLocale::setDefault(locale);
    TableFixture model(caseFields(), {{1, "a", 1, when, "A"}});
    DataGrid grid;
    grid.setColumns(caseColumns());
    grid.setModel(&model);
    // Column 3 of the view is colWhen, formatted under the default locale just set.
    QCOMPARE(grid.view()->model()->index(0, 3).data().toString(), shown);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Creates the application object that the widget tests need and runs every slot of TestDataGrid.
QTEST_MAIN(TestDataGrid)
#include "tst_DataGrid.moc"
