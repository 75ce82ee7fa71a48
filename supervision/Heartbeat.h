#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>

namespace tarnwick {

class TADOConnectionMSSQL;

// One workstation's row of the heartbeat table.
struct WorkstationBeat
{
    QString workstation;
    QDateTime beatAt; // by that workstation's clock
    qint64 beats = 0; // moves on at every beat: what the others watch
};

// The workstations' heartbeat table (tblTarnwickHeartbeat) in the journal's database, on a
// connection of its own so that a beat never mixes with the program's other statements. The
// table is created when missing (resources/sql/<dialect>/heartbeat_schema.sql). Methods throw
// Error with the provider's message when the database refuses.
class Heartbeat
{
public:
    Heartbeat();
    ~Heartbeat();
    Heartbeat(const Heartbeat &) = delete;
    Heartbeat &operator=(const Heartbeat &) = delete;

    // A write waits at most this long for another one's lock.
    static constexpr int writeWaitMs = 200;

    // The connection string as stored (OLE DB form).
    void open(const QString &connectionString);
    void close();
    bool isOpen() const;

    void beat(const QString &workstation, const QDateTime &at);
    void remove(const QString &workstation);
    QList<WorkstationBeat> read();

private:
    void run(const QString &name, const QList<std::pair<QString, QVariant>> &values,
             QList<WorkstationBeat> *rows = nullptr);

    std::unique_ptr<TADOConnectionMSSQL> m_conn;
};

} // namespace tarnwick
