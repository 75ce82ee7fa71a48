#pragma once

#include "intake/ServiceSupervisor.h"
#include "supervision/Heartbeat.h"

#include <QHash>
#include <QObject>
#include <QTimer>

namespace tarnwick {

class AlarmSink;

// This program's own health across workstations: every 30 s this workstation writes its beat
// to the journal's database and reads the others'. A workstation whose beat count has not
// moved for 2 minutes (by this workstation's clock, so clocks that differ play no part) goes
// "tih" and raises a supervision alarm here; its next beat makes it "aktivan" again and closes
// the alarm. A workstation that ends its run in order removes its row and is no longer
// watched; a row not written for a day is left out (a workstation taken away).
class WorkstationWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int beatIntervalMs = 30000;
    static constexpr int silenceMinutes = 2;
    static constexpr int forgetAfterHours = 24;

    WorkstationWatch(AlarmSink *alarms, const QString &workstation, QObject *parent = nullptr);
    ~WorkstationWatch() override;

    // The other workstations, by name (in the address column), and their states.
    ServiceSupervisor *supervisor() { return &m_supervisor; }
    QString workstation() const { return m_workstation; }

    // The journal's database (the connection string as stored). Never throws: while it cannot
    // be opened or written, note() says why and nothing is watched.
    void openDatabase(const QString &connectionString);
    // Stops beating and removes this workstation's row (an orderly end).
    void closeDatabase();
    bool isOpen() const { return m_heartbeat.isOpen(); }
    QString note() const { return m_note; }

    // One beat: write this workstation's, read the others', find the silent ones.
    void tick();
    void setInterval(int ms) { m_timer.setInterval(ms); }

Q_SIGNALS:
    void noteChanged(const QString &note);

private:
    void setNote(const QString &note);
    void stateChanged(const ServiceStatus &status, ServiceState from);
    void raise(const ServiceStatus &status, const QDateTime &at);

    ServiceSupervisor m_supervisor;
    Heartbeat m_heartbeat;
    AlarmSink *m_alarms;
    QString m_workstation;
    QString m_connectionString;
    QHash<QString, qint64> m_seenBeats;
    QString m_note;
    QTimer m_timer;
};

} // namespace tarnwick
