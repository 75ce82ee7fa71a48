/*
 * Reads a person's stored photo by employee identifier with a prepared statement on the connection
 * the provider gives. Each read result is cached per identifier, including an empty one for a
 * person without a photo, so repeated registrations skip the database.
 */
#include "liveview/PersonPhotos.h"

#include "db/ADOConnectionMSSQL.h"
#include "platform/core/Trace.h"
#include "resources/ResourcesInit.h"

#include <QSqlError>
#include <QSqlQuery>

namespace tarnwick {

PersonPhotos::PersonPhotos(ConnectionProvider connection, int keep)
    : m_connection(std::move(connection)), m_cache(keep)
{}

QByteArray PersonPhotos::photo(const QString &empId)
{
    if (empId.trimmed().isEmpty())
        return {};
    if (const QByteArray *known = m_cache.object(empId))
        return *known;
    TADOConnectionMSSQL *conn = m_connection ? m_connection() : nullptr;
    if (!conn || !conn->isOpen())
        return {};
    QSqlQuery q(conn->database());
    q.prepare(sqlText(conn->dialect(), QStringLiteral("photo")));
    q.bindValue(QStringLiteral(":pEmpID"), empId);
    if (!q.exec()) {
        trace(QStringLiteral("Photo of %1 not read: %2").arg(empId, q.lastError().text()));
        return {}; // not cached: the next registration tries again
    }
    const QByteArray data = q.next() ? q.value(0).toByteArray() : QByteArray();
    // The cost is 1 per entry, so keep counts people: with the default of 300, reading the 301st
    // person evicts the one least recently used.
    m_cache.insert(empId, new QByteArray(data), 1);
    return data;
}

} // namespace tarnwick
