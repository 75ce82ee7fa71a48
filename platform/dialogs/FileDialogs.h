#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QFileDialog;
class QWidget;

namespace tarnwick {

// The file and folder dialogs, with a hook through which tests give the operator's answer.
class FileDialogs
{
public:
    struct SaveRequest
    {
        QString title;         // empty: the system's default title
        QString proposedName;  // the file name shown when the dialog opens
        QString filter;        // "Excel fajlovi (*.xls)"
        QString defaultSuffix; // "xls"
        bool confirmOverwrite = true;
        // Several filters offered at once (filter is then ignored): the first is the default,
        // and the default suffix follows the filter chosen ("Excel (*.xlsx)" gives "xlsx").
        QStringList filters;
        QString directory; // where the dialog starts; empty: the system's choice
    };
    struct SaveAnswer
    {
        QString path;
        QString filter; // the filter chosen in the dialog
    };

    // The chosen file name, or nothing when the operator cancelled.
    static std::optional<QString> getSaveFileName(QWidget *parent, const SaveRequest &request);
    // The same with the filter chosen.
    static std::optional<SaveAnswer> getSaveFile(QWidget *parent, const SaveRequest &request);

    // Gives a file dialog its labels and buttons in the interface language. Call it after the
    // accept mode is set.
    static void speakInterfaceLanguage(QFileDialog &dialog);

    // The next save dialog returns this answer without showing (nullopt answers "cancel").
    // The request it received is kept for the test to inspect.
    // An empty filter answers the request's first (or only) one.
    static void answerNextSave(std::optional<QString> answer, const QString &filter = {});
    static SaveRequest lastSaveRequest();
};

} // namespace tarnwick
