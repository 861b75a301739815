#include "render/SavePageImage.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <cstdio>

#include "render/PageJpegWriter.h"
#include "render/PagePng.h"
#include "run/MessageChannel.h"
#include "run/Messages.h"

namespace dravello {

namespace {

// The largest page the office engine makes is a drawing's canvas of 600 x 600 cm; at the
// large size (216 pixels per inch) its page PNG decodes to 51024 x 51024 pixels of 4 bytes.
// The image reader refuses any image above its allocation limit, whose default (128 MB with
// the Qt of Debian 12) an A1 page at the large size already exceeds (A0: 7152 x 10110
// pixels, 276 MB); the limit is raised to that largest page.
constexpr double kLargestPageInches = 600 / 2.54;
constexpr int kLargestPixelsPerInch = 3 * 72;
constexpr qint64 kLargestPageSide = qint64(kLargestPageInches * kLargestPixelsPerInch + 0.5);
constexpr qint64 kBytesPerPixel = 4;
constexpr qint64 kMegabyte = 1024 * 1024;

constexpr int Megabytes(qint64 width, qint64 height) {
    return int((width * height * kBytesPerPixel + kMegabyte - 1) / kMegabyte);
}
constexpr int kPageImageLimitMb = Megabytes(kLargestPageSide, kLargestPageSide);

// Why a page PNG of `size` (from its header; invalid when unreadable) could not be loaded.
QString LoadFailureReason(const QSize& size, const QString& readerError) {
    if (!size.isValid()) return readerError;
    const int megabytes = Megabytes(size.width(), size.height());
    const QString pixels = QStringLiteral("%1 x %2 pixels (%3 MB)")
                               .arg(size.width())
                               .arg(size.height())
                               .arg(megabytes);
    if (megabytes > kPageImageLimitMb)
        return pixels +
               QStringLiteral(", larger than a page can be (%1 MB)").arg(kPageImageLimitMb);
    if (QImage(size, QImage::Format_ARGB32).isNull())
        return pixels + QStringLiteral(" cannot be held in memory");
    return pixels + QStringLiteral(": ") + readerError;
}

// Loads the page PNG whole (the file is closed afterwards) with the general image reader. A
// page that cannot be loaded comes back null, and says why in a line on stderr.
QImage LoadPagePng(const QString& path) {
    [[maybe_unused]] static const bool limitSet = [] {
        QImageReader::setAllocationLimit(kPageImageLimitMb);
        return true;
    }();
    QImageReader reader(path);
    const QSize size = reader.size();  // from the header, before the reader moves past it
    QImage page;
    if (reader.read(&page)) return page;
    std::fprintf(stderr, "cannot load page image %s: %s\n",
                 QFileInfo(path).fileName().toUtf8().constData(),
                 LoadFailureReason(size, reader.errorString()).toUtf8().constData());
    std::fflush(stderr);
    return QImage();  // not the part of the page read before the failure
}

// Blends one non-premultiplied ARGB pixel over white and makes it opaque.
inline QRgb OverWhitePixel(QRgb pixel) {
    const int alpha = qAlpha(pixel);
    return qRgb(OverWhite(qRed(pixel), alpha), OverWhite(qGreen(pixel), alpha),
                OverWhite(qBlue(pixel), alpha));
}

// The page PNG over white: read by the page PNG's own reader when it has the form the
// rasteriser writes, otherwise by the general reader and composited.
QImage LoadPageOverWhite(const QString& path) {
    QImage page = ReadPagePngOverWhite(path, qint64(kPageImageLimitMb) * kMegabyte);
    return page.isNull() ? CompositeOverWhite(LoadPagePng(path)) : page;
}

// The suffixes for which the image writer picks its JPEG encoder.
bool IsJpegPath(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"jpg" || suffix == u"jpeg";
}

// Writes `bytes` as the whole file at `path`, created or replaced, as the image writer does.
bool WriteWholeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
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
    const auto failed = [&pageImagePath] {
        // A writer that fails half-way (a full disk, an image too large for the format)
        // leaves part of a file, which is no page image.
        QFile::remove(pageImagePath);
        ShowMessage(Messages::ImageSaveFailed());
        return false;
    };
    // A JPEG page image of a page PNG in the rasteriser's form is encoded while the page PNG
    // is read, row by row, into the same bytes the writer below would give; any other goes
    // the general way.
    if (IsJpegPath(pageImagePath)) {
        PageJpegWriter jpeg;
        if (ReadPagePngRows(pagePngPath, qint64(kPageImageLimitMb) * kMegabyte, jpeg)) {
            const QByteArray bytes = jpeg.Finish();
            if (!bytes.isEmpty()) return WriteWholeFile(pageImagePath, bytes) || failed();
        }
    }
    // The whole file is read and closed here, so pageImagePath may be the same file. A page
    // that cannot be loaded stays a null image, whose save fails below.
    const QImage page = LoadPageOverWhite(pagePngPath);
    // No format given: the writer follows the path's suffix, compared without regard to case,
    // with its default settings (the JPEG quality included).
    return page.save(pageImagePath) || failed();
}

}  // namespace dravello
