#include "platform/xlsx/XlsxTableWriter.h"

#include "platform/core/Error.h"
#include "platform/core/SheetName.h"
#include "platform/xlsx/ZipCheck.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <xlsxwriter.h>

namespace tarnwick::xlsx {

namespace {

// Excel counts days from 30 December 1899 with the time of day as the fraction; its day
// numbers before 1 March 1900 are off by its phantom 29 February 1900.
const QDate excelEpoch(1899, 12, 30);
const QDate firstReliableDate(1900, 3, 1);

double serialOf(QDate date, QTime time)
{
    return double(excelEpoch.daysTo(date)) + double(time.msecsSinceStartOfDay()) / 86400000.0;
}

// At most Excel's cell length, without splitting a surrogate pair.
QStringView cutText(QStringView text)
{
    if (text.size() <= TableWriter::MaxTextLength)
        return text;
    qsizetype n = TableWriter::MaxTextLength;
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

// UTF-8 of text into a buffer that lives as long as the writer: most cells of a report are
// text, and a fresh QByteArray for each was the largest item of our own share of the export.
// Text with surrogates, rare in a report, goes through Qt, which decides what a lone half
// becomes.
const char *utf8Of(QStringView text, std::string &buffer)
{
    buffer.resize(size_t(text.size()) * 3);
    char *out = buffer.data();
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            *out++ = char(u);
        } else if (u < 0x800) {
            *out++ = char(0xC0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isSurrogate(u)) {
            buffer = text.toUtf8().toStdString();
            return buffer.c_str();
        } else {
            *out++ = char(0xE0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        }
    }
    buffer.resize(size_t(out - buffer.data()));
    return buffer.c_str();
}

// The value a variant holds, read in place: the callers have checked its type, and Qt's
// conversions would look the conversion up for every cell.
template <typename T> const T &held(const QVariant &value)
{
    return *static_cast<const T *>(value.constData());
}

} // namespace

Workbook::Workbook(const QString &path) : m_path(path)
{
    // Temporary rows beside the target: /tmp may be memory, which would undo constant memory.
    const QFileInfo target(path);
    m_tmpDir = QFile::encodeName(target.absolutePath());
    // The file is written under a name of its own, so that a failed export never leaves a
    // partial file under the operator's name, nor spoils an earlier export of that name.
    m_partial = m_tmpDir + "/." + QFile::encodeName(target.fileName()) + ".part-XXXXXX";
    const int fd = ::mkstemp(m_partial.data());
    if (fd < 0)
        throw Error(QStringLiteral("Cannot create %1: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask); // as any new file, not mkstemp's private mode
    ::close(fd);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = m_tmpDir.data();
    options.use_zip64 = LXW_TRUE; // more than 4 GB of sheet data stays readable
    m_book = workbook_new_opt(m_partial.constData(), &options);
    if (!m_book) {
        discardPartial();
        throw Error(QStringLiteral("Cannot create %1: the writer did not start").arg(path));
    }
    m_bold = workbook_add_format(m_book);
    format_set_bold(m_bold);
    m_dateTime = workbook_add_format(m_book);
    format_set_num_format(m_dateTime, "dd.mm.yyyy hh:mm:ss");
    m_date = workbook_add_format(m_book);
    format_set_num_format(m_date, "dd.mm.yyyy");
    m_time = workbook_add_format(m_book);
    format_set_num_format(m_time, "hh:mm:ss");
}

Workbook::~Workbook()
{
    if (m_book)
        lxw_workbook_free(m_book); // frees without writing the file
    discardPartial();
}

void Workbook::discardPartial()
{
    if (!m_partial.isEmpty())
        ::unlink(m_partial.constData());
    m_partial.clear();
}

lxw_worksheet *Workbook::addSheet(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    lxw_worksheet *sheet = workbook_add_worksheet(m_book, utf8.constData());
    if (!sheet)
        throw Error(QStringLiteral("Cannot add the sheet \"%1\"").arg(name));
    m_sheetNames << name;
    return sheet;
}

void Workbook::close()
{
    if (!m_book)
        return;
    if (m_sheetNames.isEmpty())
        addSheet(QStringLiteral("Sheet1"));
    lxw_workbook *book = m_book;
    m_book = nullptr;
    const lxw_error result = workbook_close(book); // frees the workbook whatever the result
    if (result != LXW_NO_ERROR) {
        discardPartial();
        throw Error(QStringLiteral("Cannot create %1: %2")
                        .arg(m_path, QString::fromUtf8(lxw_strerror(result))));
    }
    // The library does not see writes that failed: a full disk leaves a file cut short.
    if (!xlsxLooksWhole(QFile::decodeName(m_partial))) {
        discardPartial();
        throw Error(QStringLiteral("Cannot write %1: the file could not be written whole (is "
                                   "the disk full?)")
                        .arg(m_path));
    }
    if (::rename(m_partial.constData(), QFile::encodeName(m_path).constData()) != 0) {
        const int err = errno;
        discardPartial();
        throw Error(QStringLiteral("Cannot create %1: %2")
                        .arg(m_path, QString::fromLocal8Bit(std::strerror(err))));
    }
    m_partial.clear();
}

TableWriter::TableWriter(Workbook &book, const QString &sheetName, const QStringList &captions,
                         int dataRowsPerSheet)
    : m_book(book), m_baseName(sheetName), m_captions(captions),
      m_perSheet(std::clamp(dataRowsPerSheet, 1, DataRowsPerSheet))
{
    if (captions.size() > MaxColumns)
        throw Error(QStringLiteral("A sheet holds at most %1 columns; the table has %2")
                        .arg(MaxColumns)
                        .arg(captions.size()));
    openSheet();
}

void TableWriter::check(int result) const
{
    if (result != LXW_NO_ERROR)
        throw Error(QStringLiteral("Cannot write %1: %2")
                        .arg(m_book.path(), QString::fromUtf8(lxw_strerror(lxw_error(result)))));
}

void TableWriter::setColumnWidths(const QList<int> &pixels)
{
    m_widths = pixels.mid(0, MaxColumns);
    for (int c = 0; c < m_widths.size(); ++c)
        worksheet_set_column_pixels(m_sheet, lxw_col_t(c), lxw_col_t(c), m_widths[c], nullptr);
}

void TableWriter::openSheet()
{
    const QString name =
        nextSheetName(m_baseName, [this](const QString &n) { return m_book.hasSheet(n); });
    m_sheet = m_book.addSheet(name);
    ++m_sheets;
    for (int c = 0; c < m_widths.size(); ++c)
        worksheet_set_column_pixels(m_sheet, lxw_col_t(c), lxw_col_t(c), m_widths[c], nullptr);
    worksheet_freeze_panes(m_sheet, 1, 0);
    for (int c = 0; c < m_captions.size(); ++c) {
        const char *utf8 = utf8Of(cutText(m_captions[c]), m_utf8);
        check(worksheet_write_string(m_sheet, 0, lxw_col_t(c), utf8, m_book.m_bold));
    }
    m_sheetRow = 1;
}

void TableWriter::addRow(const QVariantList &values)
{
    if (values.size() > m_captions.size())
        throw Error(QStringLiteral("A row has %1 values but the table has %2 columns")
                        .arg(values.size())
                        .arg(m_captions.size()));
    if (m_sheetRow > m_perSheet)
        openSheet();
    for (int c = 0; c < values.size(); ++c)
        writeValue(m_sheetRow, c, values.at(c));
    ++m_sheetRow;
    ++m_rows;
}

void TableWriter::writeNumber(int row, int column, double number, lxw_format *format)
{
    check(worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), number, format));
}

void TableWriter::writeText(int row, int column, QStringView text)
{
    check(worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column),
                                 utf8Of(cutText(text), m_utf8), nullptr));
}

void TableWriter::writeValue(int row, int column, const QVariant &value)
{
    if (value.isNull())
        return; // an empty cell is no cell
    switch (value.typeId()) {
    case QMetaType::Int:
        return writeNumber(row, column, held<int>(value));
    case QMetaType::UInt:
        return writeNumber(row, column, held<uint>(value));
    case QMetaType::LongLong:
        return writeNumber(row, column, double(held<qlonglong>(value)));
    case QMetaType::ULongLong:
        return writeNumber(row, column, double(held<qulonglong>(value)));
    case QMetaType::Short:
        return writeNumber(row, column, held<short>(value));
    case QMetaType::UShort:
        return writeNumber(row, column, held<ushort>(value));
    case QMetaType::Double:
        return writeNumber(row, column, held<double>(value));
    case QMetaType::Float:
        return writeNumber(row, column, held<float>(value));
    case QMetaType::Bool:
        check(worksheet_write_boolean(m_sheet, lxw_row_t(row), lxw_col_t(column),
                                      held<bool>(value) ? 1 : 0, nullptr));
        return;
    case QMetaType::QDateTime: {
        const QDateTime &dt = held<QDateTime>(value);
        if (!dt.isValid())
            return;
        // The clock reading the value holds, whatever its time zone.
        const QDate date = dt.date();
        if (date >= firstReliableDate)
            return writeNumber(row, column, serialOf(date, dt.time()), m_book.m_dateTime);
        return writeText(row, column, dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    }
    case QMetaType::QDate: {
        const QDate &d = held<QDate>(value);
        if (!d.isValid())
            return;
        if (d >= firstReliableDate)
            return writeNumber(row, column, serialOf(d, QTime(0, 0)), m_book.m_date);
        return writeText(row, column, d.toString(Qt::ISODate));
    }
    case QMetaType::QTime: {
        const QTime &t = held<QTime>(value);
        if (t.isValid())
            writeNumber(row, column, t.msecsSinceStartOfDay() / 86400000.0, m_book.m_time);
        return;
    }
    case QMetaType::QString:
        return writeText(row, column, held<QString>(value));
    default:
        return writeText(row, column, value.toString());
    }
}

} // namespace tarnwick::xlsx
