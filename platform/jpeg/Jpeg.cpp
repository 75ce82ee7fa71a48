#include "platform/jpeg/Jpeg.h"

#include "platform/core/Error.h"

#include <QPainter>

#include <cstring>
#include <memory>
#include <turbojpeg.h>

namespace tarnwick {

namespace {

struct HandleCloser
{
    void operator()(void *handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct BufferFree
{
    void operator()(unsigned char *buffer) const { tjFree(buffer); }
};

// Whether the stream's frame is progressive (SOF2, SOF6, SOF10, SOF14): libjpeg then keeps
// the coefficients of the whole picture in memory, whatever the output scale.
bool isProgressive(const QByteArray &data)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData());
    qsizetype i = 2;
    while (i + 4 <= data.size()) {
        if (p[i] != 0xFF)
            return false;
        const unsigned char marker = p[i + 1];
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (marker == 0xDA) // start of scan: no frame header seen
            return false;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
        const int length = (p[i + 2] << 8) | p[i + 3];
        i += 2 + length;
    }
    return false;
}

} // namespace

QImage decodeJpeg(const QByteArray &data)
{
    return decodeJpeg(data, QSize(), jpegMaxPixels * 4);
}

QImage decodeJpeg(const QByteArray &data, const QSize &box, qint64 maxBytes)
{
    // Every JPEG stream starts with the SOI marker; checking it first keeps garbage away from
    // the decoder entirely.
    if (data.size() < 4 || static_cast<unsigned char>(data[0]) != 0xFF ||
        static_cast<unsigned char>(data[1]) != 0xD8)
        return {};

    Handle handle(tjInitDecompress());
    if (!handle)
        return {};
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    const auto size = static_cast<unsigned long>(data.size());
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    // A warning (for example stray bytes between markers) still fills in the header; a fatal
    // error that follows a warning is reported as a warning too, and is caught after decoding.
    if (tjDecompressHeader3(handle.get(), bytes, size, &width, &height, &subsampling,
                            &colourspace) != 0 &&
        tjGetErrorCode(handle.get()) != TJERR_WARNING)
        return {};
    if (width <= 0 || height <= 0 || qint64(width) * height > jpegMaxPixels)
        return {};
    // libjpeg cannot turn CMYK into RGB.
    if (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK)
        return {};
    // Three components of 16-bit coefficients for every pixel, as a progressive picture needs.
    if (isProgressive(data) && qint64(width) * height * 6 > maxBytes)
        return {};

    // The smallest scale that still covers the box.
    int count = 0;
    const tjscalingfactor *factors = tjGetScalingFactors(&count);
    int outWidth = width, outHeight = height;
    if (box.isValid() && !box.isEmpty() && factors) {
        for (int f = 0; f < count; ++f) {
            if (factors[f].num > factors[f].denom)
                continue; // never larger than the picture
            const int w = TJSCALED(width, factors[f]);
            const int h = TJSCALED(height, factors[f]);
            if (w >= box.width() && h >= box.height() &&
                qint64(w) * h < qint64(outWidth) * outHeight) {
                outWidth = w;
                outHeight = h;
            }
        }
    }
    if (qint64(outWidth) * outHeight * 4 > maxBytes)
        return {};
    width = outWidth;
    height = outHeight;

    QImage image(width, height, QImage::Format_RGBX8888);
    if (image.isNull())
        return {};
    // The decoder sets the X byte of every pixel it delivers to 0xFF, so starting from zeros
    // tells a picture whose data ends early (a warning, every row still delivered, the rest
    // grey) from one that failed before its pixel data (TurboJPEG may then report the earlier
    // warning as the error code). QImage::fill would make RGBX pixels opaque, hence memset.
    std::memset(image.bits(), 0, static_cast<size_t>(image.sizeInBytes()));
    if (tjDecompress2(handle.get(), bytes, size, image.bits(), width,
                      static_cast<int>(image.bytesPerLine()), height, TJPF_RGBX, 0) != 0) {
        const uchar *lastPixel = image.constScanLine(height - 1) + 4 * (width - 1);
        if (tjGetErrorCode(handle.get()) != TJERR_WARNING || lastPixel[3] != 0xFF)
            return {};
    }
    return image;
}

QByteArray encodeJpeg(const QImage &image, int quality)
{
    if (image.isNull())
        throw Error(QStringLiteral("Cannot write an empty picture as JPEG"));
    if (quality < 1 || quality > 100)
        throw Error(QStringLiteral("JPEG quality %1 is outside 1..100").arg(quality));

    QImage rgb;
    if (image.hasAlphaChannel()) {
        rgb = QImage(image.size(), QImage::Format_RGBX8888);
        rgb.fill(Qt::white);
        QPainter painter(&rgb);
        painter.drawImage(0, 0, image);
    } else {
        rgb = image.convertToFormat(QImage::Format_RGBX8888);
    }

    Handle handle(tjInitCompress());
    if (!handle)
        throw Error(QStringLiteral("Cannot start the JPEG encoder"));
    unsigned char *output = nullptr;
    unsigned long outputSize = 0;
    const int rc = tjCompress2(handle.get(), rgb.constBits(), rgb.width(),
                               static_cast<int>(rgb.bytesPerLine()), rgb.height(), TJPF_RGBX,
                               &output, &outputSize, TJSAMP_420, quality, 0);
    std::unique_ptr<unsigned char, BufferFree> owned(output);
    if (rc != 0)
        throw Error(QStringLiteral("JPEG encoding failed: %1")
                        .arg(QString::fromLocal8Bit(tjGetErrorStr2(handle.get()))));
    return QByteArray(reinterpret_cast<const char *>(output), static_cast<qsizetype>(outputSize));
}

} // namespace tarnwick
