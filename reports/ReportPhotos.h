#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVariant>

namespace tarnwick::report {

// The snapshot of a registration: <folder>/<yyyy-mm-dd>/<yyyymmdd-hhnnss>-<card>.jpg. The folder
// is used as stored: no separator is added to or removed from it.
QString ReportPhotoFileName(const QString &folder, const QDateTime &when, const QVariant &mediaId);

// The picture file, its type chosen by its extension, decoded no larger than needed to cover
// box (JPEG pictures are scaled while decoding) and within a bound of memory; a null image when
// it is missing, cannot be read as a picture or would cost too much. present tells a missing
// file from one that is there but cannot be shown.
QImage loadSnapshot(const QString &path, const QSize &box, bool *present = nullptr);

} // namespace tarnwick::report
