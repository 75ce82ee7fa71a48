#pragma once

#include <QDateTime>
#include <QString>

namespace tarnwick {

// The handling state of an alarm, as the journal stores it in State.
enum class AlarmState
{
    New = 0,
    Acknowledged = 1,
    Cleared = 2,
};

// One alarm: what happened, where and to whom, and how it has been handled. A class reaction
// makes one from a classified registration (supervision makes its own) and hands it to the
// alarm sinks: the alert window shows the newest, the journal keeps every one, the console
// lists them. Fields that do not apply stay empty (ids -1).
struct Alarm
{
    qint64 id = 0; // AlarmID once journaled, 0 before

    // The class's name as eventClassName() spells it ("Alarm", "ForcedEntry", "Unknown"), or
    // "Supervision" for the alarms of the services' health.
    QString eventClass;
    int priority = 3; // 1 highest .. 3
    // As the alert window shows them: the code's name and the terminal's configured text.
    QString title;
    QString text;
    // The registration's event code (REG1/REG2 code as a number), -1 when none.
    int eventCode = -1;
    // True for the closing code of a pair (a sensor closed, voltage back, "Alarm zatvoren"):
    // it marks the open alarm of its terminal and pair normal and raises none of its own.
    bool closesPair = false;

    QDateTime eventDateTime; // the controller's
    QDateTime raisedAt;      // this workstation's clock when it was raised
    QDateTime lastAt;        // the last repeat's controller time

    int termId = -1;
    QString termName;
    int doorId = -1;    // the door's identifier when it is a number, else -1
    QString doorIdText; // the door's identifier as the database keeps it (IDVrata is a text, "V1")
    QString doorName;
    QString mediaId;
    QString empId;
    QString lastName;
    QString firstName;
    QString source;      // the sending service's address
    QString workstation; // the computer that raised it

    AlarmState state = AlarmState::New;
    int occurrences = 1;
    QString ackBy;
    QDateTime ackAt;
    QString ackNote;
    QString clearedBy;
    QDateTime clearedAt;
    bool normal = false; // its condition has returned to normal
    bool masked = false; // its terminal was masked for maintenance when it came
};

// Whatever takes alarms: the alert window, the journal and console, a test's recorder. Called on
// the window's thread.
class AlarmSink
{
public:
    virtual ~AlarmSink() = default;
    virtual void raiseAlarm(const Alarm &alarm) = 0;
};

} // namespace tarnwick
