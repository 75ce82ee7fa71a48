/*
 * Registers three stored integer properties for a dock with the window's FormStorage: visibility,
 * dock area and floating state. Each is a getter and setter pair that the storage calls when it
 * saves and restores.
 */
#include "settings/DockPlacement.h"

#include "settings/FormStorage.h"

#include <QDockWidget>
#include <QMainWindow>

namespace tarnwick {

void declareDockPlacement(FormStorage &storage, QMainWindow *window, QDockWidget *dock,
                          const QString &prefix)
{
    // isHidden rather than isVisible: a dock of a window not yet shown is not hidden, so it still
    // saves as 1.
    storage.addStoredProperty(
        prefix + QStringLiteral("_Visible"), FormStorage::Kind::Integer,
        [dock] { return QVariant(dock->isHidden() ? 0 : 1); },
        [dock](const QVariant &v) { dock->setVisible(v.toInt() != 0); });
    storage.addStoredProperty(
        prefix + QStringLiteral("_Area"), FormStorage::Kind::Integer,
        [window, dock] { return QVariant(int(window->dockWidgetArea(dock))); },
        [window, dock](const QVariant &v) {
            // The cast accepts any stored integer. Only the four single sides reach addDockWidget,
            // so 0, a combination of sides or garbage leaves the dock where it is.
            const auto area = Qt::DockWidgetArea(v.toInt());
            if (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea ||
                area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea)
                window->addDockWidget(area, dock);
        });
    storage.addStoredProperty(
        prefix + QStringLiteral("_Floating"), FormStorage::Kind::Integer,
        [dock] { return QVariant(dock->isFloating() ? 1 : 0); },
        [dock](const QVariant &v) { dock->setFloating(v.toInt() != 0); });
}

} // namespace tarnwick
