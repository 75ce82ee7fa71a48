#pragma once

// The frames the test service sends: well-formed ones, and the bad ones a communication service
// or a stranger on the network may send on a bad day. Each bad kind is built so that the
// monitor's listener, reading it as it reads every frame, gives it up, with two exceptions that
// it takes: an overlong frame whose five fields all lie within the 2048 bytes the listener
// reads (the fields after the fifth are ignored), and a frame whose length token announces more
// than is sent, whose fifth field then ends in the terminating "." (the monitor fails to read
// that terminal number and reports it, keeping the row).

#include <QByteArray>

#include <random>

namespace testservice {

// The parts of a well-formed registration frame.
struct FrameParts
{
    QByteArray format;  // REG1 or REG2
    QByteArray comPort; // the port token
    QByteArray data;    // card,date,time,event,terminal
};

// "TSvc 1 <length> Prvk <port> <format> <data>." with the given length token.
QByteArray assemble(const FrameParts &parts, const QByteArray &length);
// The same with the length the data part calls for, in seven digits.
QByteArray assemble(const FrameParts &parts);

enum class FrameKind
{
    Good,
    BadLength,        // length token not a number, 0 or 1, negative, or too short for 5 fields
    LongLength,       // length token above what is sent (up to 2049): "." joins the fifth field
    MissingFields,    // fewer than five fields, the length right
    Junk,             // binary bytes instead of a frame, or as its data part
    OversizedTaken,   // length above 2049; five fields within the first 2048 bytes
    OversizedRefused, // length above 2049; nothing but filler within the first 2048 bytes
    Cut,              // the connection closes before the fifth field has begun
};
constexpr int frameKindCount = 8;

const char *kindName(FrameKind kind);
// Whether the listener hands a frame of this kind on as a registration.
constexpr bool listenerTakes(FrameKind kind)
{
    return kind == FrameKind::Good || kind == FrameKind::LongLength ||
           kind == FrameKind::OversizedTaken;
}

// cutShare of the connections are cut; malformedShare of the rest are malformed, spread evenly
// over bad lengths (one in two announcing too much), missing fields, junk and overlong frames
// (half of those taken).
FrameKind pickKind(std::mt19937 &random, double malformedShare, double cutShare);

// What goes on the wire for a frame of this kind made from a well-formed frame's parts; for Cut,
// the bytes sent before the connection closes, and reset says whether it closes with a reset
// instead of an orderly end.
struct WireFrame
{
    QByteArray bytes;
    bool reset = false;
};
WireFrame spoil(FrameKind kind, const FrameParts &good, std::mt19937 &random);

} // namespace testservice
