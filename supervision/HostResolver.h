#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QThread;

namespace tarnwick {

// Resolves computer names to their first IPv4 address on a worker thread, so that a slow or
// absent name server never holds up the window. Results arrive as resolved() on this object's
// thread; a name that does not resolve gives no signal (and a trace line). The object's end
// waits joinBoundMs for a lookup still running, then leaves the thread to end on its own with
// its answer dropped: the system's lookup cannot be interrupted.
class HostResolver : public QObject
{
    Q_OBJECT
public:
    static constexpr int joinBoundMs = 1000;

    explicit HostResolver(QObject *parent = nullptr);
    ~HostResolver() override;

    // The names in order, one after the other; names already being resolved are resolved again.
    void resolve(const QStringList &names);

    // The first IPv4 address of name (dotted decimal), empty when it has none. Blocks.
    static QString addressOf(const QString &name);

Q_SIGNALS:
    void resolved(const QString &name, const QString &address);

private:
    // Emits resolved() for what the worker found since the last call.
    Q_INVOKABLE void takeResults();

    struct Shared;
    class Worker;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QThread> m_thread;
    Worker *m_worker = nullptr;
};

} // namespace tarnwick
