#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace tarnwick {

class DataGrid;

// The export of a grid as the operator runs it ("Izvoz u Excel..."): the save dialog proposes
// "Tarnwick_<yyyymmdd_hhnnss>.xls" in the folder of the last export (the user's documents
// folder before the first), offers "Excel 97-2003 (*.xls)" (the default) and "Excel (*.xlsx)",
// writes the grid as the operator sees it and replaces an existing file without a question.
class ExportCommand
{
public:
    enum class Format
    {
        Xls,
        Xlsx
    };

    static QString xlsFilter();  // "Excel 97-2003 (*.xls)"
    static QString xlsxFilter(); // "Excel (*.xlsx)"

    // The format of a typed name: its own extension ".xlsx" or ".xls" whatever the filter,
    // otherwise the chosen filter's.
    static Format formatFor(const QString &typed, const QString &filter);
    // The typed name with the extension of the format (another extension is replaced, none
    // is added to): "report.txt" gives "report.xls".
    static QString pathFor(const QString &typed, Format format);

    // Runs the export: dialog, format, write. Errors while writing are shown with the general
    // error box. Returns the file written; nothing when cancelled or failed.
    static std::optional<QString> run(QWidget *parent, DataGrid &grid);

    // Where the next dialog starts.
    static QString startFolder();
    // Forgets the last export's folder (the documents folder again).
    static void forgetLastFolder();
};

} // namespace tarnwick
