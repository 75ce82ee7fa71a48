#include "monitor/EventLookup.h"

#include "db/ADOConnectionMSSQL.h"
#include "platform/core/Error.h"
#include "platform/dataset/QueryDataset.h"
#include "resources/ResourcesInit.h"

#include <array>

namespace tarnwick {

namespace {

// The columns of qryReg, in the order of lookupFields().
enum LookupColumn
{
    qIDZaposlenog,
    qPrezime,
    qIme,
    qIDLogickeAktivnosti,
    qOpisLogAkt,
    qOpisTerminala,
    qIDVrata,
    qNazivVrata,
    qEventName,
    lookupTotal
};

QList<FieldDef> lookupFields()
{
    using T = FieldType;
    return {
        {QStringLiteral("IDZaposlenog"), T::Text, 50},
        {QStringLiteral("Prezime"), T::Text, 50},
        {QStringLiteral("Ime"), T::Text, 50},
        {QStringLiteral("IDLogickeAktivnosti"), T::Text, 10},
        {QStringLiteral("OpisLogAkt"), T::Text, 50},
        {QStringLiteral("OpisTerminala"), T::Text, 30},
        {QStringLiteral("IDVrata"), T::Text, 50},
        {QStringLiteral("NazivVrata"), T::Text, 100},
        {QStringLiteral("EventName"), T::Text, 100, true},
    };
}

} // namespace

EventLookup::EventLookup(ConnectionProvider connection, QObject *owner)
    : m_connection(std::move(connection)), m_qryReg(new QueryDataset(lookupFields(), owner))
{
    m_qryReg->setObjectName(QStringLiteral("qryReg"));
}

void EventLookup::prepare(TADOConnectionMSSQL *conn)
{
    if (!conn || !conn->isOpen())
        throw Error(closedConnectionMessage());
    const QString dialect = conn->dialect();
    if (dialect != m_dialect) {
        m_qryReg->setSql(sqlText(dialect, QStringLiteral("lookup")));
        m_dialect = dialect;
    }
    if (conn != m_preparedOn) {
        if (m_preparedOn)
            QObject::disconnect(m_preparedOn, nullptr, m_qryReg, nullptr);
        // The statement stays prepared between registrations; it must go before its
        // connection closes (SQLite refuses to close under it), and is prepared anew on the
        // connection that "Baza podataka..." opens next.
        QObject::connect(conn, &TADOConnectionMSSQL::aboutToClose, m_qryReg,
                         &QueryDataset::releasePrepared);
        m_qryReg->releasePrepared();
        m_qryReg->setConnection([conn] { return conn->database(); });
        m_preparedOn = conn;
    }
}

LookedUpFields EventLookup::lookUp(const LookupParameters &p)
{
    m_qryReg->setParameter(QStringLiteral("pRegType"), p.regType);
    if (p.eventHex)
        m_qryReg->setParameter(QStringLiteral("pIDHACTHex"), *p.eventHex);
    m_qryReg->setParameter(QStringLiteral("pMediaID"), p.mediaId);
    m_qryReg->setParameter(QStringLiteral("pIDHACT"), p.eventId);
    m_qryReg->setParameter(QStringLiteral("pTermID"), p.termId);
    m_qryReg->setParameter(QStringLiteral("pDateTime"), p.dateTime);
    // Closed again on every path: nothing more is read from it after the first row.
    struct Close
    {
        QueryDataset *query;
        ~Close() { query->close(); }
    } close{m_qryReg};
    prepare(m_connection ? m_connection() : nullptr);
    m_qryReg->open();
    // The first row only; none reads as empty texts.
    std::array<QString, lookupTotal> row;
    if (m_qryReg->recordCount() > 0) {
        for (int c = 0; c < lookupTotal; ++c)
            row[size_t(c)] = m_qryReg->value(0, c).toString();
    }
    LookedUpFields found;
    found.empId = row[qIDZaposlenog];
    found.lastName = row[qPrezime];
    found.firstName = row[qIme];
    found.logActId = row[qIDLogickeAktivnosti];
    found.logActName = row[qOpisLogAkt];
    found.termName = row[qOpisTerminala];
    found.doorId = row[qIDVrata];
    found.doorName = row[qNazivVrata];
    found.eventName = row[qEventName];
    return found;
}

} // namespace tarnwick
