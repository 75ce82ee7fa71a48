/*
 * Checks that an .xlsx zip was written to the end by walking it from its last byte backwards.
 * centralDirectory finds the end record in the file's tail, follows a zip64 locator when there is
 * one, and parses every central directory entry, giving up as soon as anything is out of place.
 * xlsxLooksWhole then checks that each entry's local header signature is where the directory
 * points. For worksheet XML parts it also uses contentTail to read or inflate the content's last
 * bytes and looks for the closing tag. Every short read comes back empty, and that ends as false.
 */
#include "platform/xlsx/ZipCheck.h"

#include <QFile>
#include <QList>
#include <QtEndian>

#include <zlib.h>

namespace tarnwick::xlsx {

namespace {

// Standard PKZIP record signatures, compared with the first four bytes of each record read
// little-endian; unset32 marks a 32-bit field whose real value is in the zip64 extra field.
constexpr quint32 endSignature = 0x06054b50;
constexpr quint32 end64Signature = 0x06064b50;
constexpr quint32 locatorSignature = 0x07064b50;
constexpr quint32 entrySignature = 0x02014b50;
constexpr quint32 localSignature = 0x04034b50;
constexpr quint32 unset32 = 0xFFFFFFFF;

// Reads with no bounds check, so the caller must keep offset plus sizeof(T) inside bytes.
template <typename T> T at(const QByteArray &bytes, qint64 offset)
{
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

// Exactly size bytes or an empty array, so a range past the end, a failed seek and a short read
// all look like "nothing there" to the callers.
QByteArray readAt(QFile &file, qint64 offset, qint64 size)
{
    if (offset < 0 || size < 0 || offset + size > file.size() || !file.seek(offset))
        return {};
    QByteArray bytes = file.read(size);
    return bytes.size() == size ? bytes : QByteArray();
}

struct Entry
{
    QByteArray name;
    quint16 method = 0;
    quint64 compressed = 0;
    quint64 local = 0; // offset of the local header
};

// The central directory's entries, or nothing when the archive's frame is not whole.
std::optional<QList<Entry>> centralDirectory(QFile &file)
{
    const qint64 size = file.size();
    // The end record is 22 bytes and a comment of up to 64 KiB, which ends the file.
    const qint64 tailStart = std::max<qint64>(0, size - 22 - 0xFFFF);
    const QByteArray tail = readAt(file, tailStart, size - tailStart);
    qint64 end = -1;
    // Searches backwards and stops at the first match whose comment length reaches exactly to the
    // end of the file. For a 1000-byte file with no comment, the match is at p = 978, since 978 +
    // 22 + 0 = 1000.
    for (qint64 p = tail.size() - 22; p >= 0 && end < 0; --p) {
        if (at<quint32>(tail, p) == endSignature &&
            p + 22 + at<quint16>(tail, p + 20) == tail.size())
            end = tailStart + p;
    }
    if (end < 0)
        return std::nullopt;
    const QByteArray record = readAt(file, end, 22);
    // Entry count, directory size and directory offset, at bytes 10, 12 and 16 of the 32-bit end
    // record.
    quint64 entries = at<quint16>(record, 10);
    quint64 cdSize = at<quint32>(record, 12);
    quint64 cdOffset = at<quint32>(record, 16);
    qint64 cdEnd = end; // where the central directory must stop
    // When a zip64 locator lies in the 20 bytes before the end record, the 64-bit counts in the
    // zip64 record replace the 32-bit ones, and the directory must then end at that record
    // instead.
    const QByteArray locator = readAt(file, end - 20, 20);
    if (!locator.isEmpty() && at<quint32>(locator, 0) == locatorSignature) {
        const qint64 end64 = qint64(at<quint64>(locator, 8));
        const QByteArray record64 = readAt(file, end64, 56);
        if (record64.isEmpty() || at<quint32>(record64, 0) != end64Signature)
            return std::nullopt;
        entries = at<quint64>(record64, 32);
        cdSize = at<quint64>(record64, 40);
        cdOffset = at<quint64>(record64, 48);
        cdEnd = end64;
    }
    // The directory must end exactly where the next record starts; with an offset of 900 and a
    // size of 78 it must end at 978, which a file cut short cannot satisfy.
    if (cdOffset + cdSize != quint64(cdEnd))
        return std::nullopt;
    const QByteArray cd = readAt(file, qint64(cdOffset), qint64(cdSize));
    if (cd.size() != qint64(cdSize))
        return std::nullopt;
    QList<Entry> found;
    qint64 p = 0;
    // Each entry is 46 fixed bytes (method at 10, compressed size at 20, local offset at 42),
    // followed by a name, an extra field and a comment whose lengths sit at 28, 30 and 32.
    for (quint64 n = 0; n < entries; ++n) {
        if (p + 46 > cd.size() || at<quint32>(cd, p) != entrySignature)
            return std::nullopt;
        const qint64 nameLength = at<quint16>(cd, p + 28);
        const qint64 extraLength = at<quint16>(cd, p + 30);
        const qint64 next = p + 46 + nameLength + extraLength + at<quint16>(cd, p + 32);
        if (next > cd.size())
            return std::nullopt;
        Entry e;
        e.name = cd.mid(p + 46, nameLength);
        e.method = at<quint16>(cd, p + 10);
        e.compressed = at<quint32>(cd, p + 20);
        e.local = at<quint32>(cd, p + 42);
        // Values that do not fit 32 bits are in the zip64 field, in this order.
        const quint32 size32 = at<quint32>(cd, p + 24);
        for (qint64 x = p + 46 + nameLength; x + 4 <= p + 46 + nameLength + extraLength;) {
            const quint16 id = at<quint16>(cd, x);
            const quint16 length = at<quint16>(cd, x + 2);
            qint64 v = x + 4;
            // The zip64 field holds, in order, the uncompressed size, the compressed size and the
            // local offset, but only those whose 32-bit field is unset. If only the local offset
            // is unset, v stays at x + 4 and the offset is read there.
            if (id == 0x0001) {
                if (size32 == unset32)
                    v += 8;
                if (e.compressed == unset32 && v + 8 <= x + 4 + length)
                    e.compressed = at<quint64>(cd, std::exchange(v, v + 8));
                if (e.local == unset32 && v + 8 <= x + 4 + length)
                    e.local = at<quint64>(cd, v);
            }
            x += 4 + length;
        }
        found << e;
        p = next;
    }
    // The walk must land exactly on the directory's end, so trailing bytes fail the check.
    if (p != cd.size())
        return std::nullopt;
    return found;
}

// The last bytes of an entry's content, inflated as needed; empty when it does not read.
QByteArray contentTail(QFile &file, const Entry &e, qint64 keep)
{
    const QByteArray local = readAt(file, qint64(e.local), 30);
    if (local.isEmpty() || at<quint32>(local, 0) != localSignature)
        return {};
    // Data starts after the local header's own name and extra lengths, which may differ from the
    // central ones.
    qint64 offset = qint64(e.local) + 30 + at<quint16>(local, 26) + at<quint16>(local, 28);
    if (e.method == 0)
        return readAt(file, offset + qint64(e.compressed) - keep, keep);
    if (e.method != Z_DEFLATED)
        return {};
    // Raw deflate with no zlib header, fed in 64 KiB chunks. Only the last keep bytes are
    // retained, so memory stays bounded whatever the size of the part.
    z_stream z = {};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return {};
    QByteArray tail;
    QByteArray out(1 << 16, Qt::Uninitialized);
    qint64 left = qint64(e.compressed);
    int status = Z_OK;
    while (status == Z_OK && left > 0) {
        QByteArray in = readAt(file, offset, std::min<qint64>(left, 1 << 16));
        if (in.isEmpty())
            break;
        offset += in.size();
        left -= in.size();
        z.next_in = reinterpret_cast<Bytef *>(in.data());
        z.avail_in = uInt(in.size());
        do {
            z.next_out = reinterpret_cast<Bytef *>(out.data());
            z.avail_out = uInt(out.size());
            status = inflate(&z, Z_NO_FLUSH);
            tail += out.left(out.size() - qsizetype(z.avail_out));
            tail = tail.right(keep);
        } while (status == Z_OK && z.avail_out == 0);
    }
    inflateEnd(&z);
    // Anything short of the stream's end, such as input that runs out, counts as unreadable.
    return status == Z_STREAM_END ? tail : QByteArray();
}

} // namespace

// Fewer than 22 bytes cannot hold an end record.
bool xlsxLooksWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 22)
        return false;
    const std::optional<QList<Entry>> entries = centralDirectory(file);
    if (!entries)
        return false;
    for (const Entry &e : *entries) {
        const QByteArray local = readAt(file, qint64(e.local), 4);
        if (local.isEmpty() || at<quint32>(local, 0) != localSignature)
            return false;
        // A worksheet part must end, apart from trailing whitespace, with its closing tag within
        // its last 32 bytes.
        if (e.name.startsWith("xl/worksheets/") && e.name.endsWith(".xml") &&
            !contentTail(file, e, 32).trimmed().endsWith("</worksheet>"))
            return false;
    }
    return true;
}

} // namespace tarnwick::xlsx
