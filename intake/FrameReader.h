#pragma once

#include "intake/TRegistration.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace tarnwick {

// Where frame bytes come from: a connection, or a byte string in tests.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Up to max bytes into buffer. 0 when the connection ended or failed, or the read limit
    // expired; after that the source stays at its end.
    virtual qsizetype receive(char *buffer, qsizetype max) = 0;
    // True once a receive ended because nothing arrived within the read limit.
    virtual bool timedOut() const { return false; }
};

// Reads delimited tokens and counted data from a byte source. It looks ahead at most 511 bytes
// at a time; what it has looked at but not consumed is kept for the next read.
class TokenReader
{
public:
    static constexpr qsizetype lookAhead = 511;

    explicit TokenReader(ByteSource &source) : m_source(source) {}

    // Text up to the first delimiter, which is consumed and not returned. If the source ends
    // first, what arrived until then (possibly empty). With maxLength, no more than that is
    // kept: the reading stops there, the delimiter unseen.
    QByteArray readToken(char delimiter, qsizetype maxLength = -1);
    // Up to count bytes: returns once count bytes have arrived or the source has ended.
    QByteArray readData(qsizetype count);

    bool timedOut() const { return m_source.timedOut(); }

private:
    bool fill();

    ByteSource &m_source;
    char m_buffer[lookAhead];
    qsizetype m_begin = 0;
    qsizetype m_end = 0;
    bool m_ended = false;
};

// One frame as the listener reads it.
struct Frame
{
    enum class Kind
    {
        Abandoned,    // nothing to hand on
        Registration, // registration holds the frame's fields (the peer's fields stay empty)
        Quit          // quitPort holds the service's port text
    };
    Kind kind = Kind::Abandoned;
    TRegistration registration;
    QString quitPort;
};

// The data part of a frame holds at most this many bytes; a longer announced length reads only
// this much.
constexpr qsizetype maxDataLength = 2048;

// Reads one frame and writes trace lines 2 to 8. quitPause runs between a QUIT frame's third
// token and its port; it returns false when the listener is closing, and the frame is then
// abandoned. Frame texts are single-byte: every byte becomes the character of the same code.
Frame readFrame(ByteSource &source, const std::function<bool()> &quitPause = {});

// The five data fields of a data part, or fewer when it has fewer (then the frame is abandoned).
// A final comma does not start a further field.
QStringList splitDataFields(const QByteArray &data);

} // namespace tarnwick
