#pragma once

#include "intake/FrameReader.h"

#include <QByteArray>
#include <QList>
#include <array>

namespace tarnwick {

// Why a frame was given up without a registration or a subscription request.
enum class DropReason
{
    None,
    TokenTooLong,     // a token (or the QUIT port) longer than maxTokenLength
    LengthNotNumber,  // token 3 neither "QUIT" nor a decimal number
    TooFewFields,     // the data part splits into fewer than five fields
    QuitPortInvalid,  // the QUIT port is not a number of 1..65535
    EndedEarly,       // the connection ended before the frame was complete
    ReadLimit,        // the frame did not arrive within the read limit
    SenderNotAllowed, // the sender's address is not in the allowed list
    ConnectionLimit,  // too many connections (in total or from the sender's address)
    ClosedIdle,       // an idle connection closed to make room for a new one
};

// The operator's text for a reason (translated at use).
QString dropReasonText(DropReason reason);

// Every token of a frame (1 to 6 and the QUIT port) holds at most this many bytes: the longest
// any real frame carries is a handful. A longer one ends the frame.
constexpr qsizetype maxTokenLength = 64;

// How a connection's bytes stand so far.
enum class FrameEnd
{
    Open,     // more may come
    Closed,   // the sender closed (or the connection failed)
    TimedOut, // the read limit ran out
};

struct FrameOutcome
{
    enum class Status
    {
        Incomplete,
        Complete,
        Dropped
    };
    Status status = Status::Incomplete;
    Frame frame;
    DropReason reason = DropReason::None;
    // Trace lines 2 to 8 for what was read, in order, each token cut for the trace.
    QStringList traceLines;
};

// Reads one frame from bytes as they arrive, with no thread of its own: the caller appends what
// a connection delivered and asks for the outcome. The buffer is fixed: six bounded tokens and
// the largest data part, so a connection costs the same few kilobytes whatever its sender does.
class FrameParser
{
public:
    static constexpr qsizetype capacity = 6 * (maxTokenLength + 1) + maxDataLength;

    // Where the next bytes go, and how many fit.
    char *space() { return m_buffer.data() + m_size; }
    qsizetype spaceLeft() const { return capacity - m_size; }
    void commit(qsizetype n) { m_size += n; }
    qsizetype append(const char *bytes, qsizetype n);
    qsizetype size() const { return m_size; }
    // The first bytes, for a report of a dropped frame.
    QByteArray head(qsizetype n) const;

    // Parses what has arrived. Incomplete only while end is Open.
    FrameOutcome evaluate(FrameEnd end) const;
    // True once token 3 is complete and is "QUIT".
    bool isQuit() const;

private:
    std::array<char, capacity> m_buffer;
    qsizetype m_size = 0;
};

// A traced token: its first 200 characters, as the channel must not carry a sender's megabytes.
QString tracedToken(const QByteArray &token);

// A decimal port of 1..65535 (leading zeros allowed), or 0.
int parseServicePort(const QString &text);

} // namespace tarnwick
