/*
 * Builds the live lookup for the main window: a lookup stage whose time limit is read from the
 * settings, the feed that runs registrations through the stage to the monitor, where the failures
 * of listing go, and a status bar notice while the database is slow. The feed owns the stage, so
 * deleting the feed ends both of them.
 */
#include "monitor/LiveLookupSetup.h"

#include "db/ADOConnectionMSSQL.h"
#include "monitor/LiveFeed.h"
#include "monitor/LookupStage.h"
#include "platform/catalogue/Translation.h"
#include "platform/dialogs/MessageBoxes.h"
#include "problems/ProblemsSetup.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"

#include <QStatusBar>

namespace tarnwick {

// The setting is read and bounded on every call; because the stage asks for its limit at each
// registration, a changed setting applies from the next one.
std::chrono::milliseconds storedLookupTimeLimit(const FormStorage &storage)
{
    return std::chrono::seconds(storedvalues::usableNumber(
        storedvalues::LookupTimeLimit, storage.readValue(storedvalues::LookupTimeLimit)));
}

LookupStatusLabel::LookupStatusLabel(LookupStage *stage, QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("lblLookupSlow"));
    setStyleSheet(QStringLiteral("QLabel { color: #b00000; font-weight: bold; }"));
    connect(stage, &LookupStage::slowChanged, this, &LookupStatusLabel::refresh);
    // Shows the stage's current state at once instead of waiting for its first change.
    refresh(stage->isSlow(), stage->unanswered());
}

void LookupStatusLabel::refresh(bool slow, int unanswered)
{
    if (!slow) {
        setText(QString());
        hide();
        return;
    }
    setText(
        Tr::tr("Baza podataka sporo odgovara (bez njenih podataka prikazano: %1)").arg(unanswered));
    setToolTip(Tr::tr("Registracije se prikazuju sa podacima iz okvira dok baza podataka ne "
                      "odgovori na vreme."));
    show();
}

LiveFeed *setUpLiveLookup(const LiveLookupParts &p)
{
    const FormStorage *storage = p.storage;
    // The stage keeps the storage pointer and reads the limit through it, so storage must outlive
    // the stage.
    auto *stage = new LookupStage([storage] { return storedLookupTimeLimit(*storage); });
    stage->setObjectName(QStringLiteral("liveLookup"));
    stage->follow(p.connection);
    auto *feed = new LiveFeed(p.hub, stage, p.monitor, p.owner);
    // Reparented only after the feed exists; the stage's destructor joins its worker threads when
    // the feed deletes it.
    stage->setParent(feed); // goes with the feed, its workers joined
    if (ProblemsSetup *problems = p.problems) {
        TADOConnectionMSSQL *connection = p.connection;
        // Whether the connection is open is asked only when a registration fails, not when the
        // guard is set.
        feed->setGuard(
            [problems, connection](const TRegistration &r, const std::function<void()> &list) {
                problems->processRegistration(
                    r, list, [connection] { return connection && connection->isOpen(); });
            });
    } else {
        // At once, as an error of the event loop would be: while the box is open, the rows
        // behind this one are listed in its event loop, and their errors go to the status bar.
        QObject::connect(feed, &LiveFeed::failed, feed,
                         [](const QString &message) { MessageBoxes::showGeneralError(message); });
    }
    // The label is a child of the status bar, and it follows the stage through slowChanged.
    if (p.statusBar)
        p.statusBar->addPermanentWidget(new LookupStatusLabel(stage, p.statusBar));
    return feed;
}

} // namespace tarnwick
