#pragma once

#include "monitor/LiveEvent.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace tarnwick {

// The decoding rules of the registrations, apart so that each can be checked on its own. Each
// throws Error with the runtime's message when the text does not read as it must.
namespace decoding {

// A decimal integer: digits with an optional sign, nothing else.
int decimal(const QString &text);
// A hexadecimal integer: digits and letters a..f in either case, nothing else.
int hexadecimal(const QString &text);
// Upper-case hexadecimal with at least two digits: 15 gives 0F, 138 gives 8A.
QString hexText(int value);
// A REG2 code text marks a controller event when it is not below "80" by character codes.
bool isReg2Event(const QString &eventCode);
// The controller time: regDate day.month.year-from-2000, regTime hours:minutes:seconds; further
// pieces are ignored.
QDateTime eventDateTime(const QString &regDate, const QString &regTime);
// "yyyy-mm-dd HH:MM:SS", as the lookup takes it.
QString eventDateTimeText(const QDateTime &when);

} // namespace decoding

// The first stage: the frame's texts read into numbers, the controller time and the lookup's
// parameters. Needs no database and never throws: a text that does not read stops the decoding
// there, with the runtime's message in decodeError and what was read before it kept.
LiveEvent decodeRegistration(const TRegistration &reg);

// The third stage, after the lookup: the class fields of the row and the class and texts of
// the alarm. Needs no database. Another format gives none. A card read whose lookup failed gets
// no class (nobody can tell a stranger from a known person then). Throws Error when the card
// text of a REG1 controller event (which carries its code) is not hexadecimal.
std::optional<EventClassification> classifyEvent(const LiveEvent &event);

} // namespace tarnwick
