/*
 * Gives the split's left pane all the growth, starts the right pane at 185, and registers the
 * right width as a stored integer with a reader and a clamped writer.
 */
#include "reports/PhotoPanelSplit.h"

#include "settings/FormStorage.h"

#include <QScreen>
#include <QSplitter>
#include <algorithm>

namespace tarnwick {

void setUpPhotoPanelSplit(QSplitter &split, FormStorage &storage)
{
    split.setStretchFactor(0, 1);
    split.setStretchFactor(1, 0);
    split.setSizes({1000, 185});
    // Both lambdas hold a reference to split, so storage must not call them once the splitter is
    // gone.
    storage.addStoredProperty(
        QStringLiteral("pnlImage_Width"), FormStorage::Kind::Integer,
        [&split] { return QVariant(split.sizes().value(1, 185)); },
        [&split](const QVariant &v) {
            // A stored width is only a wish: no wider than the screen (and no overflow below).
            const QScreen *screen = split.screen();
            const int widest = screen ? screen->availableGeometry().width() : 4096;
            const int width = std::clamp(v.toInt(), 0, widest);
            const QList<int> sizes = split.sizes();
            // With sizes 900+185, a stored 2000 and a 1920-wide screen, the width clamps to 1920
            // and the total becomes max(1085, 2020) = 2020, so the left pane gets 100 and the
            // right pane 1920.
            const int total = std::max(sizes.value(0) + sizes.value(1), width + 100);
            split.setSizes({total - width, width});
        });
}

} // namespace tarnwick
