#include "render/PageJpegWriter.h"

#include <QtGlobal>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <jpeglib.h>
}

namespace dravello {

namespace {

constexpr int kQuality = 75;  // the image writer's default

// An opaque RGB32 pixel as it lies in memory: blue, green, red, then the unused byte on a
// little-endian processor.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE kRgb32Layout = JCS_EXT_BGRX;
#else
constexpr J_COLOR_SPACE kRgb32Layout = JCS_EXT_XRGB;
#endif

// The library reports an error by a jump back into the step that called it.
struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void JumpBack(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

void SayNothing(j_common_ptr) {}

// The JFIF resolution of a page of `perMetreX` x `perMetreY` pixels per metre: in dots per
// inch when those round off less than dots per centimetre do, as the image writer chooses.
struct Density {
    UINT8 unit;
    UINT16 x;
    UINT16 y;
};

Density DensityOf(int perMetreX, int perMetreY) {
    const double inchX = perMetreX * 2.54 / 100., inchY = perMetreY * 2.54 / 100.;
    const double offInch = std::abs(inchX - qRound(inchX)) + std::abs(inchY - qRound(inchY));
    const double offCentimetre = (std::abs(perMetreX / 100. - qRound(perMetreX / 100.)) +
                                  std::abs(perMetreY / 100. - qRound(perMetreY / 100.))) *
                                 2.54;
    if (offInch < offCentimetre) return {1, UINT16(qRound(inchX)), UINT16(qRound(inchY))};
    return {2, UINT16((perMetreX + 50) / 100), UINT16((perMetreY + 50) / 100)};
}

}  // namespace

struct PageJpegWriter::Encoder {
    jpeg_compress_struct info{};
    ErrorJump error{};
    unsigned char* bytes = nullptr;  // the library's, grown as it writes
    unsigned long size = 0;
    bool created = false;

    ~Encoder() {
        if (created) jpeg_destroy_compress(&info);
        std::free(bytes);
    }
};

namespace {

// The steps of the encoder, each a small C-style function that keeps the library's jump on
// error to itself: false when the library failed.
bool StartEncoder(PageJpegWriter::Encoder* e, int width, int height, Density density) {
    e->info.err = jpeg_std_error(&e->error.manager);
    e->error.manager.error_exit = JumpBack;
    e->error.manager.output_message = SayNothing;
    if (setjmp(e->error.jump)) return false;
    jpeg_create_compress(&e->info);
    e->created = true;
    jpeg_mem_dest(&e->info, &e->bytes, &e->size);
    e->info.image_width = JDIMENSION(width);
    e->info.image_height = JDIMENSION(height);
    e->info.input_components = 4;
    e->info.in_color_space = kRgb32Layout;
    jpeg_set_defaults(&e->info);
    e->info.density_unit = density.unit;
    e->info.X_density = density.x;
    e->info.Y_density = density.y;
    jpeg_set_quality(&e->info, kQuality, TRUE);
    jpeg_start_compress(&e->info, TRUE);
    return true;
}

bool EncodeRow(PageJpegWriter::Encoder* e, QRgb* row) {
    if (setjmp(e->error.jump)) return false;
    JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(row)};
    jpeg_write_scanlines(&e->info, rows, 1);
    return true;
}

bool FinishEncoder(PageJpegWriter::Encoder* e) {
    if (setjmp(e->error.jump)) return false;
    jpeg_finish_compress(&e->info);
    return true;
}

}  // namespace

PageJpegWriter::PageJpegWriter() = default;
PageJpegWriter::~PageJpegWriter() = default;

bool PageJpegWriter::Begin(int width, int height, int perMetreX, int perMetreY) {
    m_encoder.reset();
    if (width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION ||
        perMetreX <= 0 || perMetreY <= 0)
        return false;
    m_row.assign(std::size_t(width), 0);
    m_encoder = std::make_unique<Encoder>();
    if (StartEncoder(m_encoder.get(), width, height, DensityOf(perMetreX, perMetreY))) return true;
    m_encoder.reset();
    return false;
}

QRgb* PageJpegWriter::Row(int) {
    return m_row.data();
}

bool PageJpegWriter::Take(int) {
    if (m_encoder && EncodeRow(m_encoder.get(), m_row.data())) return true;
    m_encoder.reset();
    return false;
}

QByteArray PageJpegWriter::Finish() {
    if (!m_encoder || m_encoder->info.next_scanline != m_encoder->info.image_height ||
        !FinishEncoder(m_encoder.get()))
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(m_encoder->bytes), qsizetype(m_encoder->size));
}

}  // namespace dravello
