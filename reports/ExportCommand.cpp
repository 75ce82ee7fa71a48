/*
 * Runs the grid export. A save dialog is seeded with a timestamped name and the start folder. The
 * format and final path are then worked out from what was typed and from the filter that was
 * picked, and the grid's own writer runs under a wait cursor. lastFolder is shared by run and
 * startFolder for the whole run of the program, and it is set only after a write succeeds.
 */
#include "reports/ExportCommand.h"

#include "platform/catalogue/Translation.h"
#include "platform/core/Clock.h"
#include "platform/core/Error.h"
#include "platform/dialogs/FileDialogs.h"
#include "platform/dialogs/MessageBoxes.h"
#include "platform/dialogs/WaitCursor.h"
#include "platform/grid/DataGrid.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tarnwick {

namespace {

// For the run of the program: a new user starts in the documents folder, never in whatever
// folder the program was started from.
QString lastFolder;

} // namespace

QString ExportCommand::xlsFilter()
{
    return Tr::tr("Excel 97-2003 (*.xls)");
}

QString ExportCommand::xlsxFilter()
{
    return Tr::tr("Excel (*.xlsx)");
}

ExportCommand::Format ExportCommand::formatFor(const QString &typed, const QString &filter)
{
    // The suffix is lowercased first. "a.XLSX" with the .xls filter gives Xlsx, "a" with the .xlsx
    // filter gives Xlsx through the filter's "*.xlsx", and "a.txt" with the .xls filter gives Xls.
    const QString suffix = QFileInfo(typed).suffix().toLower();
    if (suffix == QStringLiteral("xlsx"))
        return Format::Xlsx;
    if (suffix == QStringLiteral("xls"))
        return Format::Xls;
    return filter.contains(QStringLiteral("*.xlsx")) ? Format::Xlsx : Format::Xls;
}

QString ExportCommand::pathFor(const QString &typed, Format format)
{
    // A dot counts as an extension only when it comes after the last slash. "/x.y/report" keeps
    // its whole name and becomes "/x.y/report.xls", "report." becomes "report.xls", and
    // "report.txt" becomes "report.xls".
    const qsizetype slash = typed.lastIndexOf(u'/');
    const qsizetype dot = typed.lastIndexOf(u'.');
    const QString base = dot > slash ? typed.left(dot) : typed;
    return base + (format == Format::Xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".xls"));
}

QString ExportCommand::startFolder()
{
    // The remembered folder is checked again each time, so a folder deleted since the last export
    // falls back to documents.
    if (!lastFolder.isEmpty() && QFileInfo(lastFolder).isDir())
        return lastFolder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A folder that does not exist would send the dialog back to the working folder.
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void ExportCommand::forgetLastFolder()
{
    lastFolder.clear();
}

std::optional<QString> ExportCommand::run(QWidget *parent, DataGrid &grid)
{
    FileDialogs::SaveRequest request;
    request.proposedName = QStringLiteral("Tarnwick_") +
                           Clock::now().toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                           QStringLiteral(".xls");
    request.filters = {xlsFilter(), xlsxFilter()};
    request.filter = xlsFilter();
    request.defaultSuffix = QStringLiteral("xls");
    // Off, so an existing file is replaced without a question.
    request.confirmOverwrite = false;
    request.directory = startFolder();
    const std::optional<FileDialogs::SaveAnswer> answer = FileDialogs::getSaveFile(parent, request);
    if (!answer)
        return std::nullopt;
    const Format format = formatFor(answer->path, answer->filter);
    const QString target = pathFor(answer->path, format);
    try {
        // Its lifetime ends with the try block, before any error box is opened.
        WaitCursor wait;
        if (format == Format::Xlsx)
            grid.exportToXlsx(target, QStringLiteral("Tarnwick"));
        else
            grid.exportToXls(target, QStringLiteral("Tarnwick"));
    } catch (const std::exception &e) {
        MessageBoxes::showGeneralError(messageOf(e));
        return std::nullopt;
    }
    // A failed write returned earlier, so only a successful one moves lastFolder; absolutePath
    // makes even a relative target remember a full folder.
    lastFolder = QFileInfo(target).absolutePath();
    return target;
}

} // namespace tarnwick
