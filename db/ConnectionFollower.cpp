/*
 * Keeps a callback in step with one followed connection: it is handed the connection string while
 * the connection is open, an empty string once it closes, and the present state as soon as
 * follow() is called.
 */
#include "db/ConnectionFollower.h"

#include "db/ADOConnectionMSSQL.h"

namespace tarnwick {

ConnectionFollower::ConnectionFollower(Apply apply, QObject *parent)
    : QObject(parent), m_apply(std::move(apply))
{}

void ConnectionFollower::follow(TADOConnectionMSSQL *connection)
{
    // Cutting the old connection's signals first keeps a closed old connection from clearing what
    // the new one applied.
    if (m_followed)
        disconnect(m_followed, nullptr, this, nullptr);
    m_followed = connection;
    if (!connection)
        return;
    connect(connection, &TADOConnectionMSSQL::opened, this, [this] {
        if (m_followed)
            m_apply(m_followed->ConnectionString(), m_followed->loginTimeout());
    });
    connect(connection, &TADOConnectionMSSQL::closed, this,
            [this] { m_apply(QString(), m_followed ? m_followed->loginTimeout() : 15); });
    m_apply(connection->isOpen() ? connection->ConnectionString() : QString(),
            connection->loginTimeout());
}

} // namespace tarnwick
