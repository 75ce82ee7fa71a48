// The view index on its own, over a plain table model: the order of values, sorting, grouping
// and filtering, and the index kept up as the live list appends and trims rows.
#include "TableFixture.h"
#include "platform/grid/GridFormats.h"
#include "platform/grid/GridIndex.h"

#include <QCollator>
#include <QDateTime>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

using namespace tarnwick;

namespace {

using Rows = QList<QVariantList>;

// The sort and filter cases expect this null to rank and match the same as an invalid QVariant and
// a null int.
QVariant null()
{
    return QVariant(QMetaType::fromType<QString>()); // a typed null, as a database field gives
}

// Builds a date-time in one fixed month from a day and a clock time, so rows that differ only by a
// minute still sort and filter apart.
QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 6, day), QTime(hour, minute));
}

// Names the fields F0, F1, … after the first row's width; an empty table still gets one field, F0.
QStringList fieldsFor(const Rows &rows)
{
    QStringList fields;
    const qsizetype n = rows.isEmpty() ? 1 : rows.first().size();
    for (qsizetype c = 0; c < n; ++c)
        fields << QStringLiteral("F%1").arg(c);
    return fields;
}

// Keys written as "0 1-": column numbers, a minus for descending.
std::vector<GridIndex::OrderKey> keys(const QString &spec)
{
    std::vector<GridIndex::OrderKey> out;
    // A leading minus stays part of the number, so "-1" is column -1, not a descending key; the
    // case on missing columns relies on that.
    for (QString k : spec.split(u' ', Qt::SkipEmptyParts)) {
        const bool descending = k.endsWith(u'-');
        if (descending)
            k.chop(1);
        out.push_back({k.toInt(), descending});
    }
    return out;
}

// The group tree as text: "value:count" per group, sub-groups in braces, "-" for null.
QString treeText(const GridIndex &index, const std::vector<int> &groups)
{
    QStringList parts;
    for (int g : groups) {
        const GridIndex::Group &grp = index.groups()[size_t(g)];
        const QVariant &v = index.groupValue(g);
        QString text =
            (v.isNull() ? QStringLiteral("-") : v.toString()) + u':' + QString::number(grp.count);
        // Children follow in braces, each written the same way, for example "Ulaz:3{15:2,16:1}".
        if (!grp.children.empty())
            text += u'{' + treeText(index, grp.children) + u'}';
        parts << text;
    }
    return parts.join(u',');
}

// Copies rows() into a QList so QCOMPARE can print it on a mismatch.
QList<int> shownRows(const GridIndex &index)
{
    return QList<int>(index.rows().begin(), index.rows().end());
}

// What every built index must hold, whatever it was built from: rows() and the position map
// agree, each group covers exactly its children's rows and only rows of its own value, and the
// leaf groups tile rows() in order.
void checkConsistent(GridIndex &index, int modelRows)
{
    const std::vector<int> &rows = index.rows();
    // Counts how often each source row appears, so a row shown twice fails on its second sighting.
    std::vector<int> seen(size_t(modelRows), 0);
    for (int p = 0; p < int(rows.size()); ++p) {
        QVERIFY(rows[size_t(p)] >= 0 && rows[size_t(p)] < modelRows);
        QCOMPARE(++seen[size_t(rows[size_t(p)])], 1);
        // The position map must be the exact inverse of rows(), and every row not shown must map
        // to -1.
        QCOMPARE(index.positionOfSourceRow(rows[size_t(p)]), p);
    }
    for (int r = 0; r < modelRows; ++r) {
        if (!seen[size_t(r)])
            QCOMPARE(index.positionOfSourceRow(r), -1);
    }
    if (index.groupLevels() == 0) {
        QVERIFY(index.groups().empty());
        return;
    }
    // The top-level groups, laid end to end from position 0, must cover rows() with no gap or
    // overlap.
    int next = 0;
    for (int g : index.topGroups()) {
        QCOMPARE(index.groups()[size_t(g)].first, next);
        next += index.groups()[size_t(g)].count;
    }
    QCOMPARE(next, int(rows.size()));
    for (int g = 0; g < int(index.groups().size()); ++g) {
        const GridIndex::Group &grp = index.groups()[size_t(g)];
        QVERIFY(grp.count > 0);
        // Every row in a group has the group's rank in that level's column, which means the same
        // value.
        const ColumnValues &values = index.values(index.groupColumn(grp.level));
        for (int p = grp.first; p < grp.first + grp.count; ++p) {
            QCOMPARE(values.rankOfRow(rows[size_t(p)]), grp.rank);
            // leafGroupAt is checked only for groups at the deepest level, the one that tiles
            // rows().
            if (grp.level + 1 == index.groupLevels())
                QCOMPARE(index.leafGroupAt(p), g);
        }
        // Only deepest-level groups may be childless; a childless group above that fails here.
        if (grp.children.empty()) {
            QCOMPARE(grp.level + 1, index.groupLevels());
            continue;
        }
        // Children sit back to back from the parent's first row, link back to it, and carry their
        // own place in its child list.
        int childNext = grp.first;
        for (int i = 0; i < int(grp.children.size()); ++i) {
            const GridIndex::Group &child = index.groups()[size_t(grp.children[size_t(i)])];
            QCOMPARE(child.parent, g);
            QCOMPARE(child.rowInParent, i);
            QCOMPARE(child.level, grp.level + 1);
            QCOMPARE(child.first, childNext);
            childNext += child.count;
        }
        QCOMPARE(childNext, grp.first + grp.count);
    }
}

// The order the index must give, found the slow and obvious way: the rows that pass every
// filter, stably sorted by comparing values key by key.
QList<int> referenceOrder(const Rows &rows, const std::vector<GridIndex::OrderKey> &orderKeys,
                          const std::vector<GridIndex::ColumnFilter> &filters)
{
    // ColumnValues::compare breaks case-blind ties by the exact text, as the "case ignored, then
    // the exact text" row shows, so same() holds only for texts that match exactly.
    QCollator collator(gridCollationLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    auto same = [&](const QVariant &a, const QVariant &b) {
        return ColumnValues::compare(a, b, collator) == 0;
    };
    QList<int> out;
    for (int r = 0; r < rows.size(); ++r) {
        bool keep = true;
        for (const GridIndex::ColumnFilter &f : filters) {
            if (f.sourceColumn < 0 || f.sourceColumn >= rows[r].size())
                continue; // the index passes over a filter on a missing column
            const bool listed = std::any_of(f.values.begin(), f.values.end(), [&](const auto &v) {
                return same(v, rows[r].value(f.sourceColumn));
            });
            // Every filter must pass. A keep list needs the value listed and an exclusion needs it
            // absent: with exclude true, a listed value gives true != true, which drops the row.
            keep = keep && listed != f.exclude;
        }
        if (keep)
            out << r;
    }
    // A stable sort, so rows equal on every key keep source order, as the index does for ties.
    // QList::value gives an invalid QVariant for a missing column, so a key on one compares equal
    // everywhere and drops out.
    std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
        for (const GridIndex::OrderKey &k : orderKeys) {
            const int c = ColumnValues::compare(rows[a].value(k.sourceColumn),
                                                rows[b].value(k.sourceColumn), collator);
            if (c != 0)
                return k.descending ? c > 0 : c < 0;
        }
        return false;
    });
    return out;
}

} // namespace

// Each case builds its own fixture model and index.
class TestGridIndex : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sortOneColumn_data();
    void sortOneColumn();
    void sortAndGroup_data();
    void sortAndGroup();
    void filters_data();
    void filters();
    void distinctValuesAndRanks();
    void findGroupAndPositions();
    void staleAfterInvalidation();
    void editedColumnIsRanksAgain();
    void expandedGroupsFollowTheirValues();
    void liveAppendsAndTrims();
    void randomChangesMatchReference_data();
    void randomChangesMatchReference();
    void noModelAndEmptyModel();
};

void TestGridIndex::sortOneColumn_data()
{
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QList<int>>("expected");

    const QVariantList ties{3, 1, 2, 1, 3};
    // Ascending, the two 1s (rows 1 and 3) come first, then the 2, then the two 3s; descending
    // reverses the values but not the order within a tie.
    QTest::newRow("ties keep the source order") << ties << false << QList<int>{1, 3, 2, 0, 4};
    QTest::newRow("ties keep the source order, descending")
        << ties << true << QList<int>{0, 4, 2, 1, 3};
    // A null QString, an invalid QVariant and a null int rank as one value, ahead of the numbers;
    // descending puts them last, still as rows 1, 3, 4.
    const QVariantList nulls{2, null(), 1, QVariant(), QVariant(QMetaType::fromType<int>())};
    QTest::newRow("nulls of any kind first") << nulls << false << QList<int>{1, 3, 4, 2, 0};
    QTest::newRow("nulls last, descending") << nulls << true << QList<int>{0, 2, 1, 3, 4};
    // 2 and qlonglong 2 tie (rows 1, 4), then 2.5, then 3.0 and 3 tie (rows 0, 2).
    QTest::newRow("integral doubles equal integers")
        << QVariantList{3.0, 2, 3, 2.5, qlonglong(2)} << false << QList<int>{1, 4, 3, 0, 2};
    // Kinds rank null, numbers, date-times, texts, then bytes: null, -7.5, 5, the date-time, "a",
    // then the bytes.
    QTest::newRow("numbers, date-times, texts, bytes")
        << QVariantList{QStringLiteral("a"), QByteArray("x"), at(1, 8), 5, null(), -7.5} << false
        << QList<int>{4, 5, 3, 2, 0, 1};
    // Expected order: -1e300, -2.5, -1, 0.5, the qlonglong maximum, the qulonglong maximum, 1e300.
    QTest::newRow("wide numbers")
        << QVariantList{-1,    std::numeric_limits<qlonglong>::max(),  0.5,
                        -2.5,  std::numeric_limits<qulonglong>::max(), 1e300,
                        -1e300}
        << false << QList<int>{6, 3, 0, 2, 1, 4, 5};
    // "A" before "a" before "ab" before "B" before "b": letters compare without case first, and
    // capitals lead on a tie.
    QTest::newRow("case ignored, then the exact text")
        << QVariantList{QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("a"),
                        QStringLiteral("A"), QStringLiteral("ab")}
        << false << QList<int>{3, 2, 4, 1, 0};
    // Expected order: Cvetić, Čolić, Ćirić, Dimić, Đokić, Sava, Šarac, Zec, Žarić. Each accented
    // letter comes after its base letter, and Č before Ć.
    QTest::newRow("Serbian Latin letters")
        << QVariantList{QStringLiteral("Ćirić"), QStringLiteral("Cvetić"), QStringLiteral("Čolić"),
                        QStringLiteral("Zec"),   QStringLiteral("Žarić"),  QStringLiteral("Šarac"),
                        QStringLiteral("Sava"),  QStringLiteral("Đokić"),  QStringLiteral("Dimić")}
        << false << QList<int>{1, 2, 0, 8, 7, 6, 5, 3, 4};
    // "10" < "100" < "9", because texts compare character by character.
    QTest::newRow("digits in texts are characters")
        << QVariantList{QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("100")} << false
        << QList<int>{0, 2, 1};
    // A plain date equals its midnight: the date of day 1 comes before 00:01, and at(2, 0) ties
    // with the date of day 2, keeping source order 0 then 3.
    QTest::newRow("date-times by clock reading, a date as its midnight")
        << QVariantList{at(2, 0), QDate(2024, 6, 1), at(1, 12), QDate(2024, 6, 2), at(1, 0, 1)}
        << false << QList<int>{1, 4, 2, 0, 3};
    QTest::newRow("one row") << QVariantList{QStringLiteral("x")} << true << QList<int>{0};
    QTest::newRow("no rows") << QVariantList{} << false << QList<int>{};
}

void TestGridIndex::sortOneColumn()
{
    QFETCH(QVariantList, values);
    QFETCH(bool, descending);
    QFETCH(QList<int>, expected);
    Rows rows;
    for (const QVariant &v : values)
        rows << QVariantList{v};
    TableFixture model({QStringLiteral("F0")}, rows);
    GridIndex index;
    index.setModel(&model);
    // Arguments are grouping keys, sort keys, then filters.
    index.rebuild({}, {{0, descending}}, {});
    QCOMPARE(shownRows(index), expected);
    QCOMPARE(shownRows(index), referenceOrder(rows, {{0, descending}}, {}));
    checkConsistent(index, int(rows.size()));
}

void TestGridIndex::sortAndGroup_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QString>("groupKeys");
    QTest::addColumn<QString>("sortKeys");
    QTest::addColumn<QList<int>>("expected");
    QTest::addColumn<QString>("tree");

    // door, terminal, time
    const Rows doors{
        {QStringLiteral("Ulaz"), 15, at(1, 9)},
        {QStringLiteral("Izlaz"), 16, at(1, 8)},
        {QStringLiteral("Ulaz"), 16, at(1, 7)},
        {QStringLiteral("Ulaz"), 15, at(1, 6)},
        {null(), 15, at(1, 5)},
        {QStringLiteral("Izlaz"), 16, at(1, 10)},
        {QStringLiteral("ulaz"), 15.0, at(1, 4)},
    };
    // Terminal 15 rows (15.0 included) by time: 6, 4, 3, 0; then terminal 16 by time: 2, 1, 5.
    QTest::newRow("two keys, the second breaks ties")
        << doors << ""
        << "1 2" << QList<int>{6, 4, 3, 0, 2, 1, 5} << "";
    QTest::newRow("two keys, mixed directions") << doors << ""
                                                << "1- 2" << QList<int>{2, 1, 5, 6, 4, 3, 0} << "";
    // With no sort keys, rows inside a group keep source order: Ulaz is 0, 2, 3. Ulaz and ulaz
    // stay separate groups, capital first.
    QTest::newRow("grouped by door: null first, case apart, rows in source order")
        << doors << "0"
        << "" << QList<int>{4, 1, 5, 0, 2, 3, 6} << "-:1,Izlaz:2,Ulaz:3,ulaz:1";
    QTest::newRow("grouped descending, sorted inside by time")
        << doors << "0-"
        << "2" << QList<int>{6, 3, 2, 0, 1, 5, 4} << "ulaz:1,Ulaz:3,Izlaz:2,-:1";
    // Leaves are sorted newest first: Izlaz shows row 5 at 10:00 before row 1 at 8:00.
    QTest::newRow("nested groups; 15 and 15.0 are one")
        << doors << "0 1"
        << "2-" << QList<int>{4, 5, 1, 0, 3, 2, 6}
        << "-:1{15:1},Izlaz:2{16:2},Ulaz:3{15:2,16:1},ulaz:1{15:1}";
    QTest::newRow("nested the other way round")
        << doors << "1 0"
        << "" << QList<int>{4, 0, 3, 6, 1, 5, 2} << "15:4{-:1,Ulaz:2,ulaz:1},16:3{Izlaz:2,Ulaz:1}";
    // Grouping by terminal descending overrides the ascending sort key on that column; within each
    // group only the time key applies (16: 2, 1, 5).
    QTest::newRow("a sort key on a grouping column is the group's own order")
        << doors << "1-"
        << "1 2" << QList<int>{2, 1, 5, 6, 4, 3, 0} << "16:3,15:4";
    // The group key on column 7 adds no level, so there is no tree, and the key on column -1 is
    // dropped, leaving time descending.
    QTest::newRow("keys on missing columns are passed over")
        << doors << "7"
        << "-1 2-" << QList<int>{5, 0, 1, 2, 3, 4, 6} << "";
    // 1 and 1.0 form a single group, sorted inside by column 1: rows 1, 0, 2.
    QTest::newRow("one value, one group") << Rows{{1, 2}, {1, 1}, {1.0, 3}} << "0"
                                          << "1" << QList<int>{1, 0, 2} << "1:3";
}

void TestGridIndex::sortAndGroup()
{
    QFETCH(Rows, rows);
    QFETCH(QString, groupKeys);
    QFETCH(QString, sortKeys);
    QFETCH(QList<int>, expected);
    QFETCH(QString, tree);
    TableFixture model(fieldsFor(rows), rows);
    GridIndex index;
    index.setModel(&model);
    index.rebuild(keys(groupKeys), keys(sortKeys), {});
    QCOMPARE(shownRows(index), expected);
    QCOMPARE(treeText(index, index.topGroups()), tree);
    checkConsistent(index, int(rows.size()));
}

void TestGridIndex::filters_data()
{
    QTest::addColumn<QList<QVariantList>>("filterSpecs"); // column, exclude, values...
    QTest::addColumn<QList<int>>("expected");

    QTest::newRow("keep one value")
        << QList<QVariantList>{{0, false, QStringLiteral("Ulaz")}} << QList<int>{0, 2, 3};
    QTest::newRow("leave one value out")
        << QList<QVariantList>{{0, true, QStringLiteral("Ulaz")}} << QList<int>{1, 4, 5, 6};
    // Filters match text exactly, so "ulaz" keeps row 6 only, not the Ulaz rows.
    QTest::newRow("texts match exactly")
        << QList<QVariantList>{{0, false, QStringLiteral("ulaz")}} << QList<int>{6};
    QTest::newRow("keep the nulls") << QList<QVariantList>{{0, false, QVariant()}} << QList<int>{4};
    QTest::newRow("leave the nulls out")
        << QList<QVariantList>{{0, true, null()}} << QList<int>{0, 1, 2, 3, 5, 6};
    // 16.0 matches rows 1 and 5 holding 16 and row 2 holding 16.0.
    QTest::newRow("a double finds its integer")
        << QList<QVariantList>{{1, false, 16.0}} << QList<int>{1, 2, 5};
    QTest::newRow("an integer finds a double")
        << QList<QVariantList>{{1, false, 17}} << QList<int>{6};
    QTest::newRow("a text is not a number")
        << QList<QVariantList>{{1, false, QStringLiteral("15")}} << QList<int>{};
    QTest::newRow("two values kept")
        << QList<QVariantList>{{1, false, 15, 17}} << QList<int>{0, 3, 4, 6};
    // Door in {Ulaz, Izlaz} and terminal not 15 leaves rows 1, 2 and 5.
    QTest::newRow("filters on two columns all apply")
        << QList<QVariantList>{{0, false, QStringLiteral("Ulaz"), QStringLiteral("Izlaz")},
                               {1, true, 15}}
        << QList<int>{1, 2, 5};
    QTest::newRow("keeping a value that is not there shows nothing")
        << QList<QVariantList>{{0, false, QStringLiteral("Garaža")}} << QList<int>{};
    QTest::newRow("leaving out a value that is not there shows all")
        << QList<QVariantList>{{0, true, QStringLiteral("Garaža")}}
        << QList<int>{0, 1, 2, 3, 4, 5, 6};
    // A keep list with no values matches nothing; an exclusion with no values excludes nothing.
    QTest::newRow("an empty keep list shows nothing")
        << QList<QVariantList>{{0, false}} << QList<int>{};
    QTest::newRow("an empty exclusion shows all")
        << QList<QVariantList>{{0, true}} << QList<int>{0, 1, 2, 3, 4, 5, 6};
    QTest::newRow("a filter on a missing column is passed over")
        << QList<QVariantList>{{9, false, 1}, {1, false, 16}} << QList<int>{1, 2, 5};
    // 9:00 matches row 0; 9:01 matches no row.
    QTest::newRow("date-times by the millisecond")
        << QList<QVariantList>{{2, false, at(1, 9), at(1, 9, 1)}} << QList<int>{0};
}

void TestGridIndex::filters()
{
    QFETCH(QList<QVariantList>, filterSpecs);
    QFETCH(QList<int>, expected);
    const Rows rows{
        {QStringLiteral("Ulaz"), 15, at(1, 9)},
        {QStringLiteral("Izlaz"), 16, at(1, 8)},
        {QStringLiteral("Ulaz"), 16.0, at(1, 7)},
        {QStringLiteral("Ulaz"), 15, at(1, 6)},
        {null(), 15, at(1, 5)},
        {QStringLiteral("Izlaz"), 16, at(1, 10)},
        {QStringLiteral("ulaz"), 17.0, at(1, 4)},
    };
    std::vector<GridIndex::ColumnFilter> filters;
    for (const QVariantList &spec : filterSpecs)
        filters.push_back({spec[0].toInt(), spec.mid(2), spec[1].toBool()});
    TableFixture model(fieldsFor(rows), rows);
    GridIndex index;
    index.setModel(&model);
    index.rebuild({}, {}, filters);
    QCOMPARE(shownRows(index), expected);
    QCOMPARE(shownRows(index), referenceOrder(rows, {}, filters));
    checkConsistent(index, int(rows.size()));

    // Grouped and sorted, the same rows pass.
    index.rebuild(keys(QStringLiteral("0")), keys(QStringLiteral("2-")), filters);
    QList<int> grouped = shownRows(index);
    std::sort(grouped.begin(), grouped.end());
    QCOMPARE(grouped, expected);
    checkConsistent(index, int(rows.size()));
}

void TestGridIndex::distinctValuesAndRanks()
{
    const Rows rows{{3}, {QStringLiteral("b")}, {3.0}, {null()}, {QStringLiteral("B")}, {1.5}};
    TableFixture model({QStringLiteral("F0")}, rows);
    GridIndex index;
    index.setModel(&model);
    // values() builds the column on demand, so it reports built without any rebuild.
    const ColumnValues &values = index.values(0);
    QVERIFY(values.isBuilt());
    // Six rows give five values: 3 and 3.0 merge, while B and b stay apart. Ranks run null, 1.5,
    // 3, B, b.
    QCOMPARE(values.distinctCount(), 5);
    QVERIFY(values.distinctValue(0).isNull());
    QCOMPARE(values.distinctValue(1), QVariant(1.5));
    QCOMPARE(values.distinctValue(2).toInt(), 3);
    QCOMPARE(values.distinctValue(3), QVariant(QStringLiteral("B")));
    QCOMPARE(values.distinctValue(4), QVariant(QStringLiteral("b")));
    QCOMPARE(values.rankOfRow(0), values.rankOfRow(2));
    QCOMPARE(values.rankOf(3), 2);
    // Lookup merges numeric types (qulonglong 3 finds the 3) but never crosses kinds: the text "3"
    // gives -1, and an absent 2 gives -1 too.
    QCOMPARE(values.rankOf(qulonglong(3)), 2);
    QCOMPARE(values.rankOf(QVariant()), 0);
    QCOMPARE(values.rankOf(QStringLiteral("b")), 4);
    QCOMPARE(values.rankOf(QStringLiteral("3")), -1);
    QCOMPARE(values.rankOf(2), -1);
    QCOMPARE(index.values(5).distinctCount(), 0); // no such column
    QCOMPARE(index.values(-1).distinctCount(), 0);
}

void TestGridIndex::findGroupAndPositions()
{
    const Rows rows{{QStringLiteral("Ulaz"), 15},
                    {QStringLiteral("Izlaz"), 16},
                    {QStringLiteral("Ulaz"), 16},
                    {null(), 15},
                    {QStringLiteral("Ulaz"), 15}};
    TableFixture model(fieldsFor(rows), rows);
    GridIndex index;
    index.setModel(&model);
    index.rebuild({}, {}, {});
    QCOMPARE(index.leafGroupAt(0), -1); // not grouped
    QCOMPARE(index.findGroup({QStringLiteral("Ulaz")}), -1);

    // Excluding terminal 16 leaves rows 0, 3 and 4, which removes the Izlaz group entirely.
    index.rebuild(keys(QStringLiteral("0 1")), {}, {{1, {16}, true}});
    QCOMPARE(treeText(index, index.topGroups()), QStringLiteral("-:1{15:1},Ulaz:2{15:2}"));
    const int ulaz = index.findGroup({QStringLiteral("Ulaz")});
    QVERIFY(ulaz >= 0);
    QCOMPARE(index.groupValue(ulaz), QVariant(QStringLiteral("Ulaz")));
    // findGroup takes one value per level from the top; 15.0 finds the 15 group.
    const int ulaz15 = index.findGroup({QStringLiteral("Ulaz"), 15.0});
    QVERIFY(ulaz15 >= 0);
    QCOMPARE(index.groups()[size_t(ulaz15)].parent, ulaz);
    // An invalid QVariant finds the group built from the null QString.
    QVERIFY(index.findGroup({QVariant()}) >= 0);
    QCOMPARE(index.findGroup({QStringLiteral("Izlaz")}), -1); // filtered away
    QCOMPARE(index.findGroup({QStringLiteral("ulaz")}), -1);
    QCOMPARE(index.findGroup({QStringLiteral("Ulaz"), 16}), -1);
    QCOMPARE(index.findGroup({QStringLiteral("Ulaz"), 15, 1}), -1); // deeper than the levels
    QCOMPARE(index.findGroup({}), -1);

    QCOMPARE(index.positionOfSourceRow(1), -1); // filtered out
    QCOMPARE(index.positionOfSourceRow(-1), -1);
    QCOMPARE(index.positionOfSourceRow(5), -1);
    // Shown order is rows 3, 0, 4, so source row 3 is at position 0, and position 2 (row 4) lies
    // in Ulaz/15.
    QCOMPARE(index.positionOfSourceRow(3), 0);
    QCOMPARE(index.leafGroupAt(-1), -1);
    QCOMPARE(index.leafGroupAt(3), -1); // past the last row
    QCOMPARE(index.leafGroupAt(2), ulaz15);
    checkConsistent(index, int(rows.size()));
}

void TestGridIndex::staleAfterInvalidation()
{
    const Rows rows{{QStringLiteral("Ulaz"), 2}, {QStringLiteral("Izlaz"), 1}};
    TableFixture model(fieldsFor(rows), rows);
    GridIndex index;
    index.setModel(&model);
    // An index with a model stays unbuilt until its first rebuild.
    QVERIFY(!index.isBuilt());
    index.rebuild(keys(QStringLiteral("0")), keys(QStringLiteral("1")), {});
    QVERIFY(index.isBuilt());
    QVERIFY(!index.isStale());

    // A column that names no group can go without touching the tree the view shows.
    index.invalidateColumn(1);
    QVERIFY(!index.isStale());
    QCOMPARE(index.groupValue(0), QVariant(QStringLiteral("Izlaz")));

    // The grouping column's values name the groups: they read as null until the rebuild.
    index.invalidateColumn(0);
    QVERIFY(index.isStale());
    QVERIFY(index.groupValue(0).isNull());
    QCOMPARE(shownRows(index), (QList<int>{1, 0})); // the last build's rows until the next
    index.rebuild(keys(QStringLiteral("0")), keys(QStringLiteral("1")), {});
    QVERIFY(!index.isStale());
    QCOMPARE(index.groupValue(0), QVariant(QStringLiteral("Izlaz")));

    // Invalidating everything marks the index stale, and every group value reads as null until the
    // next rebuild.
    index.invalidate();
    QVERIFY(index.isStale());
    QVERIFY(index.groupValue(1).isNull());
    index.invalidateColumn(-1); // out of range: nothing happens
    index.invalidateColumn(99);
    index.rebuild(keys(QStringLiteral("0")), {}, {});
    QCOMPARE(treeText(index, index.topGroups()), QStringLiteral("Izlaz:1,Ulaz:1"));
}

void TestGridIndex::editedColumnIsRanksAgain()
{
    TableFixture model(
        {QStringLiteral("F0"), QStringLiteral("F1")},
        {{3, QStringLiteral("c")}, {1, QStringLiteral("a")}, {2, QStringLiteral("b")}});
    GridIndex index;
    index.setModel(&model);
    // Sorts by column 0 and drops rows whose column 1 is "z".
    index.rebuild({}, keys(QStringLiteral("0")), {{1, {QStringLiteral("z")}, true}});
    QCOMPARE(shownRows(index), (QList<int>{1, 2, 0}));

    // Row 1's key becomes 9 and row 2 gets "z", so after the rebuild row 2 is filtered out and row
    // 0 (3) comes before row 1 (9).
    model.setData(model.index(1, 0), 9);
    model.setData(model.index(2, 1), QStringLiteral("z"));
    index.invalidateColumn(0);
    index.invalidateColumn(1);
    index.rebuild({}, keys(QStringLiteral("0")), {{1, {QStringLiteral("z")}, true}});
    QCOMPARE(shownRows(index), (QList<int>{0, 1}));
    // Distinct values still count the filtered row: 2, 3, 9, so rank 2 is 9.
    QCOMPARE(index.values(0).distinctValue(2).toInt(), 9);
    checkConsistent(index, 3);
}

void TestGridIndex::expandedGroupsFollowTheirValues()
{
    TableFixture model({QStringLiteral("F0"), QStringLiteral("F1")},
                       {{QStringLiteral("Ulaz"), 15},
                        {QStringLiteral("Izlaz"), 16},
                        {QStringLiteral("Ulaz"), 16}});
    GridIndex index;
    index.setModel(&model);
    const auto groups = keys(QStringLiteral("0 1"));
    index.rebuild(groups, {}, {});
    index.setExpanded(index.findGroup({QStringLiteral("Ulaz")}), true);
    index.setExpanded(index.findGroup({QStringLiteral("Ulaz"), 16}), true);
    index.setExpanded(-1, true); // no such group: nothing happens
    index.setExpanded(99, true);

    // Lists each open group as its path of values, built by walking parent links to the top, then
    // sorts the list so the comparison ignores group numbering.
    auto expanded = [&] {
        QStringList out;
        for (int g = 0; g < int(index.groups().size()); ++g) {
            if (index.groups()[size_t(g)].expanded) {
                QString path;
                for (int p = g; p >= 0; p = index.groups()[size_t(p)].parent)
                    path.prepend(u'/' + index.groupValue(p).toString());
                out << path;
            }
        }
        out.sort();
        return out;
    };
    const QStringList open{QStringLiteral("/Ulaz"), QStringLiteral("/Ulaz/16")};
    QCOMPARE(expanded(), open);

    // A re-sort moves the groups; they stay open by value.
    index.rebuild({{0, true}, {1, true}}, {}, {});
    QCOMPARE(treeText(index, index.topGroups()), QStringLiteral("Ulaz:2{16:1,15:1},Izlaz:1{16:1}"));
    QCOMPARE(expanded(), open);

    // New rows before the open groups, and a change of the grouping column's data.
    model.append({QStringLiteral("Garaža"), 1});
    index.invalidate();
    index.rebuild(groups, {}, {});
    QCOMPARE(expanded(), open);
    // Row 1 turns from Izlaz to Ulaz: Izlaz vanishes, and Ulaz/16 grows to two rows and stays
    // open.
    model.setData(model.index(1, 0), QStringLiteral("Ulaz"));
    index.invalidateColumn(0);
    index.rebuild(groups, {}, {});
    QCOMPARE(treeText(index, index.topGroups()), QStringLiteral("Garaža:1{1:1},Ulaz:3{15:1,16:2}"));
    QCOMPARE(expanded(), open);

    // Filtered away and back: a group that was not there is not open any more.
    index.rebuild(groups, {}, {{0, {QStringLiteral("Ulaz")}, true}});
    QCOMPARE(expanded(), QStringList());
    index.rebuild(groups, {}, {});
    QCOMPARE(expanded(), QStringList());

    // Every group at every level opens and closes together.
    index.setAllExpanded(true);
    QCOMPARE(expanded().size(), int(index.groups().size()));
    index.setAllExpanded(false);
    QCOMPARE(expanded(), QStringList());
}

// The live list's way: rows appended at the end, the oldest trimmed from the front, the index
// invalidated and rebuilt after each change, grouped by door and newest first.
void TestGridIndex::liveAppendsAndTrims()
{
    TableFixture model({QStringLiteral("Door"), QStringLiteral("Time")});
    GridIndex index;
    index.setModel(&model);
    const auto groups = keys(QStringLiteral("0"));
    const auto sort = keys(QStringLiteral("1-"));
    // Invalidates everything before each rebuild, as the live list does after each change.
    auto refresh = [&] {
        index.invalidate();
        index.rebuild(groups, sort, {});
    };
    refresh();
    QCOMPARE(shownRows(index), QList<int>());
    QVERIFY(index.groups().empty());

    const QStringList doors{QStringLiteral("Ulaz"), QStringLiteral("Izlaz"),
                            QStringLiteral("Garaža")};
    for (int i = 0; i < 6; ++i) {
        model.append({doors[i % 3], at(1, 8, i)});
        refresh();
    }
    QCOMPARE(treeText(index, index.topGroups()), QStringLiteral("Garaža:2,Izlaz:2,Ulaz:2"));
    // Within each door, newest first: Garaža 5, 2; Izlaz 4, 1; Ulaz 3, 0.
    QCOMPARE(shownRows(index), (QList<int>{5, 2, 4, 1, 3, 0}));
    index.setExpanded(index.findGroup({QStringLiteral("Izlaz")}), true);

    // Trimming renumbers the rows: the same records, one lower.
    model.removeFirst(1);
    refresh();
    // Dropping row 0 (Ulaz, minute 0) shifts each remaining row down by one.
    QCOMPARE(shownRows(index), (QList<int>{4, 1, 3, 0, 2}));
    QCOMPARE(treeText(index, index.topGroups()), QStringLiteral("Garaža:2,Izlaz:2,Ulaz:1"));
    QVERIFY(index.groups()[size_t(index.findGroup({QStringLiteral("Izlaz")}))].expanded);
    checkConsistent(index, 5);

    // A door whose last row goes leaves no empty group behind.
    model.removeFirst(3);
    refresh();
    QCOMPARE(treeText(index, index.topGroups()), QStringLiteral("Garaža:1,Izlaz:1"));
    // Remaining rows are 0 (Izlaz, 8:04) and 1 (Garaža, 8:05).
    QCOMPARE(shownRows(index), (QList<int>{1, 0}));
    model.append({QStringLiteral("Ulaz"), at(1, 9)});
    model.append({QStringLiteral("Izlaz"), at(1, 7)}); // late: older than the rest
    refresh();
    QCOMPARE(treeText(index, index.topGroups()), QStringLiteral("Garaža:1,Izlaz:2,Ulaz:1"));
    // Izlaz shows row 0 at 8:04 before the late row 3 at 7:00, and the newly returned Ulaz group
    // starts closed.
    QCOMPARE(shownRows(index), (QList<int>{1, 0, 3, 2}));
    QVERIFY(index.groups()[size_t(index.findGroup({QStringLiteral("Izlaz")}))].expanded);
    QVERIFY(!index.groups()[size_t(index.findGroup({QStringLiteral("Ulaz")}))].expanded);
    checkConsistent(index, 4);

    model.removeFirst(4);
    refresh();
    QCOMPARE(shownRows(index), QList<int>());
    QVERIFY(index.groups().empty());
    QCOMPARE(index.positionOfSourceRow(0), -1);
}

void TestGridIndex::randomChangesMatchReference_data()
{
    QTest::addColumn<QString>("groupKeys");
    QTest::addColumn<QString>("sortKeys");
    QTest::addColumn<bool>("filtered");
    QTest::newRow("sorted by one column") << ""
                                          << "2" << false;
    QTest::newRow("sorted by three columns") << ""
                                             << "0- 1 2-" << false;
    QTest::newRow("grouped twice, sorted, filtered") << "0 1-"
                                                     << "2" << true;
    QTest::newRow("grouped by the date-time") << "2-"
                                              << "0" << true;
}

// Appends, trims and edits in a seeded random order; after each, the index agrees with the
// obvious filter-then-stable-sort and holds together.
void TestGridIndex::randomChangesMatchReference()
{
    QFETCH(QString, groupKeys);
    QFETCH(QString, sortKeys);
    QFETCH(bool, filtered);
    // A fixed seed, so a failing step repeats on every run.
    QRandomGenerator random(20241213);
    // Values mix case, accented letters and a null.
    const QVariantList pool0{QStringLiteral("Ana"),   QStringLiteral("ana"),
                             QStringLiteral("Čeda"),  QStringLiteral("Ćira"),
                             QStringLiteral("Cane"),  null(),
                             QStringLiteral("Zoran"), QStringLiteral("Žika")};
    // Numbers mix a double equal to an integer and a qlonglong.
    const QVariantList pool1{1, 2, 2.0, 3.5, null(), -4, qlonglong(7)};
    auto randomRow = [&] {
        return QVariantList{pool0[random.bounded(int(pool0.size()))],
                            pool1[random.bounded(int(pool1.size()))],
                            at(1 + random.bounded(3), random.bounded(24), random.bounded(3))};
    };
    std::vector<GridIndex::ColumnFilter> filters;
    if (filtered) {
        // Drops exact "ana" and nulls (so "Ana" stays) and keeps 1, 2, 3.5 and 7; 2.0 and
        // qlonglong 7 match too.
        filters.push_back({0, {QStringLiteral("ana"), QVariant()}, true});
        filters.push_back({1, {1, 2, 3.5, 7}, false});
    }
    const auto groups = keys(groupKeys);
    const auto sorts = keys(sortKeys);
    // The reference order puts the group keys first, then any sort key on a column that is not
    // grouped, as the index does.
    std::vector<GridIndex::OrderKey> order = groups;
    for (const GridIndex::OrderKey &k : sorts) {
        if (std::none_of(groups.begin(), groups.end(),
                         [&](const auto &g) { return g.sourceColumn == k.sourceColumn; }))
            order.push_back(k);
    }

    TableFixture model({QStringLiteral("Name"), QStringLiteral("Number"), QStringLiteral("Time")});
    Rows rows;
    GridIndex index;
    index.setModel(&model);
    for (int step = 0; step < 120; ++step) {
        const int what = random.bounded(10);
        // Appends about 60% of the time, and always while there are fewer than three rows, so
        // trims and edits have rows to work on.
        if (what < 6 || rows.size() < 3) {
            const int n = 1 + random.bounded(4);
            for (int i = 0; i < n; ++i) {
                rows << randomRow();
                model.append(rows.last());
            }
            index.invalidate();
        } else if (what < 8) {
            // With three or more rows, trims between one and half of them from the front.
            const int n = 1 + random.bounded(int(rows.size()) / 2);
            rows.remove(0, n);
            model.removeFirst(n);
            index.invalidate();
        } else {
            // Edits one cell and invalidates only its column, exercising the partial path.
            const int r = random.bounded(int(rows.size()));
            const int c = random.bounded(3);
            // Draws a whole new row but takes only column c from it.
            rows[r][c] = randomRow()[c];
            model.setData(model.index(r, c), rows[r][c]);
            index.invalidateColumn(c);
        }
        index.rebuild(groups, sorts, filters);
        QCOMPARE(shownRows(index), referenceOrder(rows, order, filters));
        checkConsistent(index, int(rows.size()));
        // QCOMPARE inside checkConsistent returns only from that helper, so this stops the loop
        // and reports the step.
        if (QTest::currentTestFailed()) {
            qWarning("step %d", step);
            return;
        }
    }
}

void TestGridIndex::noModelAndEmptyModel()
{
    GridIndex index;
    // With no model, rebuild still builds an empty index, and values of any column are empty.
    index.rebuild(keys(QStringLiteral("0")), keys(QStringLiteral("1")), {{0, {1}, false}});
    QVERIFY(index.isBuilt());
    QVERIFY(index.rows().empty());
    QCOMPARE(index.values(0).distinctCount(), 0);
    QCOMPARE(index.positionOfSourceRow(0), -1);

    TableFixture model({QStringLiteral("F0")});
    index.setModel(&model);
    index.rebuild(keys(QStringLiteral("0")), {}, {{0, {1}, true}});
    QVERIFY(index.rows().empty());
    QVERIFY(index.topGroups().empty());
    // The level count follows the grouping keys, not the data: one level with no groups at all.
    QCOMPARE(index.groupLevels(), 1);
    QCOMPARE(index.findGroup({1}), -1);
    // Clearing the model and rebuilding leaves nothing shown.
    index.setModel(nullptr);
    index.rebuild({}, {}, {});
    QVERIFY(index.rows().empty());
}

// Runs the tests with a QCoreApplication but no GUI.
QTEST_GUILESS_MAIN(TestGridIndex)
#include "tst_GridIndex.moc"
