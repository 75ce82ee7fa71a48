/*
 * Shows the save, open, folder and colour dialogs, each kind through the same steps. It records
 * the request in a namespace-level variable, then hands back a test answer waiting for that kind
 * if one was set. Only when none waits is the dialog built and run. The recorded requests and the
 * waiting answers are process-wide state shared by every caller, so one set answer serves exactly
 * one later dialog of its kind. Each file dialog is Qt's own widget, labelled through
 * speakInterfaceLanguage.
 */
#include "platform/dialogs/FileDialogs.h"

#include "platform/catalogue/Translation.h"

#include <QColorDialog>
#include <QFileDialog>

namespace tarnwick {

namespace {
// One answer waiting for the next dialog of its kind.
template <typename T> struct PendingAnswer
{
    // Separates "no answer set" from "the answer is cancel": answer alone cannot tell them apart,
    // since a cancel is stored as an empty optional.
    bool pending = false;
    std::optional<T> answer;

    void clear()
    {
        pending = false;
        answer.reset();
    }
    void set(std::optional<T> a)
    {
        pending = true;
        answer = std::move(a);
    }
    // Hands over the stored answer once and disarms it, so the dialog after the next one is shown
    // again. Returns false when nothing was set, and leaves out untouched.
    bool take(std::optional<T> &out)
    {
        if (!pending)
            return false;
        pending = false;
        out = std::move(answer);
        answer.reset();
        return true;
    }
};

PendingAnswer<QString> saveAnswer;
PendingAnswer<QString> openAnswer;
PendingAnswer<QString> folderAnswer;
PendingAnswer<QColor> colourAnswer;
FileDialogs::SaveRequest lastSave;
QString pendingSaveFilter;

// Takes the letters and digits after the first "*." in a filter. For "Excel (*.xlsx)" the scan
// stops at ")" and gives "xlsx". A filter without "*." gives an empty string, and so does "*.*".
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
FileDialogs::OpenRequest lastOpen;
QString lastFolderStart;
QColor lastColour;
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
    // Recorded before any answer is taken, so a test also sees the request that its own answer
    // replaced.
    lastSave = request;
    const QStringList filters =
        request.filters.isEmpty() ? QStringList{request.filter} : request.filters;
    std::optional<QString> answer;
    if (saveAnswer.take(answer)) {
        // A stored cancel answers nothing. Otherwise the filter given with answerNextSave is
        // reported, or the first filter offered when it was empty.
        if (!answer)
            return std::nullopt;
        return SaveAnswer{*answer,
                          pendingSaveFilter.isEmpty() ? filters.value(0) : pendingSaveFilter};
    }
    QFileDialog dialog(parent, request.title.isEmpty() ? Tr::tr("Sačuvaj kao") : request.title);
    dialog.setObjectName(QStringLiteral("dlgSave"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Called after setAcceptMode, because the accept button's label depends on the mode.
    speakInterfaceLanguage(dialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.value(0));
    dialog.setDefaultSuffix(request.defaultSuffix);
    // Only with several filters can the operator change the filter. The connection is made after
    // the first filter is selected, so the dialog starts with request.defaultSuffix and switches
    // only when the operator picks another filter.
    if (request.filters.size() > 1) {
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog](const QString &f) { dialog.setDefaultSuffix(suffixOf(f)); });
    }
    if (!request.confirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.directory.isEmpty())
        dialog.setDirectory(request.directory);
    dialog.selectFile(request.proposedName);
    // An accepted dialog with no selected file is treated as a cancel.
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
    // The filter is kept outside PendingAnswer and is read only when the next save dialog takes
    // its answer.
    saveAnswer.set(std::move(answer));
    pendingSaveFilter = filter;
}

FileDialogs::SaveRequest FileDialogs::lastSaveRequest()
{
    return lastSave;
}

std::optional<QString> FileDialogs::getOpenFileName(QWidget *parent, const OpenRequest &request)
{
    lastOpen = request;
    std::optional<QString> answer;
    // A waiting answer is returned as it stands, a cancel included, without showing anything.
    if (openAnswer.take(answer))
        return answer;
    QFileDialog dialog(parent, request.title, request.directory);
    dialog.setObjectName(QStringLiteral("dlgOpen"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    speakInterfaceLanguage(dialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(request.filter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void FileDialogs::answerNextOpen(std::optional<QString> answer)
{
    openAnswer.set(std::move(answer));
}

FileDialogs::OpenRequest FileDialogs::lastOpenRequest()
{
    return lastOpen;
}

std::optional<QString> FileDialogs::getExistingDirectory(QWidget *parent, const QString &title,
                                                         const QString &startFolder)
{
    lastFolderStart = startFolder;
    std::optional<QString> answer;
    if (folderAnswer.take(answer))
        return answer;
    QFileDialog dialog(parent, title, startFolder);
    dialog.setObjectName(QStringLiteral("dlgFolder"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    speakInterfaceLanguage(dialog);
    dialog.setFileMode(QFileDialog::Directory);
    // With Directory mode this keeps files out of the listing, so only folders can be chosen.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void FileDialogs::answerNextDirectory(std::optional<QString> answer)
{
    folderAnswer.set(std::move(answer));
}

QString FileDialogs::lastDirectoryStart()
{
    return lastFolderStart;
}

std::optional<QColor> FileDialogs::getColour(QWidget *parent, const QColor &initial)
{
    // Recorded before the answer is checked, as for the file dialogs.
    lastColour = initial;
    std::optional<QColor> answer;
    if (colourAnswer.take(answer))
        return answer;
    // Qt's own chooser always shows its custom colours; the platform's may not.
    QColorDialog dialog(initial, parent);
    dialog.setObjectName(QStringLiteral("dlgColor"));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedColor();
}

void FileDialogs::answerNextColour(std::optional<QColor> answer)
{
    colourAnswer.set(std::move(answer));
}

QColor FileDialogs::lastColourInitial()
{
    return lastColour;
}

// Resets the four pending answers; the requests recorded last are kept.
void FileDialogs::clearAnswers()
{
    saveAnswer.clear();
    openAnswer.clear();
    folderAnswer.clear();
    colourAnswer.clear();
}

} // namespace tarnwick
