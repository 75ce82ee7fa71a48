/*
 * Turns a received registration into a LiveEvent in two pure stages around the lookup.
 * decodeRegistration reads the frame's texts with the decoding helpers and fills the lookup
 * parameters; classifyEvent, given the event after the lookup, builds its EventClassification. The
 * helpers throw Error: decodeRegistration catches it into decodeError, keeping the fields set
 * before the failing read, while classifyEvent lets it through.
 */
#include "monitor/EventDecoding.h"

#include "monitor/HexDigit.h"
#include "monitor/NonIDEventNames.h"
#include "platform/core/Error.h"

#include <QStringList>
#include <climits>

namespace tarnwick {

namespace decoding {

namespace {

[[noreturn]] void notAnInteger(const QString &text)
{
    throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

} // namespace

// Accumulates in 64 bits and stops once the magnitude passes INT_MAX + 1, which only INT_MIN may
// reach. "-2147483648" gives INT_MIN, while "2147483648" passes the loop and is refused by the
// final range check. An empty text, a lone sign or a space is refused.
int decimal(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        notAnInteger(text);
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < '0' || c > '9')
            notAnInteger(text);
        value = value * 10 + (c - '0');
        if (value > qint64(INT_MAX) + 1)
            notAnInteger(text);
    }
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        notAnInteger(text);
    return int(value);
}

int hexadecimal(const QString &text)
{
    if (text.isEmpty())
        notAnInteger(text);
    // Checked after every digit, value is at most INT_MAX before the next multiply, so 64 bits
    // never overflow.
    qint64 value = 0;
    for (const QChar c : text) {
        const int d = hexDigitValue(c.unicode());
        if (d < 0)
            notAnInteger(text);
        value = value * 16 + d;
        // A code beyond the integer range is no code of a controller: refused, never wrapped.
        if (value > INT_MAX)
            notAnInteger(text);
    }
    return int(value);
}

QString hexText(int value)
{
    // Padded to two digits only: 5 gives 05 and 300 gives 12C. A negative value is written as its
    // 32-bit unsigned form, so -1 gives FFFFFFFF.
    return QStringLiteral("%1").arg(uint(value), 2, 16, QLatin1Char('0')).toUpper();
}

bool isReg2Event(const QString &eventCode)
{
    // By UTF-16 code units, a prefix before the longer text: 7F is below, 80, 8A, 9 and a0 not.
    return QString::compare(eventCode, QLatin1String("80"), Qt::CaseSensitive) >= 0;
}

QDateTime eventDateTime(const QString &regDate, const QString &regTime)
{
    const QStringList date = regDate.split(u'.');
    const QStringList time = regTime.split(u':');
    if (date.size() < 3)
        throw Error(QStringLiteral("'%1' is not a valid date").arg(regDate));
    if (time.size() < 3)
        throw Error(QStringLiteral("'%1' is not a valid time").arg(regTime));
    const int day = decimal(date[0]);
    const int month = decimal(date[1]);
    // The year is widened before 2000 is added, so INT_MAX cannot overflow. QDate is built only
    // for years 1..9999 and checks the day against the month, so 31.2.24 is refused.
    const qint64 year = qint64(decimal(date[2])) + 2000;
    const int hours = decimal(time[0]);
    const int minutes = decimal(time[1]);
    const int seconds = decimal(time[2]);
    const QDate d = year >= 1 && year <= 9999 ? QDate(int(year), month, day) : QDate();
    if (!d.isValid())
        throw Error(QStringLiteral("'%1' is not a valid date").arg(regDate));
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59)
        throw Error(QStringLiteral("'%1' is not a valid time").arg(regTime));
    // A wall-clock time of the controller: kept without a zone, so that an hour skipped by a
    // daylight-saving change is still the time the controller gave.
    return QDateTime(d, QTime(hours, minutes, seconds), Qt::UTC);
}

QString eventDateTimeText(const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(),
                             t.hour(), t.minute(), t.second());
}

} // namespace decoding

LiveEvent decodeRegistration(const TRegistration &reg)
{
    using namespace decoding;

    LiveEvent event;
    event.registration = reg;
    event.format = messageFormatOf(reg.messageFormat);
    // The row's type is known before anything is parsed, so a row that fails later still says it.
    event.regType = event.format == MessageFormat::Reg1   ? 0
                    : event.format == MessageFormat::Reg2 ? 1
                                                          : -1;
    try {
        LookupParameters p;
        p.regType = event.regType;
        QString eventText = QStringLiteral("-1");
        QString terminalText = QStringLiteral("-1");
        // REG1 carries decimal codes, which the lookup gets as hexadecimal (138 gives "8A"). REG2
        // carries hexadecimal ones, passed on as they are and turned to decimal text for the
        // numbers ("8A" gives "138"). Another format keeps "-1" for both numbers and has no
        // eventHex.
        switch (event.format) {
        case MessageFormat::Reg1:
            p.eventHex = hexText(decimal(reg.eventCode));
            eventText = reg.eventCode;
            terminalText = reg.terminalId;
            break;
        case MessageFormat::Reg2:
            p.eventHex = reg.eventCode;
            eventText = QString::number(hexadecimal(reg.eventCode));
            terminalText = QString::number(hexadecimal(reg.terminalId));
            break;
        case MessageFormat::Other:
            break;
        }
        // eventId and termId are stored before the port and time are read, so a bad date still
        // leaves them on the row; the lookup parameters are stored only once everything has read.
        const int eventId = decimal(eventText);
        const int termId = decimal(terminalText);
        event.eventId = eventId;
        event.termId = termId;
        if (!reg.comPort.isEmpty())
            event.comPort = decimal(reg.comPort);

        p.mediaId = reg.mediaId;
        p.eventId = eventId;
        p.termId = termId;
        event.eventDateTime = eventDateTime(reg.regDate, reg.regTime);
        p.dateTime = eventDateTimeText(event.eventDateTime);
        event.lookup = p;
        // Set last, so a frame that failed to decode never counts as a controller event.
        event.controllerEvent = (event.format == MessageFormat::Reg1 && reg.eventCode == u"15") ||
                                (event.format == MessageFormat::Reg2 && isReg2Event(reg.eventCode));
    } catch (const Error &e) {
        event.decodeError = e.message();
    }
    return event;
}

namespace {

EventClassification controllerEventClass(const LiveEvent &event)
{
    const TRegistration &reg = event.registration;
    const bool reg1 = event.format == MessageFormat::Reg1;
    // A REG1 controller event carries its code as the card text, in hexadecimal.
    const int code = reg1 ? decoding::hexadecimal(reg.mediaId) : *event.eventId;
    EventClassification c;
    c.nonId = true;
    c.nonIdCode = code;
    // REG1 keeps the last two characters of the card text as the activity: e.g. "0000008A" gives
    // "8A" and code 138, an Egress event. REG2 keeps its code text.
    c.logActId = reg1 ? reg.mediaId.right(2) : reg.eventCode;
    c.logActName = nonIdEventName(event.format, code);
    c.eventDescription = event.found.eventName;
    c.eventClass = soundAlertClass(event.format, code);
    c.alarmTitle = c.logActName;
    c.alarmText = event.found.eventName;
    return c;
}

} // namespace

std::optional<EventClassification> classifyEvent(const LiveEvent &event)
{
    // A failed decoding may leave eventId unset, which controllerEventClass dereferences for REG2;
    // another format has no class fields.
    if (event.format == MessageFormat::Other || !event.decoded())
        return std::nullopt;
    if (event.controllerEvent)
        return controllerEventClass(event);
    // An identification takes its activity from the lookup; its alarm title and text stay empty.
    EventClassification c;
    c.nonId = false;
    c.nonIdCode = 0;
    c.logActId = event.found.logActId;
    c.logActName = event.found.logActName;
    // Without the lookup nobody can tell a stranger from a known person: no class then.
    c.eventClass = event.lookupFailed ? EventClass::None
                                      : identificationClass(event.format, event.found.empId);
    return c;
}

} // namespace tarnwick
