/*
 * Presents the supervisor's services as a table whose rows are a copy of services(), taken at
 * construction and again on each servicesChanged. reload tells attached views how the list
 * changed: growth as appended rows, shrinking as a full reset. It then refreshes every cell, since
 * any value may differ. data gives each column's display text and, for the state column only, the
 * state colour as background; headerData gives the translated column captions.
 */
#include "intake/ServiceListModel.h"

#include "i18n/Translation.h"

#include <QColor>

namespace tarnwick {

ServiceListModel::ServiceListModel(ServiceSupervisor *supervisor, QObject *parent)
    : QAbstractTableModel(parent), m_supervisor(supervisor)
{
    connect(supervisor, &ServiceSupervisor::servicesChanged, this, &ServiceListModel::reload);
    m_rows = supervisor->services();
}

void ServiceListModel::reload()
{
    // The supervisor is held through QPointer, so once it has been destroyed the rows stay as last
    // copied.
    if (!m_supervisor)
        return;
    const QList<ServiceStatus> now = m_supervisor->services();
    // Services are only ever added at the end, so a longer list is an insertion and the rest a
    // change of values.
    if (now.size() > m_rows.size()) {
        // Example: 3 rows before and 5 now announce rows 3 to 4 as inserted, keeping the existing
        // rows in place for the views.
        beginInsertRows({}, int(m_rows.size()), int(now.size()) - 1);
        m_rows = now;
        endInsertRows();
    } else if (now.size() < m_rows.size()) {
        // A shorter list may have lost any row, not only the last, so views must rebuild. The
        // reset already covers changed values, hence the early return.
        beginResetModel();
        m_rows = now;
        endResetModel();
        return;
    } else {
        m_rows = now;
    }
    // An empty list has no cells to report, and index(-1, …) would not be a valid range end.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
}

int ServiceListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ServiceListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

namespace {
QString timeText(const QDateTime &t)
{
    // An invalid time, such as before a service's first frame or subscription, shows as an empty
    // cell.
    return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy. HH:mm:ss")) : QString();
}

QColor stateColour(ServiceState state)
{
    switch (state) {
    case ServiceState::Active:
        return QColor(0xc8, 0xf0, 0xc8);
    case ServiceState::Silent:
        return QColor(0xff, 0xeb, 0x9c);
    case ServiceState::SignedOff:
    case ServiceState::Unreachable:
        return QColor(0xff, 0xb4, 0xb4);
    }
    // Reached only for a value outside the enumeration; the invalid colour leaves the view's
    // default background.
    return {};
}
} // namespace

QVariant ServiceListModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes from another model or with a parent, so m_rows.at is reached only for a row
    // in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ServiceStatus &s = m_rows.at(index.row());
    if (role == Qt::BackgroundRole && index.column() == State)
        return stateColour(s.state);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Address:
        return s.address;
    case Name:
        return s.name;
    case State:
        return serviceStateCaption(s.state);
    case LastFrame:
        return timeText(s.lastFrame);
    case FramesToday:
        return s.framesToday;
    case LastSubscription:
        return timeText(s.lastSubscription);
    case Answer:
        return s.subscriptionAnswer;
    }
    return {};
}

QVariant ServiceListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Address:
        return Tr::tr("Adresa");
    case Name:
        return Tr::tr("Računar");
    case State:
        return Tr::tr("Stanje");
    case LastFrame:
        return Tr::tr("Poslednja registracija");
    case FramesToday:
        return Tr::tr("Danas");
    case LastSubscription:
        return Tr::tr("Poslednja pretplata");
    case Answer:
        return Tr::tr("Odgovor");
    }
    return {};
}

} // namespace tarnwick
