#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

class QFileDialog;
class QWidget;

namespace tarnwick {

// The file, folder and colour dialogs, with hooks through which tests give the operator's answer:
// an answer set with answerNext...() is returned by the next dialog of that kind without showing
// it (nullopt answers "cancel"), and the request the dialog received is kept for inspection.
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

    struct OpenRequest
    {
        QString title;
        QString directory; // where the dialog opens; empty: the system's choice
        QString filter;    // "WAV fajlovi (*.wav)"
    };

    // The chosen file name, or nothing when the operator cancelled.
    static std::optional<QString> getSaveFileName(QWidget *parent, const SaveRequest &request);
    // The same with the filter chosen.
    static std::optional<SaveAnswer> getSaveFile(QWidget *parent, const SaveRequest &request);

    // Gives a file dialog its labels and buttons in the interface language. Call it after the
    // accept mode is set.
    static void speakInterfaceLanguage(QFileDialog &dialog);
    // The next save dialog returns this answer without showing (nullopt answers "cancel"); an
    // empty filter answers the request's first (or only) one. The request it received is kept
    // for the test to inspect.
    static void answerNextSave(std::optional<QString> answer, const QString &filter = {});
    static SaveRequest lastSaveRequest();

    // An existing file to read, or nothing when the operator cancelled.
    static std::optional<QString> getOpenFileName(QWidget *parent, const OpenRequest &request);
    static void answerNextOpen(std::optional<QString> answer);
    static OpenRequest lastOpenRequest();

    // The folder browser: an existing folder, or nothing when the operator cancelled.
    static std::optional<QString> getExistingDirectory(QWidget *parent, const QString &title,
                                                       const QString &startFolder);
    static void answerNextDirectory(std::optional<QString> answer);
    static QString lastDirectoryStart();

    // The colour chooser, opened on `initial` with its custom colours shown.
    static std::optional<QColor> getColour(QWidget *parent, const QColor &initial);
    static void answerNextColour(std::optional<QColor> answer);
    static QColor lastColourInitial();

    // Drops every answer not yet used (a test's leftovers must not answer the next test).
    static void clearAnswers();
};

} // namespace tarnwick
