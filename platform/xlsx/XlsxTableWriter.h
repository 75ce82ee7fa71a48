#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <string>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace tarnwick::xlsx {

// One .xlsx file in the making. Rows go to temporary files in the target's folder as they are
// written; close() assembles the file under a temporary name beside the target and, once it is
// whole, puts it in the target's place. Not copyable; the destructor of a workbook that was not
// closed discards what was written, and a failed close leaves the target as it was.
class Workbook
{
public:
    // Throws Error ("Cannot create <path>: <reason>") when the writer cannot start.
    explicit Workbook(const QString &path);
    ~Workbook();
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    // Writes the file. Throws Error ("Cannot create <path>: <reason>").
    void close();

    QString path() const { return m_path; }

private:
    friend class TableWriter;
    lxw_worksheet *addSheet(const QString &name);
    bool hasSheet(const QString &name) const { return m_sheetNames.contains(name); }

    void discardPartial();

    QString m_path;
    QByteArray m_partial; // the file being written, renamed to m_path when whole
    QByteArray m_tmpDir;
    lxw_workbook *m_book = nullptr;
    QStringList m_sheetNames;
    lxw_format *m_bold = nullptr;
    lxw_format *m_dateTime = nullptr;
    lxw_format *m_date = nullptr;
    lxw_format *m_time = nullptr;
};

// Writes a table of any length, as xls::TableWriter does: a bold header row of captions that
// stays in view, then one row per addRow(). When a sheet holds dataRowsPerSheet data rows the
// table goes on on a new sheet that starts with the header again, named sheetName,
// "sheetName (2)", ... (shortened to Excel's 31 characters).
class TableWriter
{
public:
    static constexpr int MaxRows = 1048576; // rows of a worksheet
    static constexpr int MaxColumns = 16384;
    static constexpr int DataRowsPerSheet = MaxRows - 1;
    static constexpr int MaxTextLength = 32767;

    // Throws Error for more than MaxColumns captions.
    TableWriter(Workbook &book, const QString &sheetName, const QStringList &captions,
                int dataRowsPerSheet = DataRowsPerSheet);

    // Widths in screen pixels, by column; for the current sheet and every later one.
    void setColumnWidths(const QList<int> &pixels);

    // By the value's type: numbers as numbers, QDateTime and QDate as date cells, QTime as a
    // time of day, bool as a boolean, null as an empty cell, anything else as its text. More
    // values than captions throw Error.
    void addRow(const QVariantList &values);

    qint64 rowCount() const { return m_rows; } // data rows, header rows not counted
    int sheetCount() const { return m_sheets; }

private:
    void openSheet();
    void writeValue(int row, int column, const QVariant &value);
    void writeNumber(int row, int column, double number, lxw_format *format = nullptr);
    void writeText(int row, int column, QStringView text);
    void check(int result) const;

    Workbook &m_book;
    QString m_baseName;
    QStringList m_captions;
    QList<int> m_widths;
    int m_perSheet;
    lxw_worksheet *m_sheet = nullptr;
    int m_sheetRow = 0;
    int m_sheets = 0;
    qint64 m_rows = 0;
    std::string m_utf8; // the cell being written, as UTF-8
};

} // namespace tarnwick::xlsx
