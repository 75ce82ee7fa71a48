#pragma once

#include <QObject>
#include <QString>
#include <QSysInfo>

class QAction;
class QMainWindow;
class QMenu;

namespace tarnwick {

class AlarmSink;
class FormStorage;
class IntakeHub;
class ServiceHealthLabel;
class ServiceWatch;
class ServicesPanel;
class TADOConnectionMSSQL;
class WorkstationWatch;

// What the supervision is built from; everything must outlive it.
struct SupervisionContext
{
    QMainWindow *window = nullptr;
    QMenu *viewMenu = nullptr;       // gets "Servisi" after "Alarmi"
    FormStorage *storForm = nullptr; // SilenceLimits; the panel's placement
    IntakeHub *intake = nullptr;     // the services' frames, QUITs and subscriptions
    // The installation's services (tblPorvik) and the heartbeat's database follow this
    // connection's openings and closings.
    TADOConnectionMSSQL *connMain = nullptr;
    AlarmSink *alarms = nullptr; // the alarm console's queue: supervision alarms go there
    QString workstation = QSysInfo::machineHostName();
};

// The supervision of the communication services and of the other workstations in a main
// window: the dock "Servisi" ("Prikaz" -> "Servisi", its placement among the window's stored
// values), the status bar's indicator (a click shows the dock), the silence limits read from
// the stored values as they change, tblPorvik's services read at each opening of the database
// and after the settings dialog, and the heartbeat on the journal's database. The object is
// the window's child.
class Supervision : public QObject
{
    Q_OBJECT
public:
    explicit Supervision(SupervisionContext context);
    ~Supervision() override;

    ServiceWatch *services() const { return m_services; }
    WorkstationWatch *workstations() const { return m_workstations; }
    ServicesPanel *panel() const { return m_panel; }
    ServiceHealthLabel *indicator() const { return m_indicator; }
    QAction *actServices() const { return m_actServices; }

    // SilenceLimits as stored now (the check does it too, at every round).
    void readSilenceLimits();
    // The computers of tblPorvik on the window's connection, resolved and watched.
    void readInstallationServices();

private:
    void declarePlacement();

    SupervisionContext m_context;
    ServiceWatch *m_services = nullptr;
    WorkstationWatch *m_workstations = nullptr;
    ServicesPanel *m_panel = nullptr;
    ServiceHealthLabel *m_indicator = nullptr;
    QAction *m_actServices = nullptr;
    QString m_limitsText;
};

} // namespace tarnwick
