/*
 * Implements TableWriter on top of Workbook and Sheet. The constructor checks the column count,
 * fills the missing column types with Auto, and opens the first sheet. addRow checks the row
 * width, moves to a fresh sheet once the current one is full, and writes each cell through
 * writeValue. writeValue converts the value according to its column type and otherwise leaves it
 * to Sheet::setValue. openSheet picks an unused name by asking the workbook, writes the bold
 * captions, reapplies the stored widths and freezes the header row, so every sheet of the table
 * looks the same.
 */
#include "platform/xls/TableWriter.h"

#include "platform/core/Error.h"
#include "platform/core/SheetName.h"
#include "platform/xls/Workbook.h"

namespace tarnwick::xls {

TableWriter::TableWriter(Workbook &book, const QString &sheetName, const QStringList &captions,
                         const QList<ColumnType> &types)
    : m_book(book), m_baseName(sheetName), m_captions(captions), m_types(types)
{
    if (captions.size() > Sheet::MaxColumns)
        throw Error(QStringLiteral("A sheet holds at most %1 columns; the table has %2")
                        .arg(Sheet::MaxColumns)
                        .arg(captions.size()));
    // Padding keeps m_types.at(column) in range for every caption column that writeValue touches.
    while (m_types.size() < m_captions.size())
        m_types.append(ColumnType::Auto);
    openSheet();
}

void TableWriter::setColumnWidths(const QList<ColumnWidth> &widths)
{
    // Widths past MaxColumns are dropped, and the list is kept so that openSheet can apply it
    // again to each later sheet.
    m_widths = widths.mid(0, Sheet::MaxColumns);
    for (int c = 0; c < m_widths.size(); ++c)
        m_sheet->setColumnWidth(c, m_widths.at(c));
}

void TableWriter::openSheet()
{
    const QString name =
        nextSheetName(m_baseName, [this](const QString &n) { return m_book.hasSheet(n); });
    // m_sheet points at a sheet the workbook owns, so the workbook must outlive this writer.
    m_sheet = &m_book.addSheet(name);
    ++m_sheets;
    for (int c = 0; c < m_captions.size(); ++c)
        m_sheet->setText(0, c, m_captions.at(c), CellStyle::Bold);
    for (int c = 0; c < m_widths.size(); ++c)
        m_sheet->setColumnWidth(c, m_widths.at(c));
    m_sheet->setFrozenRows(1);
    // Data rows start under the header at row 1.
    m_sheetRow = 1;
}

void TableWriter::addRow(const QVariantList &values)
{
    if (values.size() > m_captions.size())
        throw Error(QStringLiteral("A row has %1 values but the table has %2 columns")
                        .arg(values.size())
                        .arg(m_captions.size()));
    // The check runs after the width check, so a rejected row never opens a sheet. m_sheetRow
    // equals MaxRows once rows 0 through MaxRows-1 are used, which is the header plus
    // DataRowsPerSheet data rows.
    if (m_sheetRow == Sheet::MaxRows)
        openSheet();
    for (int c = 0; c < m_captions.size(); ++c) {
        if (c < values.size())
            writeValue(m_sheetRow, c, values.at(c));
        else
            m_sheet->setBlank(m_sheetRow, c);
    }
    ++m_sheetRow;
    ++m_rows;
}

void TableWriter::writeValue(int row, int column, const QVariant &value)
{
    // The null check comes before the switch, so a null value gives a blank cell in every column
    // type.
    if (!value.isValid() || value.isNull()) {
        m_sheet->setBlank(row, column);
        return;
    }
    const int type = value.typeId();
    switch (m_types.at(column)) {
    case ColumnType::Auto:
        break;
    case ColumnType::Number: {
        if (type == QMetaType::QDateTime || type == QMetaType::QDate || type == QMetaType::QTime ||
            type == QMetaType::Bool)
            break;
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (ok && type == QMetaType::QString) {
            m_sheet->setNumber(row, column, v);
            return;
        }
        break; // numbers themselves, and texts that are no number, as Auto
    }
    case ColumnType::Text:
        m_sheet->setText(row, column, value.toString());
        return;
    case ColumnType::DateTime:
        // A QDate becomes that date at 00:00. Every other type goes on to setValue.
        if (type == QMetaType::QDate) {
            m_sheet->setDateTime(row, column, QDateTime(value.toDate(), QTime(0, 0)));
            return;
        }
        break;
    case ColumnType::Date:
        if (type == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            // The date format would hide a time of day; such a value keeps its full format.
            if (dt.isValid() && dt.time() == QTime(0, 0)) {
                m_sheet->setDate(row, column, dt.date());
                return;
            }
        }
        break;
    case ColumnType::Boolean:
        // Only integer types qualify, so 0 becomes FALSE and 1 becomes TRUE, while 2 or the string
        // "1" are written by setValue.
        if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
            type == QMetaType::ULongLong) {
            const qlonglong v = value.toLongLong();
            if (v == 0 || v == 1) {
                m_sheet->setBoolean(row, column, v == 1);
                return;
            }
        }
        break;
    }
    m_sheet->setValue(row, column, value);
}

} // namespace tarnwick::xls
