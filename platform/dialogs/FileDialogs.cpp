#include "platform/dialogs/FileDialogs.h"

#include "i18n/Translation.h"

#include <QFileDialog>

namespace tarnwick {

namespace {
bool answerPending = false;
std::optional<QString> pendingAnswer;
QString pendingFilter;
FileDialogs::SaveRequest lastRequest;

QString suffixOf(const QString &filter)
{
    const qsizetype star = filter.indexOf(QStringLiteral("*."));
    if (star < 0)
        return {};
    qsizetype end = star + 2;
    while (end < filter.size() && filter.at(end).isLetterOrNumber())
        ++end;
    return filter.mid(star + 2, end - star - 2);
}
} // namespace

std::optional<QString> FileDialogs::getSaveFileName(QWidget *parent, const SaveRequest &request)
{
    const std::optional<SaveAnswer> answer = getSaveFile(parent, request);
    if (!answer)
        return std::nullopt;
    return answer->path;
}

std::optional<FileDialogs::SaveAnswer> FileDialogs::getSaveFile(QWidget *parent,
                                                                const SaveRequest &request)
{
    lastRequest = request;
    const QStringList filters =
        request.filters.isEmpty() ? QStringList{request.filter} : request.filters;
    if (answerPending) {
        answerPending = false;
        if (!pendingAnswer)
            return std::nullopt;
        return SaveAnswer{*pendingAnswer,
                          pendingFilter.isEmpty() ? filters.value(0) : pendingFilter};
    }
    QFileDialog dialog(parent, request.title.isEmpty() ? Tr::tr("Sačuvaj kao") : request.title);
    dialog.setObjectName(QStringLiteral("dlgSave"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    speakInterfaceLanguage(dialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.value(0));
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (request.filters.size() > 1) {
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog](const QString &f) { dialog.setDefaultSuffix(suffixOf(f)); });
    }
    if (!request.confirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.directory.isEmpty())
        dialog.setDirectory(request.directory);
    dialog.selectFile(request.proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return SaveAnswer{dialog.selectedFiles().constFirst(), dialog.selectedNameFilter()};
}

void FileDialogs::speakInterfaceLanguage(QFileDialog &dialog)
{
    // Qt's own dialog, with its words from our catalogue: Qt ships no Serbian of its own, and
    // the desktop's dialog would speak the desktop's language instead of the program's.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::LookIn, Tr::tr("Traži u:"));
    dialog.setLabelText(QFileDialog::FileName, Tr::tr("Naziv datoteke:"));
    dialog.setLabelText(QFileDialog::FileType, Tr::tr("Vrsta datoteke:"));
    dialog.setLabelText(QFileDialog::Accept, dialog.acceptMode() == QFileDialog::AcceptSave
                                                 ? Tr::tr("Sačuvaj")
                                                 : Tr::tr("Otvori"));
    dialog.setLabelText(QFileDialog::Reject, Tr::tr("Odustani"));
}

void FileDialogs::answerNextSave(std::optional<QString> answer, const QString &filter)
{
    answerPending = true;
    pendingAnswer = std::move(answer);
    pendingFilter = filter;
}

FileDialogs::SaveRequest FileDialogs::lastSaveRequest()
{
    return lastRequest;
}

} // namespace tarnwick
