#include "liveview/PhotoWorker.h"

#include "db/ADOConnectionMSSQL.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/jpeg/Jpeg.h"

namespace tarnwick::photoloader {

PhotoWorker::PhotoWorker(std::shared_ptr<Shared> shared)
    : m_shared(std::move(shared)), m_connection(new TADOConnectionMSSQL(this)),
      m_photos(std::make_unique<PersonPhotos>([this] { return m_connection; }))
{
    m_connection->setObjectName(QStringLiteral("connPhotos"));
}

PhotoWorker::~PhotoWorker()
{
    // Normally release() ran on the worker's thread already.
    release();
}

void PhotoWorker::release()
{
    m_photos.reset();
    delete m_connection;
    m_connection = nullptr;
    // Whoever deletes this object next takes the mutex first and so sees all of the above.
    std::lock_guard lock(m_shared->mutex);
}

void PhotoWorker::work()
{
    Shared &s = *m_shared;
    for (;;) {
        Shared::Request request;
        Database db;
        {
            std::lock_guard lock(s.mutex);
            if (s.stopping.load() || !s.pending || !m_connection) {
                s.workerWoken = false;
                return;
            }
            request = std::move(*s.pending);
            s.pending.reset();
            s.current = request.number;
            db.serial = s.connectionSerial;
            db.connectionString = s.connectionString;
            db.loginTimeout = s.loginTimeout;
            db.busyTimeoutMs = s.busyTimeoutMs;
        }
        QImage photo = load(request, db);
        bool announce = false;
        {
            std::lock_guard lock(s.mutex);
            // Moved: the worker keeps no reference to a picture the window's thread paints.
            s.done = Shared::Answer{request.number, std::move(photo)};
            ++s.answered;
            s.current = 0;
            announce = !s.drainPosted;
            s.drainPosted = true;
        }
        if (announce)
            Q_EMIT answered();
    }
}

QImage PhotoWorker::load(const Shared::Request &request, const Database &db)
{
    if (db.serial != m_serial) {
        m_serial = db.serial;
        m_connection->setConnectionString(db.connectionString); // closes an open one
        m_connection->setLoginTimeout(db.loginTimeout);
        // Each wait for another program's lock is bounded, so that the end of the program can
        // join this thread even while the database is held.
        m_connection->setBusyTimeoutMs(db.busyTimeoutMs);
        // Another database's people are other people.
        m_photos->forget();
    }
    if (db.connectionString.isEmpty() || request.empId.trimmed().isEmpty())
        return {};
    if (!m_connection->isOpen()) {
        try {
            // Tried again at every request while it fails: a lock at the moment of opening passes.
            m_connection->open();
        } catch (const std::exception &e) {
            trace(QStringLiteral("thPhotos: the database did not open: %1").arg(messageOf(e)));
            return {};
        }
    }
    if (m_shared->stopping.load())
        return {};
    const QByteArray jpeg = m_photos->photo(request.empId);
    // The panel's limit: a damaged or huge stored picture cannot take the memory.
    return jpeg.isEmpty() ? QImage() : decodeJpeg(jpeg, request.size, jpegPanelMaxBytes);
}

} // namespace tarnwick::photoloader
