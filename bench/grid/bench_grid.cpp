// End-to-end timings of the data grid on 100,000 report-like rows: what the operator waits for
// after a header click, a drop on the grouping panel, a filter button, a repaint or an export.
// Each figure includes the view's relayout and one repaint of the visible rows, since that is
// when the result is on screen. Run on the offscreen platform:
//   QT_QPA_PLATFORM=offscreen bench_grid [rows]
#include "bench/grid/ReportSample.h"
#include "platform/grid/DataGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

using namespace tarnwick;

namespace {

// Milliseconds over a measure() call's runs.
struct Figure
{
    double median = 0;
    double best = 0;
};

// Only work is timed; prepare runs untimed before each run. The median is the element at size/2 of
// the sorted times, the upper middle for an even count (run 1 of 0..2 for 3 runs).
Figure measure(int runs, const std::function<void()> &prepare, const std::function<void()> &work)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front()};
}

void report(const char *what, const Figure &f)
{
    std::printf("| %-62s | %9.2f | %9.2f |\n", what, f.median, f.best);
    // Flushing shows each line as it is measured, before the slower figures that follow.
    std::fflush(stdout);
}

std::unique_ptr<DataGrid> makeGrid(MemDataset &data)
{
    auto grid = std::make_unique<DataGrid>();
    grid->setObjectName("vwRep");
    grid->setColumns(reportColumns());
    grid->setModel(&data);
    const DataGrid *g = grid.get();
    // The colour rule reads values from this grid through the captured pointer, so it names the
    // grid's own columns.
    grid->setContentStyleCallback([g](int row) { return reportRowColour(*g, row); });
    grid->resize(1000, 800);
    grid->show();
    // Showing, processing events and painting once here keep the first layout and paint out of the
    // timed work.
    QCoreApplication::processEvents();
    grid->view()->viewport()->repaint();
    return grid;
}

// The result as the operator sees it: the index rebuilt, the view laid out and painted.
void settle(DataGrid &grid)
{
    // Called for its side effect: it makes the grid rebuild its row index now, inside the timing;
    // repaint() then paints synchronously.
    grid.displayedRowCount();
    grid.view()->viewport()->repaint();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // atoi gives 0 for a non-numeric argument.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    QElapsedTimer fill;
    fill.start();
    auto data = makeReportSample(rows);
    std::printf("rows: %d, columns: %d (filled in %.0f ms)\n\n", data->rowCount(),
                data->columnCount(), double(fill.elapsed()));
    std::printf("| %-62s | %9s | %9s |\n", "Operation (100,000 rows unless said)", "median ms",
                "best ms");
    std::printf("|%s|%s|%s|\n", std::string(64, '-').c_str(), std::string(11, '-').c_str(),
                std::string(11, '-').c_str());

    std::unique_ptr<DataGrid> grid;
    auto fresh = [&] {
        // Resetting first destroys the old grid before the new one is built, so each first-time
        // run starts without the previous grid's sorting, grouping or filter state.
        grid.reset();
        grid = makeGrid(*data);
    };

    // "paint" as a second argument measures the painting alone (for profiling).
    const bool paintOnly = argc > 2 && std::string(argv[2]) == "paint";
    // Even with only painting measured, a grid must exist for the paint timings below.
    if (paintOnly)
        fresh();
    else {
        report("sort by a text column, first time (LastName, ~400 values)", measure(5, fresh, [&] {
                   grid->sortBy("vwRepLastName", SortDirection::Ascending);
                   settle(*grid);
               }));
        // No prepare: each run reverses the grid left sorted by LastName, reading the direction
        // from columns()[1], LastName's position in reportColumns.
        report("sort by the same column again (reverse order)",
               measure(
                   5, [] {},
                   [&] {
                       grid->sortBy("vwRepLastName",
                                    grid->columns()[1].sort == SortDirection::Ascending
                                        ? SortDirection::Descending
                                        : SortDirection::Ascending);
                       settle(*grid);
                   }));
        report("sort by date-time, first time (100,000 distinct values)", measure(5, fresh, [&] {
                   grid->sortBy("vwRepTerminalskoVremeRegistracije", SortDirection::Ascending);
                   settle(*grid);
               }));
        report("sort by text, first time (MediaID, ~15,000 distinct)", measure(5, fresh, [&] {
                   grid->sortBy("vwRepMediaID", SortDirection::Ascending);
                   settle(*grid);
               }));
        report("sort by two columns (DoorName, then date-time), first time", measure(5, fresh, [&] {
                   grid->sortBy("vwRepDoorName", SortDirection::Ascending);
                   // The true argument adds date-time as a second key after DoorName rather than
                   // replacing it.
                   grid->sortBy("vwRepTerminalskoVremeRegistracije", SortDirection::Descending,
                                true);
                   settle(*grid);
               }));
        report("group by one column, first time (DoorName, 60 groups)", measure(5, fresh, [&] {
                   grid->groupBy("vwRepDoorName");
                   settle(*grid);
               }));
        report("group by DoorName, all 60 groups expanded", measure(5, fresh, [&] {
                   grid->groupBy("vwRepDoorName");
                   grid->expandAll();
                   settle(*grid);
               }));
        report("group by date-time, first time (100,000 groups)", measure(5, fresh, [&] {
                   grid->groupBy("vwRepTerminalskoVremeRegistracije");
                   settle(*grid);
               }));
        report("open the filter popup, first time (DoorName, 60 values)", measure(5, fresh, [&] {
                   grid->openFilterPopup("vwRepDoorName");
                   grid->filterPopup()->repaint();
               }));
        report("open the filter popup, first time (date-time, 100,000 values)",
               measure(5, fresh, [&] {
                   grid->openFilterPopup("vwRepTerminalskoVremeRegistracije");
                   grid->filterPopup()->repaint();
               }));
        // Clearing in prepare makes every run filter from all rows; at(3) picks the fourth
        // distinct door name.
        report("filter to one door (values known)",
               measure(
                   5,
                   [&] {
                       grid->clearFilters();
                       settle(*grid);
                   },
                   [&] {
                       grid->setFilter("vwRepDoorName",
                                       {grid->distinctValues("vwRepDoorName").at(3)});
                       settle(*grid);
                   }));
    }
    // Paint timings start on the last grid built, unsorted and unfiltered.
    grid->clearFilters();
    grid->clearSorting();
    settle(*grid);
    QTreeView *view = grid->view();
    report("paint a screenful (1000x800 px, colour rule per row)",
           measure(
               101, [] {}, [&] { view->viewport()->repaint(); }));
    QScrollBar *scroll = view->verticalScrollBar();
    // Each run's prepare moves one page further; QScrollBar clamps at its maximum, so once at the
    // end later runs repaint the same rows.
    report("scroll a page down and paint (rows not painted before)",
           measure(
               101, [&] { scroll->setValue(scroll->value() + scroll->pageStep()); },
               [&] { view->viewport()->repaint(); }));
    // The screenful is estimated as viewport height over the first row's height; max guards
    // against a zero height.
    std::printf("\n(a screenful: %d rows of %d visible columns)\n",
                view->viewport()->height() / std::max(1, view->sizeHintForRow(0)),
                int(grid->visibleColumns().size()));
    report("paint a screenful, grouped by DoorName with groups expanded",
           measure(
               101,
               [&] {
                   // Grouping happens only in the first prepare; later runs only repaint the
                   // grouped view.
                   if (grid->groupedColumns().isEmpty()) {
                       grid->groupBy("vwRepDoorName");
                       grid->expandAll();
                       settle(*grid);
                   }
               },
               [&] { view->viewport()->repaint(); }));
    grid->clearGrouping();
    settle(*grid);
    report("paint a screenful, all 19 columns shown (1900x800 px)",
           measure(
               101,
               [&] {
                   // Shown once: every column is made visible and the grid widened, then the
                   // remaining runs only repaint.
                   if (grid->visibleColumns().size() < 19) {
                       for (const GridColumn &c : grid->columns())
                           grid->setColumnVisible(c.name, true);
                       grid->resize(1900, 800);
                       QCoreApplication::processEvents();
                       settle(*grid);
                   }
               },
               [&] { view->viewport()->repaint(); }));
    report("scroll a page down and paint, all 19 columns shown",
           measure(
               101, [&] { scroll->setValue(scroll->value() + scroll->pageStep()); },
               [&] { view->viewport()->repaint(); }));
    // Restores the designed visibility and size so the export writes the report's shown columns.
    for (const GridColumn &c : reportColumns())
        grid->setColumnVisible(c.name, c.visible);
    grid->resize(1000, 800);
    QCoreApplication::processEvents();
    settle(*grid);

    if (paintOnly)
        return 0;
    QTemporaryDir dir;
    std::printf("\n(the export writes %d visible columns)\n", int(grid->visibleColumns().size()));
    // Each of the 3 runs writes the same file again.
    report("export to .xls (visible columns, 100,000 rows, 2 sheets)",
           measure(
               3, [] {}, [&] { grid->exportToXls(dir.filePath("bench.xls")); }));

    // The worst case for texts: every value different, ordered through collation keys.
    MemDataset unique({{"Note", FieldType::Text, 50}});
    unique.open();
    for (int i = 0; i < rows; ++i)
        unique.appendRecord({{"Note", QString("Napomena %1 č").arg((i * 7919) % rows)}});
    std::unique_ptr<DataGrid> notes;
    report("sort by a text column of 100,000 distinct texts, first time",
           measure(
               5,
               [&] {
                   notes.reset();
                   // A new grid per run over the same dataset, with no column list set, so each
                   // sort is a first sort.
                   notes = std::make_unique<DataGrid>();
                   notes->setModel(&unique);
                   notes->resize(1000, 800);
                   notes->show();
                   QCoreApplication::processEvents();
               },
               [&] {
                   notes->sortBy("Note", SortDirection::Ascending);
                   settle(*notes);
               }));
    return 0;
}
