#pragma once

#include "alarms/AlarmPanel.h"
#include "alarms/OperatorIdentity.h"
#include "monitor/Alarm.h"

#include <QObject>
#include <QPointer>

class QAction;
class QLabel;
class QMainWindow;
class QMenu;

namespace tarnwick {

class AlarmQueue;
class AlarmSound;
class AlarmSoundGate;
class FormStorage;
class Styles;
class TADOConnectionMSSQL;
class TfAlert;
class WavePlayer;

// What the console is built from; everything must outlive it.
struct AlarmConsoleContext
{
    QMainWindow *window = nullptr;
    FormStorage *storForm = nullptr; // the main window's stored values (declared here)
    const Styles *styles = nullptr;
    WavePlayer *player = nullptr;
    QMenu *fileMenu = nullptr; // gets "Prijava operatera..."
    QMenu *viewMenu = nullptr; // gets "Alarmi" (F9)
    // The journal follows this connection's openings and closings (its connection string).
    TADOConnectionMSSQL *connMain = nullptr;
    // The live registrations' player: the console decides there whether an alarm's sound plays.
    AlarmSoundGate *soundGate = nullptr;
    AlarmPanel::ExportList exportList;
    QString localJournalFile; // empty: alarm-journal.db in the user's data folder
    OperatorIdentity identity = OperatorIdentity::ofThisProcess();
};

// The alarm console in a main window: the queue and its journals, the sound, the panel "Alarmi"
// as a dock (its placement among the window's stored values), "Prikaz" -> "Alarmi" (F9),
// "Fajl" -> "Prijava operatera...", the status bar's count, operator and journal notes, and the
// count in the window's title.
class AlarmConsole : public QObject
{
    Q_OBJECT
public:
    explicit AlarmConsole(AlarmConsoleContext context);
    ~AlarmConsole() override;

    AlarmQueue *queue() const { return m_queue; }
    AlarmSound *sound() const { return m_sound; }
    AlarmPanel *panel() const { return m_panel; }
    QAction *actAlarms() const { return m_actAlarms; }
    QAction *actOperator() const { return m_actOperator; }

    // The acknowledgement dialog for the new alarm a raised alarm went into (the alert window's
    // "Potvrdi"); false when it is no longer new.
    bool acknowledgeAlarmLike(const Alarm &alarm);

    // The alert window's line (how many alarms are open) and its "Potvrdi".
    void attachAlertWindow(TfAlert *alert);

    // "Prijava operatera...": asks for the name and records it.
    void signOn();
    void setOperatorName(const QString &name);

    // The local journal's default place.
    static QString defaultLocalJournalFile();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void declarePlacement();
    void updateCount(int count);
    void updateOperator();
    void updateJournalNote();

    AlarmConsoleContext m_context;
    AlarmQueue *m_queue = nullptr;
    AlarmSound *m_sound = nullptr;
    QPointer<AlarmPanel> m_panel;
    QAction *m_actAlarms = nullptr;
    QAction *m_actOperator = nullptr;
    QLabel *m_lblCount = nullptr;
    QLabel *m_lblOperator = nullptr;
    QLabel *m_lblJournal = nullptr;
    QString m_baseTitle;
    bool m_operatorRead = false;
};

} // namespace tarnwick
