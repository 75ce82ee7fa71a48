#include "tools/testservice/Frames.h"

#include <QList>

#include <iterator>

namespace testservice {

namespace {

int pick(std::mt19937 &random, int n)
{
    return int(std::uniform_int_distribution<int>(0, n - 1)(random));
}

// The bytes the listener reads as one data part at most.
constexpr int listenerDataLimit = 2048;

// Where the fifth field begins: just after the fourth comma.
int fifthFieldStart(const QByteArray &data)
{
    int at = -1;
    for (int commas = 0; commas < 4; ++commas)
        at = int(data.indexOf(',', at + 1));
    return at + 1;
}

// Read as the listener reads a length token: an optional sign and at least one digit.
bool looksLikeLength(const QByteArray &token)
{
    int i = token.startsWith('+') || token.startsWith('-') ? 1 : 0;
    if (i == token.size())
        return false;
    for (; i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9')
            return false;
    }
    return true;
}

QByteArray randomBytes(std::mt19937 &random, int size)
{
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char(pick(random, 256));
    return bytes;
}

// Junk in place of a whole frame. Random bytes may by chance hold a third token that is a
// number or "QUIT"; its first byte is then changed, so that the listener gives the junk up
// where it would give up any junk: at the third token.
QByteArray junkFrame(std::mt19937 &random)
{
    QByteArray bytes = randomBytes(random, 1 + pick(random, 600));
    int start = 0;
    for (int token = 0; token < 2 && start >= 0; ++token) {
        const int space = int(bytes.indexOf(' ', start));
        start = space < 0 ? -1 : space + 1;
    }
    if (start < 0)
        return bytes; // fewer than two spaces: the third token is empty
    const int end = int(bytes.indexOf(' ', start));
    const QByteArray third = bytes.mid(start, end < 0 ? -1 : end - start);
    if (looksLikeLength(third) || third == "QUIT")
        bytes[start] = 'x';
    return bytes;
}

QByteArray filler(int size)
{
    QByteArray bytes(size, 'Z');
    for (int i = 0; i < size; i += 64)
        bytes[i] = ';'; // not a field separator
    return bytes;
}

} // namespace

QByteArray assemble(const FrameParts &parts, const QByteArray &length)
{
    return "TSvc 1 " + length + " Prvk " + parts.comPort + ' ' + parts.format + ' ' + parts.data +
           '.';
}

QByteArray assemble(const FrameParts &parts)
{
    return assemble(parts, QByteArray::number(parts.data.size() + 1).rightJustified(7, '0'));
}

const char *kindName(FrameKind kind)
{
    switch (kind) {
    case FrameKind::Good:
        return "good";
    case FrameKind::BadLength:
        return "bad-length";
    case FrameKind::LongLength:
        return "long-length";
    case FrameKind::MissingFields:
        return "missing-fields";
    case FrameKind::Junk:
        return "junk";
    case FrameKind::OversizedTaken:
        return "oversized-taken";
    case FrameKind::OversizedRefused:
        return "oversized-refused";
    case FrameKind::Cut:
        return "cut";
    }
    return "?";
}

FrameKind pickKind(std::mt19937 &random, double malformedShare, double cutShare)
{
    std::uniform_real_distribution<double> share(0.0, 1.0);
    if (share(random) < cutShare)
        return FrameKind::Cut;
    if (share(random) >= malformedShare)
        return FrameKind::Good;
    switch (pick(random, 8)) {
    case 0:
        return FrameKind::BadLength;
    case 1:
        return FrameKind::LongLength;
    case 2:
    case 3:
        return FrameKind::MissingFields;
    case 4:
    case 5:
        return FrameKind::Junk;
    case 6:
        return FrameKind::OversizedTaken;
    default:
        return FrameKind::OversizedRefused;
    }
}

WireFrame spoil(FrameKind kind, const FrameParts &good, std::mt19937 &random)
{
    WireFrame wire;
    FrameParts parts = good;
    const int fifth = fifthFieldStart(good.data);
    switch (kind) {
    case FrameKind::Good:
        wire.bytes = assemble(good);
        break;
    case FrameKind::BadLength: {
        static const QByteArray notNumbers[] = {"", "0x1F", "12a", "+", "-", "quit", "QUIT."};
        switch (pick(random, 4)) {
        case 0:
            wire.bytes = assemble(good, notNumbers[pick(random, std::size(notNumbers))]);
            break;
        case 1: // nothing left for the data part
            wire.bytes = assemble(good, pick(random, 2) ? "0000001" : "0000000");
            break;
        case 2:
            wire.bytes = assemble(good, '-' + QByteArray::number(good.data.size() + 1));
            break;
        default: // the data part ends before the fifth field begins
            wire.bytes =
                assemble(good, QByteArray::number(2 + pick(random, fifth)).rightJustified(7, '0'));
            break;
        }
        break;
    }
    case FrameKind::LongLength: // the listener reads on to the end of the connection
        wire.bytes = assemble(
            good, QByteArray::number(good.data.size() + 3 +
                                     pick(random, listenerDataLimit - int(good.data.size()) - 1))
                      .rightJustified(7, '0'));
        break;
    case FrameKind::MissingFields: {
        const QList<QByteArray> fields = good.data.split(',');
        const int kept = pick(random, 3) == 0 ? 2 : 4;
        parts.data = fields.mid(0, kept).join(',');
        if (kept == 4 && pick(random, 2))
            parts.data += ','; // a final comma starts no further field
        wire.bytes = assemble(parts);
        break;
    }
    case FrameKind::Junk:
        if (pick(random, 2)) {
            wire.bytes = junkFrame(random);
        } else { // a frame's header, then a binary data part without a field separator
            parts.data = randomBytes(random, 1 + pick(random, 600)).replace(',', ';');
            wire.bytes = assemble(parts);
        }
        break;
    case FrameKind::OversizedTaken: {
        const int length = listenerDataLimit + 2 + pick(random, 4000);
        parts.data = good.data + ',' + filler(length - 1 - good.data.size() - 1);
        wire.bytes = assemble(parts);
        break;
    }
    case FrameKind::OversizedRefused: {
        const int length = listenerDataLimit + 2 + good.data.size() + pick(random, 4000);
        parts.data = filler(length - 1 - good.data.size() - 1) + ',' + good.data;
        wire.bytes = assemble(parts);
        break;
    }
    case FrameKind::Cut: {
        const QByteArray whole = assemble(good);
        const int header = int(whole.size() - good.data.size() - 1);
        wire.bytes = whole.left(1 + pick(random, header + fifth));
        wire.reset = pick(random, 2);
        break;
    }
    }
    return wire;
}

} // namespace testservice
