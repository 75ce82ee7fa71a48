#pragma once

#include "intake/TRegistration.h"
#include "monitor/EventClass.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <optional>

namespace tarnwick {

// What the lookup qryReg is asked, as its six parameters take it.
struct LookupParameters
{
    QString mediaId;  // pMediaID, the card text as received
    QString dateTime; // pDateTime, "yyyy-mm-dd HH:MM:SS"
    int eventId = 0;  // pIDHACT
    int termId = 0;   // pTermID
    // pIDHACTHex. Another format has none: the lookup keeps the text it had, which it ignores
    // for that format.
    std::optional<QString> eventHex;
    int regType = -1; // pRegType
};

// The lookup's answer: the texts of its first row, all empty when it had none (or failed).
struct LookedUpFields
{
    QString empId;      // IDZaposlenog
    QString lastName;   // Prezime
    QString firstName;  // Ime
    QString logActId;   // IDLogickeAktivnosti
    QString logActName; // OpisLogAkt
    QString termName;   // OpisTerminala
    QString doorId;     // IDVrata
    QString doorName;   // NazivVrata
    QString eventName;  // EventName, the terminal's configured name of a controller event
};

// The class of a registration and what its row shows of it.
struct EventClassification
{
    bool nonId = false;       // a controller event, not an identification
    int nonIdCode = 0;        // the controller event's code (0 for an identification)
    QString logActId;         // the activity: the code text, or the looked-up activity's
    QString logActName;       // the built-in event name, or the looked-up activity's
    QString eventDescription; // the terminal's configured name of a controller event
    EventClass eventClass = EventClass::None; // None: no alarm, no sound
    QString alarmTitle;                       // the code's name (empty for an identification)
    QString alarmText;                        // the configured name (may be empty)
};

// One registration on its way from the ring to the live list and the alarm sinks. Each stage
// gives its part: decoding (pure), the lookup (the only stage that reads the database), the
// classification (pure). A stage that fails leaves the parts after it empty, so the list still
// shows what the frame and the stages before gave.
struct LiveEvent
{
    TRegistration registration; // the frame's texts as received

    // Decoding.
    MessageFormat format = MessageFormat::Other;
    int regType = -1;             // 0 REG1, 1 REG2, -1 another format
    std::optional<int> eventId;   // the event code as a number (read together with termId)
    std::optional<int> termId;    // the terminal as a number
    std::optional<int> comPort;   // none when the frame gave no port
    QDateTime eventDateTime;      // the controller's time; invalid until read
    bool controllerEvent = false; // REG1 code 15, or a REG2 code not below "80"
    LookupParameters lookup;
    QString decodeError; // why decoding stopped; empty when every field above was read

    // Lookup.
    LookedUpFields found;
    bool lookupFailed = false;   // the database was closed, failed or too slow: found is empty
    bool lookupTimedOut = false; // it did not answer within the time limit (lookupFailed too)
    QString lookupError;         // the database's message, when it gave one

    // Classification; none for another format (its row carries no class fields) and when
    // classification failed.
    std::optional<EventClassification> classification;

    bool decoded() const { return decodeError.isEmpty(); }
    EventClass eventClass() const
    {
        return classification ? classification->eventClass : EventClass::None;
    }
};

} // namespace tarnwick

Q_DECLARE_METATYPE(tarnwick::LiveEvent)
