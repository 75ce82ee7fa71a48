#pragma once

#include "monitor/LiveEvent.h"

#include <QPointer>
#include <QString>
#include <functional>

class QObject;

namespace tarnwick {

class QueryDataset;
class TADOConnectionMSSQL;

// The second stage: the lookup qryReg in the access-control database. It takes the decoded
// parameters and gives the looked-up texts, and touches nothing else (no list, no window), so
// it can run on a worker of its own with a connection of its own.
class EventLookup
{
public:
    // Asked at every lookup: null or closed when there is no database.
    using ConnectionProvider = std::function<TADOConnectionMSSQL *()>;

    // qryReg is a child of owner.
    EventLookup(ConnectionProvider connection, QObject *owner);
    EventLookup(const EventLookup &) = delete;
    EventLookup &operator=(const EventLookup &) = delete;

    // The first row of the lookup for p (empty texts when there is none). Throws Error when the
    // connection is closed or the statement fails. qryReg is closed again on every path; its
    // parameters keep their values until the next lookup.
    LookedUpFields lookUp(const LookupParameters &p);

    QueryDataset *qryReg() const { return m_qryReg; }

private:
    void prepare(TADOConnectionMSSQL *conn);

    ConnectionProvider m_connection;
    QueryDataset *m_qryReg;
    QPointer<TADOConnectionMSSQL> m_preparedOn;
    QString m_dialect;
};

} // namespace tarnwick
