#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace tarnwick {

// Resolves computer names to their first IPv4 address on a thread of its own, so that a slow
// or absent name server never holds up the window. Results arrive as resolved() on this
// object's thread; a name that does not resolve gives no signal (and a trace line). A lookup
// still running when the object goes is left to end on its own and its answer dropped: the
// system's lookup cannot be interrupted.
class HostResolver : public QObject
{
    Q_OBJECT
public:
    explicit HostResolver(QObject *parent = nullptr);
    ~HostResolver() override;

    // The names in order, one after the other; names already being resolved are resolved again.
    void resolve(const QStringList &names);

    // The first IPv4 address of name (dotted decimal), empty when it has none. Blocks.
    static QString addressOf(const QString &name);

Q_SIGNALS:
    void resolved(const QString &name, const QString &address);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace tarnwick
