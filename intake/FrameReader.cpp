#include "intake/FrameReader.h"

#include "intake/SubscriptionRequest.h"
#include "platform/core/Trace.h"

#include <QStringList>
#include <cstring>
#include <limits>
#include <optional>

namespace tarnwick {

bool TokenReader::fill()
{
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

QByteArray TokenReader::readToken(char delimiter)
{
    QByteArray token;
    for (;;) {
        const char *start = m_buffer + m_begin;
        const auto *found =
            static_cast<const char *>(std::memchr(start, delimiter, size_t(m_end - m_begin)));
        if (found) {
            token.append(start, found - start);
            m_begin += (found - start) + 1;
            return token;
        }
        token.append(start, m_end - m_begin);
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
    if (fields.size() > 1 && fields.last().isEmpty())
        fields.removeLast();
    return fields;
}

namespace {
// The length token: decimal, leading zeros allowed, a sign as a number's text may carry.
std::optional<qint64> parseLength(const QByteArray &token)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        negative = token[i++] == '-';
    if (i == token.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9')
            return std::nullopt;
        value = value * 10 + (token[i] - '0');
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

void traceToken(const QByteArray &token)
{
    trace(QStringLiteral("serv: ") + QString::fromLatin1(token));
}
} // namespace

Frame readFrame(ByteSource &source, const std::function<bool()> &quitPause)
{
    Frame frame;
    TokenReader reader(source);
    const QByteArray token1 = reader.readToken(' ');
    traceToken(token1);
    const QByteArray token2 = reader.readToken(' ');
    traceToken(token2);
    const QByteArray token3 = reader.readToken(' ');

    if (token3 == "QUIT") {
        if (quitPause && !quitPause())
            return frame;
        const QByteArray port = reader.readToken('.');
        if (reader.timedOut())
            return frame;
        frame.kind = Frame::Kind::Quit;
        frame.quitPort = QString::fromLatin1(port);
        return frame;
    }

    // A third token that is not a number (an empty connection included) is given up before
    // its trace line: such a connection leaves only the first three lines.
    const std::optional<qint64> length = parseLength(token3);
    if (!length)
        return frame;
    trace(QString::fromUtf8("serv: %1 (dužina podataka)").arg(QString::fromLatin1(token3)));

    const QByteArray token4 = reader.readToken(' ');
    traceToken(token4);
    const QByteArray token5 = reader.readToken(' ');
    traceToken(token5);
    const QByteArray token6 = reader.readToken(' ');
    traceToken(token6);

    // A frame split across TCP segments is read whole: up to length-1 bytes or the end.
    QByteArray data = reader.readData(std::min<qint64>(*length - 1, maxDataLength));
    const qsizetype zero = data.indexOf('\0');
    if (zero >= 0)
        data.truncate(zero);
    traceToken(data);
    if (reader.timedOut())
        return frame; // a sender that stalls mid-frame gets nothing stored

    const QStringList fields = splitDataFields(data);
    if (fields.size() < 5)
        return frame;

    TRegistration &r = frame.registration;
    r.sourceKind = sourceKindOf(token4);
    r.messageFormat = messageFormatOf(token6);
    r.mediaId = fields[0];
    r.regDate = fields[1];
    r.regTime = fields[2];
    r.eventCode = fields[3];
    r.terminalId = fields[4];
    r.comPort = QString::fromLatin1(token5);
    frame.kind = Frame::Kind::Registration;
    return frame;
}

} // namespace tarnwick
