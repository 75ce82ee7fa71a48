#pragma once

// The thread behind PhotoLoader, and what it shares with the window's thread. Only
// PhotoLoader.cpp and tests of the loader include this.

#include "liveview/PersonPhotos.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace tarnwick {

class TADOConnectionMSSQL;

namespace photoloader {

// Everything the window's thread and the worker hand each other, under one std::mutex:
// ThreadSanitizer sees it, while Qt's own locking around queued calls is invisible to it. The
// queued signals between the threads carry nothing; they only say "look here".
struct Shared
{
    struct Request
    {
        quint64 number = 0;
        QString empId;
        QSize size;
    };
    struct Answer
    {
        quint64 number = 0;
        QImage photo; // null: none, or it could not be read
    };

    std::mutex mutex;

    // Only the newest request waits: a newer one replaces it before the worker gets to it.
    std::optional<Request> pending;
    quint64 overtaken = 0;    // requests replaced that way
    bool workerWoken = false; // a wake-up is on its way, or the worker is at work
    quint64 current = 0;      // the request the worker is on (0: none)

    // Back to the window's thread: the newest answer only. The panel takes no other, and while
    // the window's thread lists a burst of rows without draining, the worker answers one request
    // after another; kept, their decoded pictures (half a megabyte each) piled up by the hundred.
    std::optional<Answer> done;
    quint64 answered = 0; // answers given, also those replaced in done
    bool drainPosted = false;

    // The database the worker opens its own connection on.
    QString connectionString;
    int loginTimeout = 15;
    int busyTimeoutMs = 1000;
    quint64 connectionSerial = 1; // changes with the string

    std::atomic<bool> stopping{false};
};

// On the thread thPhotos: reads the newest requested person's photo on a connection of its own
// (through PersonPhotos, which keeps the last few hundred people's JPEG data, a person without a
// photo too) and decodes it at the requested size. Made on the window's thread and moved;
// release() ends its connection on its own thread as that finishes, and the window's thread
// deletes what is left once it has joined the thread.
class PhotoWorker : public QObject
{
    Q_OBJECT
public:
    explicit PhotoWorker(std::shared_ptr<Shared> shared);
    ~PhotoWorker() override;

    void work();
    void release();

Q_SIGNALS:
    void answered();

private:
    struct Database
    {
        quint64 serial = 0;
        QString connectionString;
        int loginTimeout = 15;
        int busyTimeoutMs = 1000;
    };
    QImage load(const Shared::Request &request, const Database &db);

    std::shared_ptr<Shared> m_shared;
    // Qt's SQL connection of this object is added on the worker's thread, at the first open.
    TADOConnectionMSSQL *m_connection = nullptr;
    std::unique_ptr<PersonPhotos> m_photos;
    quint64 m_serial = 0;
};

} // namespace photoloader
} // namespace tarnwick
