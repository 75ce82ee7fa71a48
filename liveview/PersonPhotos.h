#pragma once

#include <QByteArray>
#include <QCache>
#include <QString>
#include <functional>

namespace tarnwick {

class TADOConnectionMSSQL;

// The stored photos of the people at the doors, read by the employee's identifier and kept for
// the last few hundred people, so that a busy door does not read the same picture again and
// again. A person without a photo is remembered as such too.
class PersonPhotos
{
public:
    using ConnectionProvider = std::function<TADOConnectionMSSQL *()>;
    explicit PersonPhotos(ConnectionProvider connection, int keep = 300);

    // The JPEG data of the person's photo; empty when the person has none, the identifier is
    // empty or the database cannot be read (never throws: a missing photo must not stop the
    // live view).
    QByteArray photo(const QString &empId);
    void forget() { m_cache.clear(); }

private:
    ConnectionProvider m_connection;
    QCache<QString, QByteArray> m_cache;
};

} // namespace tarnwick
