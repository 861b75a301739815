#include "render/SavePageImage.h"

#include <QImage>

#include "run/MessageChannel.h"
#include "run/Messages.h"

namespace dravello {

namespace {

// Blends one non-premultiplied ARGB pixel over white and makes it opaque.
inline QRgb OverWhitePixel(QRgb pixel) {
    const int alpha = qAlpha(pixel);
    const int white = 255 * (255 - alpha);
    const auto blend = [&](int channel) { return (channel * alpha + white + 127) / 255; };
    return qRgb(blend(qRed(pixel)), blend(qGreen(pixel)), blend(qBlue(pixel)));
}

}  // namespace

// A fully opaque page costs one pass that only reads alpha.
QImage CompositeOverWhite(QImage image) {
    if (!image.hasAlphaChannel()) return image;
    if (image.format() != QImage::Format_ARGB32) image.convertTo(QImage::Format_ARGB32);
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Most pixels of a page are either untouched (transparent) or fully covered.
            const int alpha = qAlpha(line[x]);
            if (alpha == 0)
                line[x] = 0xffffffff;
            else if (alpha != 255)
                line[x] = OverWhitePixel(line[x]);
        }
    }
    // Every pixel is opaque now: the same bytes read as RGB32 (0xffRRGGBB), with no copy.
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

bool SavePageImage(const QString& pagePngPath, const QString& pageImagePath) {
    // QImage reads and closes the whole file here, so pageImagePath may be the same file.
    // A page that cannot be loaded stays a null image, whose save fails below.
    const QImage page = CompositeOverWhite(QImage(pagePngPath));
    // No format given: the writer follows the path's suffix, compared without regard to case,
    // with its default settings (the JPEG quality included).
    if (page.save(pageImagePath)) return true;
    ShowMessage(Messages::ImageSaveFailed());
    return false;
}

}  // namespace dravello
