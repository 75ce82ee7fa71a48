#pragma once

#include "platform/grid/DataGrid.h"

#include <QAbstractItemModel>

#include <QPointer>
#include <QWidget>

class QAction;
class QLabel;
class QPushButton;
class QSplitter;

namespace tarnwick {

class LivePhotoPanel;

// The live view "Uživo": the live list with the photo check beside it, a bar that counts the
// rows that arrived during a pause, and a summary of the header filters with a button that
// clears them. Pausing stops the list from moving (rows are still appended and trimmed);
// leaving the pause shows the newest again. The list itself, its rows and its focus belong to
// the live monitor; the view only asks it to stop following the newest while paused.
class LiveView : public QWidget
{
    Q_OBJECT
public:
    // photo may be null when the photo check sits elsewhere (the window's picture panel).
    LiveView(DataGrid *grid, LivePhotoPanel *photo, QWidget *parent = nullptr);

    // "Pauza": checkable, Scroll Lock; the window puts it in its toolbar.
    QAction *pauseAction() const { return m_pause; }
    bool isPaused() const;
    int newWhilePaused() const { return m_newRows; }

    DataGrid *grid() const { return m_grid; }
    LivePhotoPanel *photoPanel() const { return m_photo; }
    QSplitter *splitter() const { return m_splitter; }

Q_SIGNALS:
    // The list should (not) follow its newest row.
    void followNewestChanged(bool follow);

private:
    void setPaused(bool paused);
    void countArrivals(int count);
    void refreshBar();

    QPointer<DataGrid> m_grid;
    LivePhotoPanel *m_photo;
    QSplitter *m_splitter;
    QAction *m_pause;
    QLabel *m_newLabel;
    QLabel *m_filterLabel;
    QPushButton *m_clearFilter;
    QWidget *m_bar;
    int m_newRows = 0;
};

} // namespace tarnwick
