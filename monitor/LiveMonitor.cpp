#include "monitor/LiveMonitor.h"

#include "monitor/EventReaction.h"
#include "monitor/LiveList.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/dataset/MemDataset.h"
#include "platform/grid/DataGrid.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"

#include <QEvent>

#include <exception>

namespace tarnwick {

LiveMonitor::LiveMonitor(const FormStorage &storage, const Styles &styles, WavePlayer &player,
                         AlarmSink &alarms, ConnectionProvider connection, QObject *parent)
    : QObject(parent), m_storage(storage), m_styles(styles), m_player(player), m_alarms(alarms),
      m_lookup(std::move(connection), this)
{
    m_adsRegs = new MemDataset(liveListFields(), this);
    m_adsRegs->setObjectName(QStringLiteral("adsRegs"));
    m_adsRegs->open();
}

LiveMonitor::~LiveMonitor() = default;

void LiveMonitor::attachView(DataGrid *grid)
{
    if (m_grid)
        m_grid->removeEventFilter(this);
    m_grid = grid;
    if (!grid)
        return;
    setUpLiveListGrid(*grid, m_styles);
    grid->setModel(m_adsRegs);
    grid->installEventFilter(this);
    m_focusWhenShown = m_adsRegs->recordCount() > 0;
}

void LiveMonitor::beginRow()
{
    if (m_grid)
        m_grid->beginUpdate();
}

int LiveMonitor::maxListItems() const
{
    bool ok = false;
    const int stored = m_storage.readValue(storedvalues::MaxListItems).toInt(&ok);
    if (!ok)
        return storedvalues::defaultMaxListItems;
    // Below one the list would lose the registration just listed.
    return std::max(1, stored);
}

void LiveMonitor::commitRow(const LiveEvent &event)
{
    struct Resume
    {
        DataGrid *grid;
        ~Resume()
        {
            if (grid)
                grid->endUpdate();
        }
    } resume{m_grid.data()};

    m_adsRegs->appendValues(liveListRow(event));
    // The oldest go first; the limit is read anew for each comparison, so a change in the
    // settings applies at once.
    while (m_adsRegs->recordCount() > maxListItems())
        m_adsRegs->removeFirst(1);
    const int newest = m_adsRegs->recordCount() - 1;
    m_adsRegs->setCurrentRow(newest);
    if (m_grid && m_followNewest) {
        // Scrolling a hidden view to its newest row lays out the whole view each time, which
        // would cost more than the rest of the registration; a hidden grid is focused when it
        // is shown.
        if (m_grid->isVisible())
            m_grid->focusSourceRow(newest);
        else
            m_focusWhenShown = true;
    }
    Q_EMIT eventListed(event);
}

void LiveMonitor::setFollowNewest(bool follow)
{
    m_followNewest = follow;
    const int newest = m_adsRegs->recordCount() - 1;
    if (follow && m_grid && newest >= 0 && m_grid->isVisible())
        m_grid->focusSourceRow(newest);
}

bool LiveMonitor::eventFilter(QObject *watched, QEvent *event)
{
    // The event's type first: the grid's own destruction still sends events through here, and
    // looking at m_grid then would treat a half-destroyed widget as a grid.
    if (event->type() == QEvent::Show && m_focusWhenShown && watched == m_grid) {
        m_focusWhenShown = false;
        // After the grid's own handling of its showing.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_grid && m_adsRegs->currentRow() >= 0)
                    m_grid->focusSourceRow(m_adsRegs->currentRow());
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void LiveMonitor::process(const TRegistration &reg)
{
    // The row is built with the display held back and committed whole, whatever happened
    // meanwhile: a failing stage keeps what the frame and the stages before it gave.
    beginRow();
    m_eventDateTime = QDateTime();
    LiveEvent event;
    event.registration = reg;
    try {
        event = decodeRegistration(reg);
    } catch (...) {
        // Decoding reports what does not read in the value; only running out of memory gets
        // here, and the display must still resume.
        commitRow(event);
        throw;
    }
    m_eventDateTime = event.eventDateTime;
    if (!event.decoded()) {
        commitRow(event);
        // The sender's fault, never the operator's: listed, not put in a box.
        throw FrameError(event.decodeError);
    }

    // A database that is closed or fails leaves the looked-up fields empty; what the frame tells
    // is still listed, and a controller event still alerts. The error is raised once the row is
    // in the list.
    std::exception_ptr lookupFailure;
    try {
        event.found = m_lookup.lookUp(event.lookup);
    } catch (const std::exception &) {
        lookupFailure = std::current_exception();
        event.lookupFailed = true;
    } catch (...) {
        commitRow(event);
        throw;
    }

    try {
        trace(QStringLiteral("Media ads: %1").arg(reg.mediaId));
        trace(QStringLiteral("Ime qry: %1 %2").arg(event.found.lastName, event.found.firstName));
        trace(QStringLiteral("Ime ads: %1 %2").arg(event.found.lastName, event.found.firstName));
        event.classification = classifyEvent(event);
        // The alarm comes while the row is still held back, so the operator never sees the row
        // without its alarm.
        reactToClass(event, m_storage, m_player, m_alarms);
    } catch (...) {
        commitRow(event);
        throw;
    }
    commitRow(event);
    if (lookupFailure)
        std::rethrow_exception(lookupFailure);
}

} // namespace tarnwick
