#pragma once

#include "db/ConnectionFollower.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <memory>

class QThread;

namespace tarnwick {

class TADOConnectionMSSQL;

namespace photoloader {
class PhotoWorker;
struct Shared;
} // namespace photoloader

// The photos of the people at the doors, read and decoded off the window's thread: on the
// worker thread thPhotos, with a connection of its own on the same connection string as the
// window's, so that a slow or locked database never holds the window up.
//
// Only the newest request counts: one handed over while the worker is still busy replaces any
// that waits, and that one is never answered. Every request the worker takes is answered once
// through photoReady(), with a null image when the person has no photo or the database cannot
// give it (closed, failing, held by another program longer than the lock wait); the caller
// ignores answers for requests it has moved on from.
class PhotoLoader : public QObject
{
    Q_OBJECT
public:
    // How long the end of the program waits for the worker.
    static constexpr int joinBoundMs = 3000;

    struct Options
    {
        // How long one statement waits for another program's lock on a database file. Opening
        // waits up to twice (the journal mode, the schema), so it stays well under joinBoundMs.
        int busyTimeoutMs = 1000;
    };

    explicit PhotoLoader(QObject *parent = nullptr);
    explicit PhotoLoader(Options options, QObject *parent = nullptr);
    ~PhotoLoader() override; // stop()

    // The database the worker reads from; empty: none, and every photo is missing.
    void setConnectionString(const QString &connectionString, int loginTimeoutSeconds = 15);
    // Takes the string of connection whenever it opens, and none when it closes.
    void follow(TADOConnectionMSSQL *connection);
    bool isFollowing() const { return m_follower.isFollowing(); }

    // Asks for the person's photo decoded to cover size; number comes back with the answer.
    void request(quint64 number, const QString &empId, const QSize &size);

    // The request the worker is reading now (0: none), how many were replaced before it got to
    // them, and how many it has answered: what a test or a benchmark watches.
    quint64 working() const;
    quint64 overtaken() const;
    quint64 answered() const;

    // Joins the worker within joinBoundMs; false (and the thread left to the end of the
    // process) when a statement did not give up in that time. Nothing is answered afterwards.
    bool stop();

Q_SIGNALS:
    void photoReady(quint64 number, const QImage &photo);

    // To the worker: there is something for it in the shared state.
    void wakeWorker(QPrivateSignal);

private:
    void drain();

    std::shared_ptr<photoloader::Shared> m_shared;
    std::unique_ptr<QThread> m_thread;
    photoloader::PhotoWorker *m_worker = nullptr;
    ConnectionFollower m_follower;
};

} // namespace tarnwick
