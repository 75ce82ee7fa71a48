// The column state of a grid view on its own: names, sorting rules and grouping levels, without
// a widget.
#include "platform/grid/GridColumnSet.h"

#include <QtTest>

using namespace tarnwick;

class TestGridColumnSet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void findsByNameWithoutCase();
    void captionFallsBackToFieldThenName();
    void headerClicks();
    void sortByAddsAfterTheSortedOnes();
    void groupingHidesAndRestores();
    void adoptGroupingFromStates();
    void sourcesFollowFieldNames();

private:
    static GridColumnSet threeColumns();
};

GridColumnSet TestGridColumnSet::threeColumns()
{
    GridColumnSet set;
    set.replace({GridColumn::make(QStringLiteral("vwA"), QStringLiteral("A"), QStringLiteral("Ay")),
                 GridColumn::make(QStringLiteral("vwB"), QStringLiteral("B"), QString()),
                 GridColumn::make(QStringLiteral("vwC"), QString(), QString(), false)});
    set.resolveSources({{QStringLiteral("a"), 4}, {QStringLiteral("b"), 2}});
    return set;
}

void TestGridColumnSet::findsByNameWithoutCase()
{
    const GridColumnSet set = threeColumns();
    QCOMPARE(set.count(), 3);
    QCOMPARE(set.find(QStringLiteral("vwB")), 1);
    // Names match without case ("VWc" finds vwC), an unknown name gives -1, and contains is a
    // plain bounds check that rejects both count() and negatives.
    QCOMPARE(set.find(QStringLiteral("VWc")), 2);
    QCOMPARE(set.find(QStringLiteral("nothing")), -1);
    QVERIFY(set.contains(2));
    QVERIFY(!set.contains(3));
    QVERIFY(!set.contains(-1));
}

void TestGridColumnSet::captionFallsBackToFieldThenName()
{
    GridColumnSet set = threeColumns();
    // Column 0 has its own caption Ay; column 1 has no caption, so its field B shows; column 2 has
    // neither, so its name vwC shows.
    QCOMPARE(set.shownCaption(0), QStringLiteral("Ay"));
    QCOMPARE(set.shownCaption(1), QStringLiteral("B"));
    QCOMPARE(set.shownCaption(2), QStringLiteral("vwC"));
    // A caption set later wins over the field fallback.
    set.setCaption(1, QStringLiteral("Bee"));
    QCOMPARE(set.shownCaption(1), QStringLiteral("Bee"));
}

void TestGridColumnSet::headerClicks()
{
    GridColumnSet set = threeColumns();
    // A plain click on an unsorted column starts it ascending, and a second plain click on the
    // same column flips it to descending.
    set.clickSort(0, {});
    QCOMPARE(set.at(0).sort, SortDirection::Ascending);
    set.clickSort(0, {});
    QCOMPARE(set.at(0).sort, SortDirection::Descending);
    // Shift adds the clicked column after those already sorted, so vwB takes sort position 1
    // behind vwA.
    set.clickSort(1, Qt::ShiftModifier);
    QCOMPARE(set.sortedNames(), (QStringList{QStringLiteral("vwA"), QStringLiteral("vwB")}));
    QCOMPARE(set.at(1).sortIndex, 1);
    // Control takes the column out of the sort, and the rest close up: vwB moves from position 1
    // to 0.
    set.clickSort(0, Qt::ControlModifier);
    QCOMPARE(set.at(0).sort, SortDirection::None);
    QCOMPARE(set.at(0).sortIndex, -1);
    QCOMPARE(set.at(1).sortIndex, 0);
    set.clickSort(2, {}); // a plain click leaves only the clicked column sorted
    QCOMPARE(set.sortedNames(), QStringList{QStringLiteral("vwC")});
}

void TestGridColumnSet::sortByAddsAfterTheSortedOnes()
{
    GridColumnSet set = threeColumns();
    set.sortBy(2, SortDirection::Descending, false);
    // Passing true appends after the sorted columns; the next call with false drops both earlier
    // keys.
    set.sortBy(0, SortDirection::Ascending, true);
    QCOMPARE(set.sortedColumns(), (std::vector<int>{2, 0}));
    set.sortBy(1, SortDirection::Ascending, false);
    QCOMPARE(set.sortedColumns(), std::vector<int>{1});
    set.clearSorting();
    QVERIFY(set.sortedColumns().empty());
}

void TestGridColumnSet::groupingHidesAndRestores()
{
    GridColumnSet set = threeColumns();
    set.sortBy(1, SortDirection::Descending, false);
    // The list is outermost level first, and groupIndex is each column's place in it, so vwA,
    // listed second, gets 1.
    set.setGrouping({1, 0});
    QCOMPARE(set.groupedNames(), (QStringList{QStringLiteral("vwB"), QStringLiteral("vwA")}));
    QCOMPARE(set.at(0).groupIndex, 1);
    QVERIFY(!set.at(0).visible);
    QVERIFY(set.at(0).visibleBeforeGrouping);
    QCOMPARE(set.at(0).sort, SortDirection::Ascending); // grouped columns are always ordered
    // The descending direction vwB had as a sort key carries over to its group.
    QCOMPARE(set.at(1).sort, SortDirection::Descending);
    QVERIFY(set.sortedColumns().empty()); // grouped columns are not among the sorted ones
    // Takes the column index, not the level: column 1, vwB, flips from descending to ascending.
    set.toggleGroupDirection(1);
    QCOMPARE(set.at(1).sort, SortDirection::Ascending);
    // Clearing the grouping shows the hidden column again, resets groupIndex to -1, and leaves
    // both former group columns among the sorted ones.
    set.setGrouping({});
    QVERIFY(set.groups().empty());
    QVERIFY(set.at(0).visible);
    QCOMPARE(set.at(0).groupIndex, -1);
    QCOMPARE(set.sortedNames(), (QStringList{QStringLiteral("vwA"), QStringLiteral("vwB")}));
}

void TestGridColumnSet::adoptGroupingFromStates()
{
    GridColumnSet set = threeColumns();
    // Copies of two column states get stored group indices 7 and 3, not contiguous, and restore
    // writes them back.
    GridColumn a = set.at(0), c = set.at(2);
    a.groupIndex = 7;
    c.groupIndex = 3;
    set.restore(0, a);
    set.restore(2, c);
    // Levels follow the stored indices, 3 before 7, and are renumbered from 0, so vwC becomes
    // level 0 and vwA level 1.
    set.adoptGrouping();
    QCOMPARE(set.groups(), (std::vector<int>{2, 0}));
    QCOMPARE(set.at(2).groupIndex, 0);
    QCOMPARE(set.at(0).groupIndex, 1);
    QVERIFY(!set.at(0).visible);
    QVERIFY(set.at(0).visibleBeforeGrouping);
    QCOMPARE(set.at(2).sort, SortDirection::Ascending);
}

void TestGridColumnSet::sourcesFollowFieldNames()
{
    GridColumnSet set = threeColumns();
    QCOMPARE(set.sourceColumn(0), 4);
    QCOMPARE(set.sourceColumn(1), 2);
    QCOMPARE(set.sourceColumn(2), -1);
    // A second call replaces the whole mapping: field A has no entry any more, so column 0 drops
    // to -1.
    set.resolveSources({{QStringLiteral("b"), 0}});
    QCOMPARE(set.sourceColumn(0), -1);
    QCOMPARE(set.sourceColumn(1), 0);
}

// The tests need no application object, so QtTest's app-less main runs them.
QTEST_APPLESS_MAIN(TestGridColumnSet)
#include "tst_GridColumnSet.moc"
