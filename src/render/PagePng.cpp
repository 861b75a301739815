#include "render/PagePng.h"

#include <libdeflate.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <QFile>
#include <QtEndian>
#include <QtNumeric>
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

#include "platform/FileBytes.h"
#include "platform/GatherWrite.h"
#include "render/PageMemory.h"

namespace dravello {

namespace {

constexpr unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr int kChannels = 4;
constexpr unsigned char kColourTypeRgba = 6;
constexpr unsigned char kBitDepth = 8;
// The image data is stored, not compressed (the page PNG is deleted again within
// milliseconds): deflate's stored blocks of at most 65535 bytes each.
constexpr std::size_t kStoredBlock = 65535;
constexpr unsigned char kZlibHeader[2] = {0x78, 0x01};  // deflate, 32 KiB window, no dictionary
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

// The pixels of a page are nearly all either untouched (all zero) or fully covered: those
// are the same premultiplied and straight, and turn white or stay as they are over white.
// Four pixels at a time are sorted (with SSE2, which every x86-64 has), and only the few
// partly covered ones are worked out one by one.
constexpr int kGroup = 4;

// The RGBA pixel at `in`, its red in the lowest byte.
inline std::uint32_t PixelAt(const unsigned char* in) {
    std::uint32_t pixel;
    std::memcpy(&pixel, in, sizeof pixel);
    return qFromLittleEndian(pixel);
}

// Its ARGB form over white, for a pixel that is transparent or opaque.
inline QRgb OpaqueOverWhite(std::uint32_t pixel) {
    if (pixel >> 24 == 0) return 0xffffffffu;
    return 0xff000000u | (pixel & 0xff) << 16 | (pixel & 0xff00) | (pixel >> 16 & 0xff);
}

#if defined(__SSE2__)
// Of the four pixels at `in`, a bit for each that is neither all zero nor opaque.
inline unsigned PartlyCovered(const unsigned char* in) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i zero = _mm_cmpeq_epi32(pixels, _mm_setzero_si128());
    const __m128i opaque = _mm_cmpeq_epi32(_mm_srli_epi32(pixels, 24), _mm_set1_epi32(255));
    return ~unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(zero, opaque)))) & 0xf;
}

// Writes the four pixels at `in` over white at `out`, the transparent ones white and the
// opaque ones as they are; returns a bit for each partly covered one, still to be blended.
inline unsigned OverWhiteGroup(const unsigned char* in, QRgb* out) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i byte = _mm_set1_epi32(0xff);
    const __m128i alpha = _mm_srli_epi32(pixels, 24);
    const __m128i transparent = _mm_cmpeq_epi32(alpha, _mm_setzero_si128());
    const __m128i opaque = _mm_cmpeq_epi32(alpha, byte);
    const __m128i red = _mm_slli_epi32(_mm_and_si128(pixels, byte), 16);
    const __m128i green = _mm_and_si128(pixels, _mm_set1_epi32(0xff00));
    const __m128i blue = _mm_and_si128(_mm_srli_epi32(pixels, 16), byte);
    const __m128i argb = _mm_or_si128(_mm_or_si128(red, green),
                                      _mm_or_si128(blue, _mm_set1_epi32(int(0xff000000u))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(argb, transparent));
    return ~unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(transparent, opaque)))) & 0xf;
}
#else
inline unsigned PartlyCovered(const unsigned char* in) {
    unsigned partial = 0;
    for (int i = 0; i < kGroup; ++i) {
        const std::uint32_t pixel = PixelAt(in + i * kChannels);
        if (pixel != 0 && pixel >> 24 != 255) partial |= 1u << i;
    }
    return partial;
}

inline unsigned OverWhiteGroup(const unsigned char* in, QRgb* out) {
    for (int i = 0; i < kGroup; ++i) out[i] = OpaqueOverWhite(PixelAt(in + i * kChannels));
    unsigned partial = 0;
    for (int i = 0; i < kGroup; ++i) {
        const int alpha = in[i * kChannels + 3];
        if (alpha != 0 && alpha != 255) partial |= 1u << i;
    }
    return partial;
}
#endif

// Makes the colour of a row of premultiplied samples straight again, in place.
void StraightenRow(unsigned char* row, int width) {
    const auto straighten = [row](int i) {
        unsigned char* pixel = row + i * kChannels;
        const int inverse = kInverseAlpha[pixel[3]];
        for (int c = 0; c < 3; ++c)
            pixel[c] = static_cast<unsigned char>((pixel[c] * inverse + 128) >> 8);
    };
    int x = 0;
    for (; x + kGroup <= width; x += kGroup)
        for (unsigned partial = PartlyCovered(row + x * kChannels); partial; partial &= partial - 1)
            straighten(x + std::countr_zero(partial));
    for (; x < width; ++x) {
        const std::uint32_t pixel = PixelAt(row + x * kChannels);
        if (pixel != 0 && pixel >> 24 != 255) straighten(x);
    }
}

// The CRC of a chunk's type, with which the CRC of the chunk (type and data) starts.
std::uint32_t TypeCrc(const char* type) {
    return libdeflate_crc32(0, type, 4);
}

// A chunk: its type and its data as pieces in order, with the CRC of both so far. Each piece
// is counted as it is added, while its bytes are still in the processor's cache.
class Chunk {
  public:
    explicit Chunk(const char* type) : m_type(type), m_crc(TypeCrc(type)) {}
    void Add(const unsigned char* data, std::size_t size) {
        // (libdeflate_crc32 answers a null buffer with its initial value, 0)
        if (size > 0) m_crc = libdeflate_crc32(m_crc, data, size);
        m_parts.push_back({data, size});
        m_size += size;
    }
    const char* type() const { return m_type; }
    const std::vector<WritePiece>& parts() const { return m_parts; }
    std::size_t size() const { return m_size; }
    std::uint32_t crc() const { return m_crc; }

  private:
    const char* m_type;
    std::uint32_t m_crc;
    std::vector<WritePiece> m_parts;
    std::size_t m_size = 0;
};

// A file written in one go from pieces in order: the small ones (chunk heads, CRCs, block
// headers) held here, the image data referred to where it lies.
class Pieces {
  public:
    // A copy of `size` (at most 16) bytes that lives as long as the object.
    const unsigned char* Keep(const void* bytes, std::size_t size) {
        m_small.emplace_back();
        std::memcpy(m_small.back().data(), bytes, size);
        return m_small.back().data();
    }
    void Add(const unsigned char* data, std::size_t size) { m_pieces.push_back({data, size}); }
    void AddChunk(const Chunk& chunk) {
        unsigned char head[8];
        Put32(head, static_cast<std::uint32_t>(chunk.size()));
        std::memcpy(head + 4, chunk.type(), 4);
        Add(Keep(head, sizeof head), sizeof head);
        m_pieces.insert(m_pieces.end(), chunk.parts().begin(), chunk.parts().end());
        unsigned char tail[4];
        Put32(tail, chunk.crc());
        Add(Keep(tail, sizeof tail), sizeof tail);
    }
    // A chunk of `type` whose data are the `size` bytes at `data`.
    void AddChunk(const char* type, const unsigned char* data, std::size_t size) {
        Chunk chunk(type);
        chunk.Add(data, size);
        AddChunk(chunk);
    }
    bool WriteTo(const QString& path, QString* error) {
        return WriteFileFromPieces(path, m_pieces, error);
    }

  private:
    std::deque<std::array<unsigned char, 16>> m_small;  // a deque never moves its elements
    std::vector<WritePiece> m_pieces;
};

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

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
    const auto blend = [&](int i) {
        const unsigned char* pixel = in + i * kChannels;
        const int alpha = pixel[3];
        out[i] = qRgb(OverWhite(pixel[0], alpha), OverWhite(pixel[1], alpha),
                      OverWhite(pixel[2], alpha));
    };
    int x = 0;
    for (; x + kGroup <= width; x += kGroup)
        for (unsigned partial = OverWhiteGroup(in + x * kChannels, out + x); partial;
             partial &= partial - 1)
            blend(x + std::countr_zero(partial));
    for (; x < width; ++x) {
        const int alpha = in[x * kChannels + 3];
        if (alpha == 0 || alpha == 255)
            out[x] = OpaqueOverWhite(PixelAt(in + x * kChannels));
        else
            blend(x);
    }
}

// Composites the rows for `rows` from a zlib stream of stored blocks holding unfiltered rows,
// as the page PNG's writer makes it, straight from where they lie (a row that spans two blocks
// is gathered first). The stream is the data of one IDAT chunk, whose CRC (`crc`) is checked
// block by block on the way. False for a stream of another form (compressed blocks, filtered
// rows) or a damaged one; the rows composited so far are then of no account.
bool CompositeStoredRows(const unsigned char* stream, std::size_t size, std::uint32_t crc,
                         int width, int height, PageRows& rows) {
    if (size < 6 || (stream[0] & 0x0f) != 8 || (stream[0] * 256 + stream[1]) % 31 != 0 ||
        (stream[1] & 0x20) != 0)
        return false;
    const std::size_t rowBytes = 1 + std::size_t(width) * kChannels;
    std::vector<unsigned char> spanning(rowBytes);
    std::size_t gathered = 0;  // bytes of a spanning row so far
    int y = 0;
    const auto composite = [&](const unsigned char* row) {
        if (y >= height || row[0] != Filter::None) return false;
        CompositeRow(row + 1, width, rows.Row(y));
        return rows.Take(y++);
    };
    std::uint32_t adler = 1;
    std::uint32_t chunkCrc = TypeCrc("IDAT");
    std::size_t counted = 0;  // bytes of the stream in chunkCrc
    std::size_t at = 2;
    for (bool final = false; !final;) {
        if (size - at < 5 || ((stream[at] >> 1) & 3) != 0) return false;
        final = (stream[at] & 1) != 0;
        const std::size_t length = stream[at + 1] | std::size_t(stream[at + 2]) << 8;
        const std::size_t check = stream[at + 3] | std::size_t(stream[at + 4]) << 8;
        if ((length ^ check) != 0xffff || length > size - at - 5) return false;
        // The block is counted in the CRC while it is read anyway.
        chunkCrc = libdeflate_crc32(chunkCrc, stream + counted, at + 5 + length - counted);
        counted = at + 5 + length;
        at += 5;
        const unsigned char* data = stream + at;
        adler = libdeflate_adler32(adler, data, length);
        at += length;
        for (std::size_t left = length; left > 0;) {
            if (gathered == 0 && left >= rowBytes) {
                if (!composite(data)) return false;
                data += rowBytes;
                left -= rowBytes;
                continue;
            }
            const std::size_t take = std::min(rowBytes - gathered, left);
            std::memcpy(spanning.data() + gathered, data, take);
            gathered += take;
            data += take;
            left -= take;
            if (gathered < rowBytes) continue;
            gathered = 0;
            if (!composite(spanning.data())) return false;
        }
    }
    if (y != height || gathered != 0 || size - at < 4 || Get32(stream + at) != adler) return false;
    return libdeflate_crc32(chunkCrc, stream + counted, size - counted) == crc;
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
    std::size_t rawLeft = rowBytes * std::size_t(pixels.height);

    Pieces file;
    file.Add(kSignature, sizeof kSignature);
    unsigned char header[13] = {};
    Put32(header, static_cast<std::uint32_t>(pixels.width));
    Put32(header + 4, static_cast<std::uint32_t>(pixels.height));
    header[8] = kBitDepth;
    header[9] = kColourTypeRgba;  // compression, filter method and interlace stay 0
    file.AddChunk("IHDR", header, sizeof header);
    unsigned char resolution[9] = {};
    Put32(resolution, PerMetre(pixels.xres));
    Put32(resolution + 4, PerMetre(pixels.yres));
    resolution[8] = 1;  // per metre
    file.AddChunk("pHYs", resolution, sizeof resolution);

    // The zlib stream: its header, the rows (each after its filter byte) in stored blocks, the
    // Adler-32 of the rows; cut into IDAT chunks between pieces. The rows are written from
    // where they lie, and counted in the checksums right after they are made straight.
    Chunk data("IDAT");
    data.Add(kZlibHeader, sizeof kZlibHeader);
    std::size_t blockLeft = 0;
    std::uint32_t adler = 1;
    const auto append = [&](const unsigned char* bytes, std::size_t size) {
        while (size > 0) {
            if (blockLeft == 0) {
                blockLeft = std::min(kStoredBlock, rawLeft);
                if (data.size() + 5 + blockLeft > kMaxChunk) {
                    file.AddChunk(data);
                    data = Chunk("IDAT");
                }
                const unsigned char block[5] = {
                    static_cast<unsigned char>(blockLeft == rawLeft),  // final block; stored
                    static_cast<unsigned char>(blockLeft),
                    static_cast<unsigned char>(blockLeft >> 8),
                    static_cast<unsigned char>(~blockLeft),
                    static_cast<unsigned char>(~blockLeft >> 8)};
                data.Add(file.Keep(block, sizeof block), sizeof block);
            }
            const std::size_t take = std::min(size, blockLeft);
            data.Add(bytes, take);
            adler = libdeflate_adler32(adler, bytes, take);
            bytes += take;
            size -= take;
            blockLeft -= take;
            rawLeft -= take;
        }
    };
    static const unsigned char kNoFilter = Filter::None;
    for (int y = 0; y < pixels.height; ++y) {
        unsigned char* row = pixels.samples + std::ptrdiff_t(y) * pixels.stride;
        StraightenRow(row, pixels.width);
        append(&kNoFilter, 1);
        append(row, rowBytes - 1);
    }
    unsigned char trailer[4];
    Put32(trailer, adler);
    data.Add(trailer, sizeof trailer);
    file.AddChunk(data);
    file.AddChunk("IEND", nullptr, 0);

    return file.WriteTo(path, error);
}

bool ReadPagePngRows(const QString& path, qint64 maxBytes, PageRows& rows) {
    const FileBytes bytes(path);
    const unsigned char* file = bytes.data();
    const std::size_t fileSize = bytes.size();
    if (fileSize < sizeof kSignature || std::memcmp(file, kSignature, sizeof kSignature) != 0)
        return false;
    int width = 0, height = 0;
    std::uint32_t perMetreX = 0, perMetreY = 0;
    // The IDAT chunks, whose CRCs are checked where their data are read.
    struct ImageData {
        const unsigned char* data;
        std::size_t size;
        std::uint32_t crc;
    };
    std::vector<ImageData> data;
    std::size_t dataSize = 0;
    bool ended = false;
    for (std::size_t at = sizeof kSignature; !ended;) {
        if (fileSize - at < 12) return false;
        const std::size_t length = Get32(&file[at]);
        if (length > fileSize - at - 12) return false;
        const unsigned char* type = &file[at + 4];
        const unsigned char* body = type + 4;
        const std::uint32_t crc = Get32(body + length);
        if (std::memcmp(type, "IDAT", 4) == 0) {
            data.push_back({body, length, crc});
            dataSize += length;
            at += 12 + length;
            continue;
        }
        if (libdeflate_crc32(0, type, 4 + length) != crc) return false;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (length != 13 || body[8] != kBitDepth || body[9] != kColourTypeRgba || body[10] ||
                body[11] || body[12])
                return false;
            width = static_cast<int>(std::min<std::uint32_t>(Get32(body), INT32_MAX));
            height = static_cast<int>(std::min<std::uint32_t>(Get32(body + 4), INT32_MAX));
        } else if (std::memcmp(type, "pHYs", 4) == 0 && length == 9 && body[8] == 1) {
            perMetreX = Get32(body);
            perMetreY = Get32(body + 4);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        }
        at += 12 + length;
    }
    // A header may claim up to 2^31 - 1 pixels each way: the decoded bytes are counted with
    // checks for overflow.
    qint64 pixels = 0, decodedBytes = 0;
    if (width <= 0 || height <= 0 || data.empty() ||
        qMulOverflow(qint64(width), qint64(height), &pixels) ||
        qMulOverflow(pixels, qint64(kChannels), &decodedBytes) || decodedBytes > maxBytes)
        return false;

    // A resolution given in another unit than the metre is none.
    const auto begin = [&] {
        return rows.Begin(width, height, int(std::min<std::uint32_t>(perMetreX, INT32_MAX)),
                          int(std::min<std::uint32_t>(perMetreY, INT32_MAX)));
    };
    if (!begin()) return false;
    if (data.size() == 1 && CompositeStoredRows(data.front().data, data.front().size,
                                                data.front().crc, width, height, rows))
        return true;

    // The image data is one zlib stream across the IDAT chunks.
    std::vector<unsigned char> joined;
    const unsigned char* stream = data.front().data;
    if (data.size() > 1) joined.reserve(dataSize);
    for (const ImageData& chunk : data) {
        if (libdeflate_crc32(TypeCrc("IDAT"), chunk.data, chunk.size) != chunk.crc) return false;
        if (data.size() > 1) joined.insert(joined.end(), chunk.data, chunk.data + chunk.size);
    }
    if (data.size() > 1) stream = joined.data();
    const std::size_t rowBytes = 1 + std::size_t(width) * kChannels;
    const std::size_t rawSize = rowBytes * std::size_t(height);
    PageMemoryLoan memory;
    unsigned char* raw = memory.rows(rawSize);
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
        libdeflate_alloc_decompressor());
    if (!raw || !decompressor) return false;
    std::size_t actual = 0;
    if (libdeflate_zlib_decompress(decompressor.get(), stream, dataSize, raw, rawSize, &actual) !=
            LIBDEFLATE_SUCCESS ||
        actual != rawSize)
        return false;
    joined = {};

    // The rows given by the stored-block reader before it gave up are given again.
    if (data.size() == 1 && !begin()) return false;
    const unsigned char* previous = nullptr;
    for (int y = 0; y < height; ++y) {
        unsigned char* row = raw + std::size_t(y) * rowBytes;
        if (!Unfilter(row[0], row + 1, previous, rowBytes - 1)) return false;
        CompositeRow(row + 1, width, rows.Row(y));
        if (!rows.Take(y)) return false;
        previous = row + 1;
    }
    return true;
}

QImage ReadPagePngOverWhite(const QString& path, qint64 maxBytes) {
    // The page is read into memory kept from earlier pages.
    class ImageRows final : public PageRows {
      public:
        bool Begin(int width, int height, int perMetreX, int perMetreY) override {
            m_image = &m_memory.image(width, height);
            if (m_image->isNull()) return false;
            if (perMetreX && perMetreY) {
                m_image->setDotsPerMeterX(perMetreX);
                m_image->setDotsPerMeterY(perMetreY);
            }
            return true;
        }
        QRgb* Row(int y) override { return reinterpret_cast<QRgb*>(m_image->scanLine(y)); }
        bool Take(int) override { return true; }
        QImage image() const { return m_image ? *m_image : QImage(); }

      private:
        PageMemoryLoan m_memory;
        QImage* m_image = nullptr;
    } rows;
    return ReadPagePngRows(path, maxBytes, rows) ? rows.image() : QImage();
}

}  // namespace dravello
