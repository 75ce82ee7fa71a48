/*
 * Places a data grid, and the photo panel beside it in a splitter when one is given, under a bar
 * that shows how many rows arrived while paused and which columns are filtered. The checkable
 * pause action (Scroll Lock) drives followNewestChanged. Top-level rows inserted while paused are
 * counted, and refreshBar rebuilds every label and hides the bar when it has nothing to show.
 */
#include "liveview/LiveView.h"

#include "liveview/LivePhotoPanel.h"
#include "platform/catalogue/Translation.h"
#include "platform/grid/DataGrid.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace tarnwick {

LiveView::LiveView(DataGrid *grid, LivePhotoPanel *photo, QWidget *parent)
    : QWidget(parent), m_grid(grid), m_photo(photo)
{
    setObjectName(QStringLiteral("pnlLive"));
    m_pause = new QAction(QIcon(QStringLiteral(":/icons/pause.svg")), Tr::tr("Pauza"), this);
    m_pause->setObjectName(QStringLiteral("actPause"));
    m_pause->setCheckable(true);
    m_pause->setShortcut(Qt::Key_ScrollLock);
    m_pause->setShortcutContext(Qt::WindowShortcut);
    m_pause->setToolTip(Tr::tr("Pauza: lista uživo prestaje da se pomera (Scroll Lock)"));
    // isPaused reads the action's checked state, so toggling it by shortcut or by code goes
    // through setPaused.
    connect(m_pause, &QAction::toggled, this, &LiveView::setPaused);

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("barLive"));
    m_newLabel = new QLabel(m_bar);
    m_newLabel->setObjectName(QStringLiteral("lblNewRows"));
    m_newLabel->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; color: #8a5a00; }"));
    m_filterLabel = new QLabel(m_bar);
    m_filterLabel->setObjectName(QStringLiteral("lblLiveFilter"));
    m_clearFilter = new QPushButton(Tr::tr("Poništi filter"), m_bar);
    m_clearFilter->setObjectName(QStringLiteral("btnClearLiveFilter"));
    auto *barLayout = new QHBoxLayout(m_bar);
    barLayout->setContentsMargins(4, 2, 4, 2);
    barLayout->addWidget(m_newLabel);
    barLayout->addStretch(1);
    barLayout->addWidget(m_filterLabel);
    barLayout->addWidget(m_clearFilter);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splLive"));
    m_splitter->addWidget(grid);
    if (photo) {
        m_splitter->addWidget(photo);
        // Extra width goes to the grid; the photo panel keeps its size.
        m_splitter->setStretchFactor(0, 1);
        m_splitter->setStretchFactor(1, 0);
        m_splitter->setSizes({900, 260});
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_splitter, 1);

    connect(grid, &DataGrid::filtersChanged, this, &LiveView::refreshBar);
    connect(m_clearFilter, &QPushButton::clicked, grid, &DataGrid::clearFilters);
    // Only the model the grid has at construction is connected.
    if (QAbstractItemModel *model = grid->model()) {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &parent, int first, int last) {
                    // Only top-level rows are counted. For example, rows 5 to 7 inserted at once
                    // add 3.
                    if (!parent.isValid())
                        countArrivals(last - first + 1);
                });
    }
    refreshBar();
}

bool LiveView::isPaused() const
{
    return m_pause->isChecked();
}

void LiveView::setPaused(bool paused)
{
    // Resuming resets the count, so the next pause starts from 0.
    if (!paused)
        m_newRows = 0;
    Q_EMIT followNewestChanged(!paused);
    refreshBar();
}

void LiveView::countArrivals(int count)
{
    // Rows that arrive while not paused are not counted.
    if (!isPaused())
        return;
    m_newRows += count;
    refreshBar();
}

void LiveView::refreshBar()
{
    m_newLabel->setText(isPaused() ? Tr::tr("%1 novih").arg(m_newRows) : QString());
    m_newLabel->setVisible(isPaused());
    QStringList captions;
    if (m_grid) {
        for (const QString &name : m_grid->filteredColumns()) {
            const int c = m_grid->columnIndex(name);
            const QString caption = c >= 0 ? m_grid->columnSet().at(c).caption : QString();
            // The column name stands in when the column is not found or its caption is empty.
            captions << (caption.isEmpty() ? name : caption);
        }
    }
    m_filterLabel->setText(captions.isEmpty()
                               ? QString()
                               : Tr::tr("Filter: %1").arg(captions.join(QStringLiteral(", "))));
    m_filterLabel->setVisible(!captions.isEmpty());
    m_clearFilter->setVisible(!captions.isEmpty());
    // The bar is hidden when it is neither paused nor filtered.
    m_bar->setVisible(isPaused() || !captions.isEmpty());
}

} // namespace tarnwick
