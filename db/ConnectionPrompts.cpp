#include "db/ConnectionPrompts.h"

#include "db/ADOConnectionMSSQL.h"
#include "db/DataSourceLocator.h"
#include "db/uDMMain.h"
#include "platform/catalogue/Translation.h"
#include "platform/core/Error.h"
#include "platform/dialogs/MessageBoxes.h"

namespace tarnwick {
namespace {
bool prompt(QWidget *owner, TDataSourceLocator &dsLoc, const QString &current)
{
    return current.isEmpty() ? dsLoc.PromptNew(owner) : dsLoc.PromptEdit(owner, current);
}
} // namespace

bool connectAtStartup(QWidget *owner, TDataSourceLocator &dsLoc, TdmMain &dm,
                      const StoredConnectionString &stored)
{
    QString s = stored.read();
    if (!s.isEmpty()) {
        if (!dm.connMain->isOpen())
            dm.OpenConnectionWaiting(s);
        return false;
    }

    int promptFailures = 0;
    for (;;) {
        bool confirmed = false;
        try {
            confirmed = prompt(owner, dsLoc, s);
            if (confirmed) {
                s = dsLoc.PromptResult();
                stored.write(s);
            }
        } catch (const std::exception &) {
            ShowMessageBox(Tr::tr("Greška"), wrongDatabaseMessage(), IconError);
            // A prompt that cannot work would otherwise trap the operator in these boxes.
            if (++promptFailures >= maxPromptFailures)
                throw;
            continue;
        }
        promptFailures = 0;
        // Cancelled: the program ends, and an empty string is not worth an attempt first.
        if (!confirmed)
            return true;
        // One attempt: a monitor that ended because its database was out of reach would stop
        // receiving registrations too, so a failure is shown and the window goes on without a
        // connection until "Baza podataka..." sets one that works.
        try {
            dm.OpenConnectionWaiting(s);
        } catch (const std::exception &e) {
            ShowMessageBox(Tr::tr("Greška"), messageOf(e), IconError, detailsOf(e));
        }
        return false;
    }
}

void changeDatabaseConnection(QWidget *owner, TDataSourceLocator &dsLoc, TdmMain &dm,
                              const StoredConnectionString &stored)
{
    QString s = dm.connMain->ConnectionString();
    int promptFailures = 0;
    for (;;) {
        bool confirmed = false;
        try {
            confirmed = prompt(owner, dsLoc, s);
        } catch (const std::exception &e) {
            ShowMessageBox(Tr::tr("Greška"), messageOf(e), IconError, detailsOf(e));
            if (++promptFailures >= maxPromptFailures)
                return;
            continue;
        }
        promptFailures = 0;
        if (!confirmed)
            return;
        s = dsLoc.PromptResult();
        // Compared with what connMain has now, not with the string the command started on: after
        // a failed attempt the operator may go back to the old string, which must then open
        // again (and be stored again) rather than leave the failing one behind.
        if (s == dm.connMain->ConnectionString() && dm.connMain->isOpen())
            return;
        try {
            if (stored.read() != s)
                stored.write(s);
            // Returns false only when the program is ending, which ends this command too.
            dm.OpenConnectionWaiting(s);
            return;
        } catch (const std::exception &e) {
            ShowMessageBox(Tr::tr("Greška"), messageOf(e), IconError, detailsOf(e));
        }
    }
}

} // namespace tarnwick
