#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace tarnwick {

// Icons of ShowMessageBox, numbered as the system's message box flags.
enum MessageIcon : int
{
    IconError = 16,
    IconInformation = 64
};

// The program-wide modal message box: over the owner window, an OK button only. Details (the
// library's own text) are shown behind a button and written to the trace.
void ShowMessageBox(const QString &caption, const QString &text, int icon,
                    const QString &details = QString());

class MessageBoxes
{
public:
    // The window the boxes are shown over (the main window); null shows them without owner.
    static void setOwner(QWidget *owner);
    static QWidget *owner();

    // Tests answer the boxes: while set, the function is called instead of showing a box.
    using Interceptor = std::function<void(const QString &caption, const QString &text, int icon)>;
    static void setInterceptor(Interceptor interceptor);
    // The details of the last box shown or intercepted.
    static QString lastDetails();

    // The application's general error box for errors that no handler caught. At most one is
    // open at a time: errors raised while it is open go to the trace and to the status line.
    static void showGeneralError(const QString &message, const QString &details = QString());
    // Runs work; a failure it raises is shown in the general error box instead of going on.
    // Returns whether the work finished.
    static bool runShowingErrors(const std::function<void()> &work);
    static bool generalErrorOpen();
    // Where errors go while the general error box is open (the main window's status bar).
    static void setStatusLine(std::function<void(const QString &)> statusLine);
};

} // namespace tarnwick
