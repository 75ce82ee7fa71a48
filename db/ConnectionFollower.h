#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace tarnwick {

class TADOConnectionMSSQL;

// For a worker that opens connections of its own on the window's database: hands it the
// connection string of the window's connection whenever that opens, and an empty one when it
// closes (the worker then answers as on a closed connection).
class ConnectionFollower : public QObject
{
    Q_OBJECT
public:
    using Apply = std::function<void(const QString &connectionString, int loginTimeoutSeconds)>;
    explicit ConnectionFollower(Apply apply, QObject *parent = nullptr);

    // Follows connection from now on (and no other); its present state is applied at once.
    void follow(TADOConnectionMSSQL *connection);
    bool isFollowing() const { return !m_followed.isNull(); }

private:
    Apply m_apply;
    QPointer<TADOConnectionMSSQL> m_followed;
};

} // namespace tarnwick
