#include "platform/dialogs/FileDialogs.h"

#include "i18n/Translation.h"

#include <QFileDialog>

namespace tarnwick {

namespace {
bool answerPending = false;
std::optional<QString> pendingAnswer;
FileDialogs::SaveRequest lastRequest;
} // namespace

std::optional<QString> FileDialogs::getSaveFileName(QWidget *parent, const SaveRequest &request)
{
    lastRequest = request;
    if (answerPending) {
        answerPending = false;
        return pendingAnswer;
    }
    QFileDialog dialog(parent, request.title.isEmpty() ? Tr::tr("Sačuvaj kao") : request.title);
    dialog.setObjectName(QStringLiteral("dlgSave"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    speakInterfaceLanguage(dialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(request.filter);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.confirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(request.proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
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

void FileDialogs::answerNextSave(std::optional<QString> answer)
{
    answerPending = true;
    pendingAnswer = std::move(answer);
}

FileDialogs::SaveRequest FileDialogs::lastSaveRequest()
{
    return lastRequest;
}

} // namespace tarnwick
