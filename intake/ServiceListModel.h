#pragma once

#include "intake/ServiceSupervisor.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace tarnwick {

// The services panel's rows: one per service of the supervisor, with its state, the time of its
// last frame, frames today and the last subscription with its answer. The state cell carries
// its colour as the background role (green, yellow, red), so that any view shows it at a glance.
class ServiceListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        Address,
        Name,
        State,
        LastFrame,
        FramesToday,
        LastSubscription,
        Answer,
        ColumnCount
    };

    explicit ServiceListModel(ServiceSupervisor *supervisor, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void reload();

    QPointer<ServiceSupervisor> m_supervisor;
    QList<ServiceStatus> m_rows;
};

} // namespace tarnwick
