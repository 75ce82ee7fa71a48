/*
 * Routes every message box through showBox. showBox records the details, traces them, and either
 * calls a test interceptor or runs a modal Qt box over the owner window. The owner, interceptor,
 * status-line callback and the flag for an open general error box are namespace-level state shared
 * by all callers. showGeneralError sets that flag for as long as its box is up, so further errors
 * raised meanwhile only go to the trace and the status line.
 */
#include "platform/dialogs/MessageBoxes.h"

#include "platform/catalogue/Translation.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace tarnwick {

namespace {
QPointer<QWidget> ownerWindow;
MessageBoxes::Interceptor interceptor;
std::function<void(const QString &)> statusLine;
bool generalOpen = false;
QString lastBoxDetails;

// Icon values other than the two declared ones give a box with no icon.
QMessageBox::Icon iconOf(int icon)
{
    switch (icon) {
    case IconError:
        return QMessageBox::Critical;
    case IconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

void showBox(const QString &caption, const QString &text, int icon, const QString &details)
{
    // Stored before the interceptor is consulted, so lastDetails also reports the details of an
    // intercepted box.
    lastBoxDetails = details;
    if (!details.isEmpty())
        trace(QStringLiteral("%1 (%2)").arg(text, details));
    if (interceptor) {
        interceptor(caption, text, icon);
        return;
    }
    // The owner is held by a QPointer, which turns null when the owner window is destroyed; the
    // box then opens without a parent.
    QMessageBox box(iconOf(icon), caption, text, QMessageBox::Ok, ownerWindow.data());
    box.setObjectName(QStringLiteral("messageBox"));
    box.button(QMessageBox::Ok)->setText(Tr::tr("U redu"));
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.exec();
}
} // namespace

void ShowMessageBox(const QString &caption, const QString &text, int icon, const QString &details)
{
    showBox(caption, text, icon, details);
}

QString MessageBoxes::lastDetails()
{
    return lastBoxDetails;
}

void MessageBoxes::setOwner(QWidget *owner)
{
    ownerWindow = owner;
}
QWidget *MessageBoxes::owner()
{
    return ownerWindow.data();
}
void MessageBoxes::setInterceptor(Interceptor i)
{
    interceptor = std::move(i);
}
void MessageBoxes::setStatusLine(std::function<void(const QString &)> s)
{
    statusLine = std::move(s);
}
bool MessageBoxes::generalErrorOpen()
{
    return generalOpen;
}

bool MessageBoxes::runShowingErrors(const std::function<void()> &work)
{
    // Only exceptions derived from std::exception are caught here; anything else thrown by work
    // propagates to the caller.
    try {
        work();
        return true;
    } catch (const std::exception &e) {
        showGeneralError(messageOf(e), detailsOf(e));
        return false;
    }
}

void MessageBoxes::showGeneralError(const QString &message, const QString &details)
{
    trace(details.isEmpty() ? QStringLiteral("Greška: %1").arg(message)
                            : QStringLiteral("Greška: %1 (%2)").arg(message, details));
    if (generalOpen) {
        // A burst of failures (a database that went away) must not pile up modal boxes.
        if (statusLine)
            statusLine(message);
        return;
    }
    generalOpen = true;
    // The destructor clears the flag on every way out of this function, so an exception leaving
    // showBox cannot leave further errors diverted to the status line.
    struct Reset
    {
        ~Reset() { generalOpen = false; }
    } reset;
    // Captioned with the application's title, as the general error box of any program.
    showBox(QStringLiteral("Tarnwick"), message, IconError, details);
}

} // namespace tarnwick
