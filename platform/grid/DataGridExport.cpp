// Export of a DataGrid to an Excel workbook (.xls of Excel 97-2003, or .xlsx), as the operator
// sees the grid.
#include "platform/grid/DataGrid.h"

#include "platform/grid/GridHeader.h"
#include "platform/grid/GridIndex.h"
#include "platform/grid/GridTreeModel.h"
#include "platform/xls/TableWriter.h"
#include "platform/xls/Workbook.h"
#include "platform/xlsx/XlsxTableWriter.h"

#include <QAbstractItemModel>

namespace tarnwick {

// What the two formats' table writers have in common, as the export walks the grid.
class DataGrid::ExportTarget
{
public:
    // Used in order: begin() once, then addRow() once per sheet row (column captions are passed to
    // begin, not as a row), then finish().
    virtual ~ExportTarget() = default;
    // One caption and one pixel width per exported column, both in display order.
    virtual void begin(const QString &sheetName, const QStringList &captions,
                       const QList<int> &widths) = 0;
    virtual void addRow(const QVariantList &values) = 0;
    virtual void finish(const QString &path) = 0;
};

namespace {

// The workbook is built in m_book, and the path reaches it only in finish(), where save() writes
// it.
class XlsTarget : public DataGrid::ExportTarget
{
public:
    void begin(const QString &sheetName, const QStringList &captions,
               const QList<int> &widths) override
    {
        m_writer = std::make_unique<xls::TableWriter>(m_book, sheetName, captions);
        // Converts the grid's pixel widths into the .xls writer's own width type, one per caption.
        QList<xls::ColumnWidth> w;
        for (int px : widths)
            w << xls::ColumnWidth::pixels(px);
        m_writer->setColumnWidths(w);
    }
    void addRow(const QVariantList &values) override { m_writer->addRow(values); }
    void finish(const QString &path) override { m_book.save(path); }

private:
    xls::Workbook m_book;
    std::unique_ptr<xls::TableWriter> m_writer;
};

class XlsxTarget : public DataGrid::ExportTarget
{
public:
    // This book is given its path when it is constructed, so finish() ignores its argument and
    // only closes the book.
    explicit XlsxTarget(const QString &path) : m_book(path) {}
    void begin(const QString &sheetName, const QStringList &captions,
               const QList<int> &widths) override
    {
        m_writer = std::make_unique<xlsx::TableWriter>(m_book, sheetName, captions);
        m_writer->setColumnWidths(widths);
    }
    void addRow(const QVariantList &values) override { m_writer->addRow(values); }
    void finish(const QString &) override { m_book.close(); }

private:
    xlsx::Workbook m_book;
    std::unique_ptr<xlsx::TableWriter> m_writer;
};

} // namespace

void DataGrid::exportToXls(const QString &path, const QString &sheetName)
{
    XlsTarget target;
    exportTo(target, path, sheetName);
}

void DataGrid::exportToXlsx(const QString &path, const QString &sheetName)
{
    XlsxTarget target(path);
    exportTo(target, path, sheetName);
}

void DataGrid::exportTo(ExportTarget &writer, const QString &path, const QString &sheetName)
{
    // Brings the index up to date before it is walked, so the sheet follows the current sorting,
    // filters and groups.
    ensureFresh();
    std::vector<int> sources;
    QStringList captions;
    QList<int> widths;
    // Walks the header by visual position and maps each one to its declaration index, so the
    // sheet's column order matches the screen. Hidden sections are skipped.
    for (int v = 0; v < m_header->count(); ++v) {
        const int li = m_header->logicalIndex(v);
        if (m_header->isSectionHidden(li))
            continue;
        // A column without a source column (negative) is still written, with empty cells, as the
        // check in writeDataRow shows.
        sources.push_back(m_columnSet.sourceColumn(li));
        captions << shownCaption(li);
        widths << m_columnSet.at(li).width;
    }

    writer.begin(sheetName, captions, widths);
    QAbstractItemModel *model = m_model.data();
    QVariantList row;
    row.reserve(qsizetype(sources.size()));
    // Reuses one row buffer for every data row. EditRole gives the model's raw value rather than
    // its display text.
    auto writeDataRow = [&](int sourceRow) {
        row.clear();
        for (int s : sources) {
            QVariant v;
            if (model && s >= 0)
                v = model->data(model->index(sourceRow, s), Qt::EditRole);
            // Binary fields (pictures) have no cell form.
            if (v.metaType().id() == QMetaType::QByteArray)
                v = QVariant();
            row << std::move(v); // the model's copy, not one more reference to share
        }
        writer.addRow(row);
    };
    const GridIndex &index = *m_index;
    const std::vector<int> &rows = index.rows();
    // std::function lets the lambda call itself for nested groups. Each group gives one
    // single-cell text row, followed by either its child groups or its own range of rows.
    std::function<void(int)> writeGroup = [&](int g) {
        writer.addRow({m_tree->groupText(g)});
        const GridIndex::Group &grp = index.groups()[size_t(g)];
        if (!grp.expanded)
            return; // the rows of a collapsed group are not shown, so not written
        if (!grp.children.empty()) {
            for (int child : grp.children)
                writeGroup(child);
        } else {
            // The group's data rows are the slice [first, first + count) of the index's row list;
            // for example, first 4 and count 3 write rows[4], rows[5] and rows[6].
            for (int p = grp.first; p < grp.first + grp.count; ++p)
                writeDataRow(rows[size_t(p)]);
        }
    };
    // With no grouping levels, every displayed row is written in display order, with no text rows.
    if (index.groupLevels() == 0) {
        for (int r : rows)
            writeDataRow(r);
    } else {
        for (int g : index.topGroups())
            writeGroup(g);
    }
    writer.finish(path);
}

} // namespace tarnwick
