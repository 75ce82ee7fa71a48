// The listener's frame reader on arbitrary bytes from a connection. TCP may cut a frame anywhere,
// so besides surviving any input, the reader must give the same frame and the same trace lines
// whether the bytes come in one piece or in small pieces of varying size.
#include "intake/FrameReader.h"
#include "platform/core/Trace.h"

#include <QLoggingCategory>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Serves the bytes in pieces: all at once when pieceSizes is empty, otherwise cycling through
// the given sizes.
class PieceSource : public tarnwick::ByteSource
{
public:
    PieceSource(const QByteArray &bytes, QByteArray pieceSizes)
        : m_bytes(bytes), m_sizes(std::move(pieceSizes))
    {}
    qsizetype receive(char *buffer, qsizetype max) override
    {
        qsizetype n = m_bytes.size() - m_pos;
        if (!m_sizes.isEmpty())
            n = std::min<qsizetype>(n, 1 + uchar(m_sizes.at(m_next++ % m_sizes.size())) % 64);
        n = std::min(n, max);
        std::copy_n(m_bytes.constData() + m_pos, n, buffer);
        m_pos += n;
        return n;
    }

private:
    QByteArray m_bytes;
    QByteArray m_sizes;
    qsizetype m_pos = 0;
    qsizetype m_next = 0;
};

struct Reading
{
    tarnwick::Frame frame;
    QStringList traces;
};

Reading read(const QByteArray &bytes, const QByteArray &pieceSizes)
{
    Reading r;
    tarnwick::setTraceListener([&r](const QString &line) { r.traces.append(line); });
    PieceSource source(bytes, pieceSizes);
    r.frame = tarnwick::readFrame(source, [] { return true; });
    tarnwick::setTraceListener({});
    return r;
}

bool same(const tarnwick::TRegistration &a, const tarnwick::TRegistration &b)
{
    return a.sourceKind == b.sourceKind && a.messageFormat == b.messageFormat &&
           a.mediaId == b.mediaId && a.regDate == b.regDate && a.regTime == b.regTime &&
           a.eventCode == b.eventCode && a.terminalId == b.terminalId && a.comPort == b.comPort &&
           a.remoteComputerName == b.remoteComputerName && a.remoteComputerIp == b.remoteComputerIp;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The trace channel would print every line; the listener above still sees them.
    QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.trace=false"));
    return 0;
}

// The first byte says how many of the following bytes give the piece sizes; the rest is the
// connection's stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype sizesLength = std::min<qsizetype>(data[0] % 16, qsizetype(size) - 1);
    const QByteArray sizes(reinterpret_cast<const char *>(data + 1), sizesLength);
    const QByteArray stream(reinterpret_cast<const char *>(data + 1 + sizesLength),
                            qsizetype(size) - 1 - sizesLength);

    const Reading whole = read(stream, {});
    const Reading pieces = read(stream, sizes.isEmpty() ? QByteArray(1, '\0') : sizes);
    if (whole.frame.kind != pieces.frame.kind ||
        !same(whole.frame.registration, pieces.frame.registration) ||
        whole.frame.quitPort != pieces.frame.quitPort || whole.traces != pieces.traces) {
        std::fprintf(stderr, "frame differs when read in pieces\nwhole:\n%s\npieces:\n%s\n",
                     qPrintable(whole.traces.join(u'\n')), qPrintable(pieces.traces.join(u'\n')));
        std::abort();
    }
    if (whole.frame.kind == tarnwick::Frame::Kind::Registration) {
        const tarnwick::TRegistration &r = whole.frame.registration;
        const qsizetype fieldsLength = r.mediaId.size() + r.regDate.size() + r.regTime.size() +
                                       r.eventCode.size() + r.terminalId.size();
        if (fieldsLength > tarnwick::maxDataLength) {
            std::fprintf(stderr, "fields hold %lld bytes, more than a data part can\n",
                         static_cast<long long>(fieldsLength));
            std::abort();
        }
    }
    return 0;
}
