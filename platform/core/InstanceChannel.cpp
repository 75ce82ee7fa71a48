/*
 * Lets a second start of the program reach the running one over a local socket named after the
 * single-instance lock file. The running program calls listen() once it holds the lock, and
 * readRequest() reads each incoming connection, emitting showRequested() only for the exact line
 * "show\n". A second start calls the static askToShow(), which blocks until its line is written or
 * the timeout passes.
 */
#include "platform/core/InstanceChannel.h"

#include "platform/core/SingleInstanceLock.h"
#include "platform/core/Trace.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace tarnwick {

namespace {
const QByteArray showRequest = QByteArrayLiteral("show\n");
} // namespace

QString InstanceChannel::defaultName()
{
    QString path = SingleInstanceLock::defaultLockPath();
    // The lock path ends in ".lock", so cutting those five characters and adding ".sock" puts the
    // socket beside the lock under the same base name.
    path.chop(int(QStringLiteral(".lock").size()));
    return path + QStringLiteral(".sock");
}

InstanceChannel::InstanceChannel(QObject *parent)
    : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::readRequest);
}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::listen(const QString &name)
{
    // Removes a socket file left by a program that died; a stale name would otherwise make
    // listen() fail.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        trace(QStringLiteral("Drugo pokretanje neće moći da pozove ovaj prozor: %1")
                  .arg(m_server->errorString()));
        return false;
    }
    return true;
}

QString InstanceChannel::name() const
{
    return m_server->fullServerName();
}

void InstanceChannel::readRequest()
{
    // Drains every pending connection, since one newConnection signal may stand for several
    // callers.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A request is one short line; a caller that says nothing is dropped after a second.
        QTimer::singleShot(1000, socket, [socket] { socket->abort(); });
        // The timer above has the socket as its context, so it never fires on a socket that was
        // already deleted.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Waits until the whole five-byte line has arrived; a partial line is left to the
            // one-second timer.
            if (socket->bytesAvailable() < showRequest.size())
                return;
            const QByteArray request = socket->read(showRequest.size());
            // The connection ends after one request whatever it said, so a caller cannot keep it
            // open with more lines.
            socket->abort();
            if (request == showRequest)
                Q_EMIT showRequested();
        });
    }
}

bool InstanceChannel::askToShow(const QString &name, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(showRequest);
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    // Success means the line was written; a slow or failed disconnect does not change the answer.
    return sent;
}

} // namespace tarnwick
