/*
 * Builds the file path of a registration's snapshot and loads that picture within a memory bound.
 * JPEG files go to the platform decoder, which scales while decoding; other types go through Qt's
 * image reader, with their size checked first.
 */
#include "reports/ReportPhotos.h"

#include "platform/jpeg/Jpeg.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace tarnwick::report {

QString ReportPhotoFileName(const QString &folder, const QDateTime &when, const QVariant &mediaId)
{
    // A null card gives an empty id, so the name ends in "-.jpg".
    const QString id = mediaId.isNull() ? QString() : mediaId.toString();
    return folder + u'/' + when.toString(QStringLiteral("yyyy-MM-dd")) + u'/' +
           when.toString(QStringLiteral("yyyyMMdd-HHmmss")) + u'-' + id + QStringLiteral(".jpg");
}

QImage loadSnapshot(const QString &path, const QSize &box, bool *present)
{
    const QFileInfo info(path);
    if (present)
        *present = info.isFile();
    if (!info.isFile())
        return {};
    const QString suffix = info.suffix().toLower();
    if (suffix == QStringLiteral("jpg") || suffix == QStringLiteral("jpeg")) {
        QFile file(path);
        // A JPEG file is a few megabytes at most; a file far larger is no snapshot.
        if (info.size() > jpegPanelMaxBytes || !file.open(QIODevice::ReadOnly))
            return {};
        return decodeJpeg(file.readAll(), box, jpegPanelMaxBytes);
    }
    // The reader takes its format from the extension alone and never sniffs the content.
    QImageReader reader(path, suffix.toLatin1());
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    // The header size is read before decoding, at four bytes a pixel: 2000×1500 costs 12,000,000
    // bytes against the bound.
    if (size.isValid() && qint64(size.width()) * size.height() * 4 > jpegPanelMaxBytes)
        return {};
    return reader.read();
}

} // namespace tarnwick::report
