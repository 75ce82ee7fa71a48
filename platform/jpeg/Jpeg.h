#pragma once

#include <QByteArray>
#include <QImage>

namespace tarnwick {

// The picture held in JPEG data. Data that is not a JPEG picture (empty, garbage, cut off before
// the picture begins, CMYK, or larger than the pixel limit) gives a null image, with no message:
// callers show a picture only when there is one. Data cut off inside the picture still decodes,
// with the missing part grey, as image viewers show it.
QImage decodeJpeg(const QByteArray &data);

// The picture decoded at the smallest of libjpeg's scales (1/8 .. 1) that still covers the box
// (both sides at least the box's, or full size when the picture is smaller), so a picture
// shown in a small panel costs a fraction of its full size. A picture whose decoding would need
// more than maxBytes (the output, and for a progressive picture its coefficients) gives a null
// image, whatever its header claims. An empty box decodes at full size.
QImage decodeJpeg(const QByteArray &data, const QSize &box, qint64 maxBytes);

// The memory a picture of the report's photo panel may cost.
inline constexpr qint64 jpegPanelMaxBytes = 64ll * 1024 * 1024;

// JPEG data of the image at the given quality (1 worst .. 100 best), 4:2:0 chroma. Transparent
// parts are laid over white. Throws Error for a null image or a quality outside 1..100.
QByteArray encodeJpeg(const QImage &image, int quality);

// Decoding refuses pictures with more pixels than this (about 100 megapixels), so that a damaged
// header cannot make it allocate gigabytes.
inline constexpr qint64 jpegMaxPixels = 100'000'000;

} // namespace tarnwick
