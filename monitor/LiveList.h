#pragma once

#include "platform/dataset/Dataset.h"
#include "platform/grid/GridColumn.h"

#include <QList>
#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace tarnwick {

class DataGrid;
class Styles;
struct LiveEvent;

// The live registration list: the fields of its in-memory table adsRegs, in their order.
QList<FieldDef> liveListFields();

// The row of adsRegs for one registration, in the order of liveListFields(): the frame's own
// texts always, then what each stage that ran gave. An empty text is an empty field (the list
// does not tell a missing value from a blank one).
QList<QVariant> liveListRow(const LiveEvent &event);

// Its view vwRegs in the grid gridRegs: the columns as designed and the view's options
// (read-only, whole rows, no sorting, header filters, hiding by dragging, no grouping), and the
// row colour of each registration's class.
QList<GridColumn> liveListColumns();
void setUpLiveListGrid(DataGrid &grid, const Styles &styles);

// The context menu popGridRegs of the live grid, owned by owner: the window's settings action,
// "Izvoz u Excel..." (F2, which runs exportList) and "Kolone" (which triggers the window's columns
// action). It pops up where the grid asks for its context menu.
QMenu *createLiveListMenu(DataGrid &grid, QWidget *owner, QAction *settings, QAction *columns,
                          std::function<void()> exportList);

} // namespace tarnwick
