#include "render/PagePng.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace dravello {

namespace {

constexpr unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr int kChannels = 4;
constexpr unsigned char kColourTypeRgba = 6;
constexpr unsigned char kBitDepth = 8;
// libdeflate's fastest level; the page PNG is deleted again within milliseconds.
constexpr int kCompressionLevel = 1;
// A chunk's length is a 31-bit number; the image data of a huge page spans several.
constexpr std::size_t kMaxChunk = std::size_t(1) << 30;

enum Filter : unsigned char { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

void Put32(unsigned char* out, std::uint32_t value) {
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

std::uint32_t Get32(const unsigned char* in) {
    return std::uint32_t(in[0]) << 24 | std::uint32_t(in[1]) << 16 | std::uint32_t(in[2]) << 8 |
           std::uint32_t(in[3]);
}

// 256 * 255 / a, by which MuPDF's PNG writer multiplies a premultiplied channel to undo the
// premultiplication (0 for a transparent pixel).
constexpr std::array<int, 256> kInverseAlpha = [] {
    std::array<int, 256> table{};
    for (int a = 1; a < 256; ++a) table[a] = 256 * 255 / a;
    return table;
}();

// One row of premultiplied samples as a PNG row without filter, colour made straight again.
void StraightRow(const unsigned char* in, int width, unsigned char* out) {
    *out++ = Filter::None;
    for (int x = 0; x < width; ++x, in += kChannels, out += kChannels) {
        const int alpha = in[3];
        if (alpha == 255) {
            std::memcpy(out, in, kChannels);
        } else {
            const int inverse = kInverseAlpha[alpha];
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<unsigned char>((in[c] * inverse + 128) >> 8);
            out[3] = static_cast<unsigned char>(alpha);
        }
    }
}

// The bytes of a chunk: length, type, data and the CRC of type and data.
void AppendChunk(std::vector<unsigned char>& file, const char* type, const unsigned char* data,
                 std::size_t size) {
    unsigned char head[8];
    Put32(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    file.insert(file.end(), head, head + 8);
    file.insert(file.end(), data, data + size);
    std::uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    // (libdeflate_crc32 answers a null buffer with its initial value, 0)
    if (size > 0) crc = libdeflate_crc32(crc, data, size);
    unsigned char tail[4];
    Put32(tail, crc);
    file.insert(file.end(), tail, tail + 4);
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The whole file, or empty when it cannot be read.
std::vector<unsigned char> ReadFile(const QString& path) {
    std::vector<unsigned char> bytes;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        try {
            bytes.resize(static_cast<std::size_t>(info.st_size));
        } catch (const std::bad_alloc&) {
            bytes.clear();
        }
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        if (done != bytes.size()) bytes.clear();
    }
    ::close(fd);
    return bytes;
}

int PaethPredictor(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Undoes the row's filter in place; `previous` is the row above, unfiltered (null for the
// first). False for an unknown filter.
bool Unfilter(unsigned char filter, unsigned char* row, const unsigned char* previous,
              std::size_t length) {
    const auto up = [previous](std::size_t i) { return previous ? int(previous[i]) : 0; };
    switch (filter) {
        case Filter::None:
            return true;
        case Filter::Sub:
            for (std::size_t i = kChannels; i < length; ++i) row[i] += row[i - kChannels];
            return true;
        case Filter::Up:
            if (previous)
                for (std::size_t i = 0; i < length; ++i) row[i] += previous[i];
            return true;
        case Filter::Average:
            for (std::size_t i = 0; i < length; ++i) {
                const int left = i >= kChannels ? row[i - kChannels] : 0;
                row[i] += static_cast<unsigned char>((left + up(i)) / 2);
            }
            return true;
        case Filter::Paeth:
            for (std::size_t i = 0; i < length; ++i) {
                const int left = i >= kChannels ? row[i - kChannels] : 0;
                const int upLeft = i >= kChannels ? up(i - kChannels) : 0;
                row[i] += static_cast<unsigned char>(PaethPredictor(left, up(i), upLeft));
            }
            return true;
        default:
            return false;
    }
}

void CompositeRow(const unsigned char* in, int width, QRgb* out) {
    for (int x = 0; x < width; ++x, in += kChannels) {
        const int alpha = in[3];
        if (alpha == 0)
            out[x] = 0xffffffff;
        else if (alpha == 255)
            out[x] = qRgb(in[0], in[1], in[2]);
        else
            out[x] =
                qRgb(OverWhite(in[0], alpha), OverWhite(in[1], alpha), OverWhite(in[2], alpha));
    }
}

// Pixels per metre as MuPDF's PNG writer records a resolution in pixels per inch.
std::uint32_t PerMetre(int perInch) {
    return static_cast<std::uint32_t>(perInch * 100 / 2.54f + 0.5f);
}

}  // namespace

bool WritePagePng(const QString& path, const PagePixels& pixels, QString* error) {
    const auto fail = [error](const char* what) {
        *error = QString::fromLocal8Bit(what);
        return false;
    };
    const std::size_t rowBytes = 1 + std::size_t(pixels.width) * kChannels;
    if (pixels.width <= 0 || pixels.height <= 0 ||
        rowBytes > std::numeric_limits<std::size_t>::max() / std::size_t(pixels.height))
        return fail("the page has no pixels");
    const std::size_t rawSize = rowBytes * std::size_t(pixels.height);

    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(kCompressionLevel));
    std::unique_ptr<unsigned char[]> raw(new (std::nothrow) unsigned char[rawSize]);
    if (!compressor || !raw) return fail("not enough memory for the page PNG");
    for (int y = 0; y < pixels.height; ++y)
        StraightRow(pixels.samples + std::ptrdiff_t(y) * pixels.stride, pixels.width,
                    raw.get() + std::size_t(y) * rowBytes);
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), rawSize);
    std::unique_ptr<unsigned char[]> deflated(new (std::nothrow) unsigned char[bound]);
    if (!deflated) return fail("not enough memory for the page PNG");
    const std::size_t deflatedSize =
        libdeflate_zlib_compress(compressor.get(), raw.get(), rawSize, deflated.get(), bound);
    raw.reset();
    if (deflatedSize == 0) return fail("the page cannot be compressed");

    std::vector<unsigned char> file;
    try {
        file.reserve(deflatedSize + 128 + 12 * (deflatedSize / kMaxChunk + 1));
    } catch (const std::bad_alloc&) {
        return fail("not enough memory for the page PNG");
    }
    file.insert(file.end(), std::begin(kSignature), std::end(kSignature));
    unsigned char header[13] = {};
    Put32(header, static_cast<std::uint32_t>(pixels.width));
    Put32(header + 4, static_cast<std::uint32_t>(pixels.height));
    header[8] = kBitDepth;
    header[9] = kColourTypeRgba;  // compression, filter method and interlace stay 0
    AppendChunk(file, "IHDR", header, sizeof header);
    unsigned char resolution[9] = {};
    Put32(resolution, PerMetre(pixels.xres));
    Put32(resolution + 4, PerMetre(pixels.yres));
    resolution[8] = 1;  // per metre
    AppendChunk(file, "pHYs", resolution, sizeof resolution);
    for (std::size_t done = 0; done < deflatedSize; done += kMaxChunk)
        AppendChunk(file, "IDAT", deflated.get() + done, std::min(kMaxChunk, deflatedSize - done));
    AppendChunk(file, "IEND", nullptr, 0);
    deflated.reset();

    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(std::strerror(errno));
    const bool written = WriteAll(fd, file.data(), file.size());
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (written && closed) return true;
    ::unlink(native.constData());
    return fail(std::strerror(written ? errno : writeErrno));
}

QImage ReadPagePngOverWhite(const QString& path, qint64 maxBytes) {
    const std::vector<unsigned char> file = ReadFile(path);
    if (file.size() < sizeof kSignature ||
        std::memcmp(file.data(), kSignature, sizeof kSignature) != 0)
        return QImage();
    int width = 0, height = 0;
    std::uint32_t perMetreX = 0, perMetreY = 0;
    std::vector<std::pair<const unsigned char*, std::size_t>> data;
    std::size_t dataSize = 0;
    bool ended = false;
    for (std::size_t at = sizeof kSignature; !ended;) {
        if (file.size() - at < 12) return QImage();
        const std::size_t length = Get32(&file[at]);
        if (length > file.size() - at - 12) return QImage();
        const unsigned char* type = &file[at + 4];
        const unsigned char* body = type + 4;
        if (libdeflate_crc32(0, type, 4 + length) != Get32(body + length)) return QImage();
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (length != 13 || body[8] != kBitDepth || body[9] != kColourTypeRgba || body[10] ||
                body[11] || body[12])
                return QImage();
            width = static_cast<int>(std::min<std::uint32_t>(Get32(body), INT32_MAX));
            height = static_cast<int>(std::min<std::uint32_t>(Get32(body + 4), INT32_MAX));
        } else if (std::memcmp(type, "pHYs", 4) == 0 && length == 9 && body[8] == 1) {
            perMetreX = Get32(body);
            perMetreY = Get32(body + 4);
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            data.emplace_back(body, length);
            dataSize += length;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        }
        at += 12 + length;
    }
    if (width <= 0 || height <= 0 || data.empty() || qint64(width) * height * kChannels > maxBytes)
        return QImage();

    // The image data is one zlib stream across the IDAT chunks.
    std::vector<unsigned char> joined;
    const unsigned char* stream = data.front().first;
    if (data.size() > 1) {
        joined.reserve(dataSize);
        for (const auto& [chunk, size] : data) joined.insert(joined.end(), chunk, chunk + size);
        stream = joined.data();
    }
    const std::size_t rowBytes = 1 + std::size_t(width) * kChannels;
    const std::size_t rawSize = rowBytes * std::size_t(height);
    std::unique_ptr<unsigned char[]> raw(new (std::nothrow) unsigned char[rawSize]);
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
        libdeflate_alloc_decompressor());
    if (!raw || !decompressor) return QImage();
    std::size_t actual = 0;
    if (libdeflate_zlib_decompress(decompressor.get(), stream, dataSize, raw.get(), rawSize,
                                   &actual) != LIBDEFLATE_SUCCESS ||
        actual != rawSize)
        return QImage();
    joined = {};

    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return QImage();
    const unsigned char* previous = nullptr;
    for (int y = 0; y < height; ++y) {
        unsigned char* row = raw.get() + std::size_t(y) * rowBytes;
        if (!Unfilter(row[0], row + 1, previous, rowBytes - 1)) return QImage();
        CompositeRow(row + 1, width, reinterpret_cast<QRgb*>(image.scanLine(y)));
        previous = row + 1;
    }
    if (perMetreX && perMetreY) {
        image.setDotsPerMeterX(static_cast<int>(perMetreX));
        image.setDotsPerMeterY(static_cast<int>(perMetreY));
    }
    return image;
}

}  // namespace dravello
