#pragma once

class QSplitter;

namespace tarnwick {

class FormStorage;

// The main window's split between the grids (left) and the report's photo panel pnlImage
// (right): the grids take what the window gains, the panel starts 185 pixels wide, and its
// width is the stored property pnlImage_Width of the window's storage.
void setUpPhotoPanelSplit(QSplitter &split, FormStorage &storage);

} // namespace tarnwick
