/*
 * Parses one registration or QUIT frame out of a fixed buffer that the caller fills as bytes
 * arrive. evaluate parses from the start on every call, walking space-delimited tokens with a
 * Cursor: tokens 1 to 3, then either a QUIT port ending in '.', or tokens 4 to 6 and a data part
 * whose length token 3 announces. While the connection is Open, a short read yields Incomplete.
 * Once it has closed or timed out, what arrived is taken as it stands, and a drop is blamed on the
 * early end. The operator's text for each drop reason and the trace lines are built here too.
 */
#include "intake/FrameParser.h"

#include "platform/catalogue/Translation.h"

#include <QStringList>
#include <cstring>
#include <limits>
#include <optional>

namespace tarnwick {

QString dropReasonText(DropReason reason)
{
    switch (reason) {
    case DropReason::None:
        return QString();
    case DropReason::TokenTooLong:
        return Tr::tr("Predugačak deo okvira");
    case DropReason::LengthNotNumber:
        return Tr::tr("Dužina okvira nije broj");
    case DropReason::TooFewFields:
        return Tr::tr("Okvir ima manje od pet polja");
    case DropReason::QuitPortInvalid:
        return Tr::tr("Port u QUIT okviru nije ispravan");
    case DropReason::EndedEarly:
        return Tr::tr("Veza je prekinuta pre kraja okvira");
    case DropReason::ReadLimit:
        return Tr::tr("Okvir nije stigao na vreme");
    case DropReason::SenderNotAllowed:
        return Tr::tr("Pošiljalac nije dozvoljen");
    case DropReason::ConnectionLimit:
        return Tr::tr("Previše veza");
    case DropReason::ClosedIdle:
        return Tr::tr("Neaktivna veza zatvorena");
    }
    // Reached only for a value outside the enumerators, since every named one returns above.
    return QString();
}

QString tracedToken(const QByteArray &token)
{
    // Cuts by bytes before decoding, so each byte becomes one character and a trace line carries
    // at most 200 of them.
    return QString::fromLatin1(token.left(200));
}

int parseServicePort(const QString &text)
{
    // Text longer than maxTokenLength is refused before the loop, so even a long run of zeros
    // never reaches it. "0" also comes out as 0, the same as a refusal.
    if (text.isEmpty() || text.size() > maxTokenLength)
        return 0;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c.unicode() - '0');
        // Checked after each digit, so the value never grows far: "65536" fails at its last digit,
        // and "08080" gives 8080.
        if (value > 65535)
            return 0;
    }
    return value;
}

qsizetype FrameParser::append(const char *bytes, qsizetype n)
{
    // Bytes beyond the free space are not stored; the returned count tells the caller how many
    // were.
    const qsizetype take = std::min(n, spaceLeft());
    std::memcpy(space(), bytes, size_t(take));
    m_size += take;
    return take;
}

QByteArray FrameParser::head(qsizetype n) const
{
    // Never reads past what was stored, so an n larger than the content gives all of it.
    return QByteArray(m_buffer.data(), std::min(n, m_size));
}

namespace {
// The length token: decimal, leading zeros allowed, a sign as a number's text may carry.
std::optional<qint64> parseLength(const QByteArray &token)
{
    qsizetype i = 0;
    bool negative = false;
    // A lone sign leaves nothing to read and is refused by the check below.
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        negative = token[i++] == '-';
    if (i == token.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9')
            return std::nullopt;
        value = value * 10 + (token[i] - '0');
        // Example: "10" gives 10; "-5" gives -5, which evaluate clamps to an empty data part;
        // "2147483648" is refused.
        if (value > std::numeric_limits<qint32>::max())
            return std::nullopt; // the length is a 32-bit number
    }
    return negative ? -value : value;
}

quint8 sourceKindOf(const QByteArray &token)
{
    if (token == "Prvk")
        return 1;
    if (token == "Dvnt")
        return 2;
    // Any other token, including one that differs only in case, maps to 0.
    return 0;
}

quint8 messageFormatOf(const QByteArray &token)
{
    if (token == "REG1")
        return 1;
    if (token == "REG2")
        return 2;
    return 0;
}

// Walks the buffer token by token. A token the sender has not finished is, once the connection
// has ended, what arrived (the following ones empty), as a blocking read would have given.
class Cursor
{
public:
    enum class Got
    {
        Token,
        More, // incomplete and the connection is open
        TooLong
    };

    Cursor(const char *data, qsizetype size, FrameEnd end) : m_data(data), m_size(size), m_end(end)
    {}

    Got token(char delimiter, QByteArray &out)
    {
        const qsizetype avail = m_size - m_pos;
        // One byte beyond maxTokenLength is examined, so a delimiter right after a 64-byte token
        // is still found.
        const qsizetype look = std::min(avail, maxTokenLength + 1);
        const char *start = m_data + m_pos;
        if (const void *found = std::memchr(start, delimiter, size_t(look))) {
            const qsizetype n = static_cast<const char *>(found) - start;
            out = QByteArray(start, n);
            m_pos += n + 1;
            return Got::Token;
        }
        // Only when 65 or more bytes remain with no delimiter among them; fewer may still be a
        // token in progress.
        if (avail > maxTokenLength)
            return Got::TooLong;
        if (m_end == FrameEnd::Open)
            return Got::More;
        // The sender is done, so the remainder is the token and every later call returns an empty
        // one. The cut flag lets evaluate blame the early end.
        out = QByteArray(start, avail);
        m_pos = m_size;
        m_cut = true;
        return Got::Token;
    }

    qsizetype available() const { return m_size - m_pos; }
    const char *here() const { return m_data + m_pos; }
    bool cut() const { return m_cut; }
    void setCut() { m_cut = true; }

private:
    const char *m_data;
    qsizetype m_size;
    FrameEnd m_end;
    qsizetype m_pos = 0;
    bool m_cut = false;
};

QString servLine(const QByteArray &token)
{
    return QStringLiteral("serv: ") + tracedToken(token);
}
} // namespace

bool FrameParser::isQuit() const
{
    // Opened as Open, so a third token still lacking its space counts as not yet QUIT rather than
    // as cut.
    Cursor c(m_buffer.data(), m_size, FrameEnd::Open);
    QByteArray t;
    for (int i = 0; i < 3; ++i)
        if (c.token(' ', t) != Cursor::Got::Token)
            return false;
    return t == "QUIT";
}

FrameOutcome FrameParser::evaluate(FrameEnd end) const
{
    using Status = FrameOutcome::Status;
    FrameOutcome out;
    Cursor c(m_buffer.data(), m_size, end);
    // More becomes Incomplete, which happens only while end is Open; TooLong drops the frame.
    const auto stop = [&](Cursor::Got got, DropReason reason = DropReason::TokenTooLong) {
        out.status = got == Cursor::Got::More ? Status::Incomplete : Status::Dropped;
        out.reason = reason;
        return out;
    };
    // Given up for a natural reason, unless the sender never finished the frame.
    const auto drop = [&](DropReason reason) {
        out.status = Status::Dropped;
        // A cut token means the frame was never finished, so the timeout or the closed connection
        // is reported instead of whatever the truncated bytes showed.
        out.reason = !c.cut()                    ? reason
                     : end == FrameEnd::TimedOut ? DropReason::ReadLimit
                                                 : DropReason::EndedEarly;
        return out;
    };

    QByteArray t1, t2, t3, t4, t5, t6;
    if (auto g = c.token(' ', t1); g != Cursor::Got::Token)
        return stop(g);
    if (auto g = c.token(' ', t2); g != Cursor::Got::Token)
        return stop(g);
    if (auto g = c.token(' ', t3); g != Cursor::Got::Token)
        return stop(g);
    if (t3 == "QUIT") {
        QByteArray port;
        // The port ends at '.' rather than at a space, and it obeys the same 64-byte bound.
        if (auto g = c.token('.', port); g != Cursor::Got::Token)
            return stop(g);
        out.traceLines << servLine(t1) << servLine(t2);
        // A timed-out QUIT is always dropped. A closed one still completes if the port it left is
        // valid: "a b QUIT 1972" followed by a close gives port 1972.
        if (c.cut() && end == FrameEnd::TimedOut)
            return drop(DropReason::ReadLimit);
        const int number = parseServicePort(QString::fromLatin1(port));
        if (number == 0)
            return drop(DropReason::QuitPortInvalid);
        out.status = Status::Complete;
        out.frame.kind = Frame::Kind::Quit;
        out.frame.quitPort = QString::number(number);
        return out;
    }
    const std::optional<qint64> length = parseLength(t3);
    if (!length) {
        // Given up before its trace line: an empty connection leaves only the first lines.
        out.traceLines << servLine(t1) << servLine(t2);
        return drop(DropReason::LengthNotNumber);
    }
    if (auto g = c.token(' ', t4); g != Cursor::Got::Token)
        return stop(g);
    if (auto g = c.token(' ', t5); g != Cursor::Got::Token)
        return stop(g);
    if (auto g = c.token(' ', t6); g != Cursor::Got::Token)
        return stop(g);

    // The announced length counts one byte beyond the data: 10 gives 9 bytes, 0 or a negative
    // gives none, and 5000 gives the maximum of 2048.
    const qsizetype wanted = qsizetype(std::clamp<qint64>(*length - 1, 0, maxDataLength));
    qsizetype take = wanted;
    if (c.available() < wanted) {
        // Waits for every announced byte while more may come; capacity leaves room for six full
        // tokens plus maxDataLength.
        if (end == FrameEnd::Open) {
            out.status = Status::Incomplete;
            return out;
        }
        // The sender stopped short of its announced length (closed, or the read limit ran
        // out): what arrived is the data part, as one receive would have given it.
        take = c.available();
        c.setCut();
    }
    QByteArray data(c.here(), take);
    // Everything from the first zero byte on is discarded before tracing and splitting.
    if (const qsizetype zero = data.indexOf('\0'); zero >= 0)
        data.truncate(zero);

    out.traceLines << servLine(t1) << servLine(t2)
                   << QString::fromUtf8("serv: %1 (dužina podataka)").arg(tracedToken(t3))
                   << servLine(t4) << servLine(t5) << servLine(t6) << servLine(data);

    const QStringList fields = splitDataFields(data);
    // Dropped after tracing, so the frame still shows in the trace. When the data was cut, the
    // reason becomes ReadLimit or EndedEarly.
    if (fields.size() < 5)
        return drop(DropReason::TooFewFields);

    TRegistration &r = out.frame.registration;
    // Unknown source and format tokens map to 0 and do not drop the frame; fields past the fifth
    // are ignored.
    r.sourceKind = sourceKindOf(t4);
    r.messageFormat = messageFormatOf(t6);
    r.mediaId = fields[0];
    r.regDate = fields[1];
    r.regTime = fields[2];
    r.eventCode = fields[3];
    r.terminalId = fields[4];
    r.comPort = QString::fromLatin1(t5);
    out.frame.kind = Frame::Kind::Registration;
    out.status = Status::Complete;
    return out;
}

} // namespace tarnwick
