/*
 * Reads frames from a ByteSource. readFrame feeds a FrameParser one receive at a time, at most
 * lookAhead bytes each, and asks it for an outcome after each one. TokenReader reads the same kind
 * of source as delimited tokens and counted data through its own small buffer.
 */
#include "intake/FrameReader.h"

#include "intake/FrameParser.h"
#include "intake/SubscriptionRequest.h"
#include "platform/core/Trace.h"

#include <QStringList>
#include <cstring>
#include <limits>
#include <optional>

namespace tarnwick {

bool TokenReader::fill()
{
    // Once a receive has returned nothing, the source is never asked again.
    if (m_ended)
        return false;
    const qsizetype n = m_source.receive(m_buffer, lookAhead);
    if (n <= 0) {
        m_ended = true;
        return false;
    }
    m_begin = 0;
    m_end = n;
    return true;
}

QByteArray TokenReader::readToken(char delimiter, qsizetype maxLength)
{
    QByteArray token;
    for (;;) {
        // Checked only before each further chunk, so the token is cut back to maxLength after the
        // fact.
        if (maxLength >= 0 && token.size() >= maxLength)
            return token.left(maxLength);
        const char *start = m_buffer + m_begin;
        const auto *found =
            static_cast<const char *>(std::memchr(start, delimiter, size_t(m_end - m_begin)));
        if (found) {
            token.append(start, found - start);
            m_begin += (found - start) + 1;
            return token;
        }
        token.append(start, m_end - m_begin);
        // The whole buffered rest belongs to the token, so the buffer is emptied before refilling.
        m_begin = m_end = 0;
        if (!fill())
            return token;
    }
}

QByteArray TokenReader::readData(qsizetype count)
{
    QByteArray data;
    if (count <= 0)
        return data;
    data.reserve(count);
    for (;;) {
        // Takes only what is still missing and leaves any surplus for the next read.
        const qsizetype take = std::min(count - data.size(), m_end - m_begin);
        data.append(m_buffer + m_begin, take);
        m_begin += take;
        if (data.size() == count)
            return data;
        m_begin = m_end = 0;
        if (!fill())
            return data;
    }
}

SubscriptionRequest makeSubscriptionRequest(const QString &peerName, const QString &peerAddress,
                                            const QString &portText)
{
    SubscriptionRequest request;
    request.serviceHost = peerName.left(SubscriptionRequest::fieldLength);
    request.servicePort = portText.left(SubscriptionRequest::fieldLength);
    request.commandToken = QStringLiteral("4");
    request.serviceAddress = peerAddress;
    return request;
}

QStringList splitDataFields(const QByteArray &data)
{
    QStringList fields = QString::fromLatin1(data).split(u',');
    // Only one empty last field is removed: "a,b,c,d,e," gives five fields, "a,b,," gives three,
    // and empty data stays one empty field.
    if (fields.size() > 1 && fields.last().isEmpty())
        fields.removeLast();
    return fields;
}

Frame readFrame(ByteSource &source, const std::function<bool()> &quitPause)
{
    FrameParser parser;
    bool paused = false;
    FrameOutcome outcome;
    for (;;) {
        // With the buffer full, nothing is received, and an n of 0 then ends the frame as closed
        // or timed out.
        const qsizetype n = parser.spaceLeft() > 0
                                ? source.receive(parser.space(), std::min(parser.spaceLeft(),
                                                                          TokenReader::lookAhead))
                                : 0;
        if (n > 0)
            parser.commit(n);
        // Runs at most once, as soon as token 3 reads QUIT. A refusal abandons the frame with no
        // trace lines.
        if (!paused && parser.isQuit()) {
            paused = true;
            if (quitPause && !quitPause())
                return Frame();
        }
        // A non-Open end never yields Incomplete, so the loop stops at the first empty receive.
        const FrameEnd end = n > 0               ? FrameEnd::Open
                             : source.timedOut() ? FrameEnd::TimedOut
                                                 : FrameEnd::Closed;
        outcome = parser.evaluate(end);
        if (outcome.status != FrameOutcome::Status::Incomplete)
            break;
    }
    for (const QString &line : outcome.traceLines)
        trace(line);
    return outcome.status == FrameOutcome::Status::Complete ? outcome.frame : Frame();
}

} // namespace tarnwick
