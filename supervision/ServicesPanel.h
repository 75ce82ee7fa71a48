#pragma once

#include <QDockWidget>

class QLabel;
class QTableView;

namespace tarnwick {

class ServiceListModel;
class ServiceSupervisor;

// The dock "Servisi": the communication services with their state (coloured), last frame,
// frames today and last subscription with its answer; below them the other workstations of
// this program with their state and last beat, and a line when those cannot be watched.
class ServicesPanel : public QDockWidget
{
    Q_OBJECT
public:
    ServicesPanel(ServiceSupervisor *services, ServiceSupervisor *workstations,
                  QWidget *parent = nullptr);

    QTableView *services() const { return m_services; }
    QTableView *workstations() const { return m_workstations; }

    // Why the workstations are not watched (empty: they are).
    void setWorkstationNote(const QString &note);
    // Shows the panel and puts the keyboard focus in the services' list.
    void showAndFocus();

private:
    QTableView *m_services;
    QTableView *m_workstations;
    QLabel *m_note;
};

} // namespace tarnwick
