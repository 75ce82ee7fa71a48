#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace tarnwick {

// How a second start of the program reaches the running one: a local socket in the user's
// runtime folder (never TCP: nothing on the network can ask), through which it asks the running
// program to bring its window to the front, then ends. The single-instance lock still decides
// who runs; this only carries the request.
class InstanceChannel : public QObject
{
    Q_OBJECT
public:
    // The socket beside the single-instance lock file.
    static QString defaultName();

    explicit InstanceChannel(QObject *parent = nullptr);
    ~InstanceChannel() override;

    // Listens on name, for this user only. A socket left by a program that died is replaced:
    // whoever calls this holds the single-instance lock. False when it cannot listen.
    bool listen(const QString &name = defaultName());
    QString name() const;

    // From a second start: asks the program listening on name to show its window. False when
    // nothing answered within timeoutMs.
    static bool askToShow(const QString &name = defaultName(), int timeoutMs = 2000);

Q_SIGNALS:
    void showRequested();

private:
    void readRequest();
    QLocalServer *m_server;
};

} // namespace tarnwick
