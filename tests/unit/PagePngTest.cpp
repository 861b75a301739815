#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <functional>

#include <zlib.h>

#include "PdfFixtures.h"
#include "render/PagePng.h"
#include "render/PdfPageRenderer.h"
#include "render/SavePageImage.h"
#include "run/OutputLayout.h"

extern "C" {
#include <mupdf/fitz.h>
}

using namespace dravello;

namespace {

// A page with what tells premultiplied from straight colour apart: coloured text, coloured
// fills at partial opacity over each other and over nothing, and thin anti-aliased strokes.
void DrawColourfulPage(fz_context* ctx, fz_device* dev, fz_font* font, int pageIndex) {
    static const float kColours[][3] = {
        {0.9f, 0.1f, 0.1f}, {0.1f, 0.6f, 0.2f}, {0.2f, 0.3f, 0.9f}, {0.95f, 0.8f, 0.1f}};
    fz_path* volatile shapes = nullptr;
    fz_text* volatile text = nullptr;
    fz_try(ctx) {
        for (int i = 0; i < 4; ++i) {
            shapes = fz_new_path(ctx);
            fz_rectto(ctx, shapes, 40 + i * 35.3f, 40 + pageIndex * 7.7f, 140 + i * 35.3f, 140.5f);
            fz_fill_path(ctx, dev, shapes, 0, fz_identity, fz_device_rgb(ctx), kColours[i],
                         0.25f + 0.2f * i, fz_default_color_params);
            fz_drop_path(ctx, shapes);
            shapes = nullptr;
        }
        shapes = fz_new_path(ctx);
        for (int i = 0; i < 12; ++i) {
            fz_moveto(ctx, shapes, 30, 200 + i * 9.3f);
            fz_lineto(ctx, shapes, 300, 230 + i * 13.1f);
        }
        fz_stroke_state stroke = fz_default_stroke_state;
        stroke.linewidth = 0.7f;
        fz_stroke_path(ctx, dev, shapes, &stroke, fz_identity, fz_device_rgb(ctx), kColours[2],
                       0.8f, fz_default_color_params);
        text = fz_new_text(ctx);
        fz_show_string(ctx, text, font, fz_make_matrix(11, 0, 0, -11, 40, 420),
                       "Translucent colour, thin lines and small type", 0, 0, FZ_BIDI_LTR,
                       FZ_LANG_UNSET);
        fz_fill_text(ctx, dev, text, fz_identity, fz_device_rgb(ctx), kColours[pageIndex % 4], 0.6f,
                     fz_default_color_params);
    }
    fz_always(ctx) {
        fz_drop_text(ctx, text);
        fz_drop_path(ctx, shapes);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The page image as MuPDF's own PNG writer and the general image reader made it: the
// reference the page PNG of our own must not change a byte of.
QByteArray ReferencePageImage(const QString& pdf, int page, int level, const QString& folder,
                              const QString& extension) {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
    fz_document* volatile doc = nullptr;
    fz_pixmap* volatile pixmap = nullptr;
    const QString png = folder + QStringLiteral("reference.png");
    volatile bool saved = false;
    fz_try(ctx) {
        fz_register_document_handlers(ctx);
        doc = fz_open_document(ctx, pdf.toUtf8().constData());
        const fz_matrix matrix = fz_pre_rotate(fz_scale(float(level), float(level)), 0);
        pixmap = fz_new_pixmap_from_page_number(ctx, doc, page, matrix, fz_device_rgb(ctx), 1);
        fz_save_pixmap_as_png(ctx, pixmap, png.toUtf8().constData());
        saved = true;
    }
    fz_always(ctx) {
        fz_drop_pixmap(ctx, pixmap);
        fz_drop_document(ctx, doc);
    }
    fz_catch(ctx) saved = false;
    fz_drop_context(ctx);
    if (!saved) return {};
    const QString image = folder + QStringLiteral("reference") + extension;
    if (!CompositeOverWhite(QImage(png)).save(image)) return {};
    return Bytes(image);
}

void AppendBigEndian(QByteArray& out, quint32 value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char(value >> shift);
}

// The image data of a page PNG: each row a filter byte (none) and `width` RGBA pixels of
// straight colour, among them transparent, opaque and partly covered ones.
QByteArray PlainRows(int width, int height) {
    QByteArray rows;
    for (int y = 0; y < height; ++y) {
        rows += char(0);
        for (int x = 0; x < width; ++x) {
            const int alphas[] = {0, 255, 1, 128, 254, 255, 77};
            rows += char(x * 37 + y);
            rows += char(y * 11 + 5);
            rows += char((x ^ y) * 29);
            rows += char(alphas[(x + 3 * y) % 7]);
        }
    }
    return rows;
}

// A zlib stream of `raw` in stored (uncompressed) blocks of at most `block` bytes.
QByteArray StoredStream(const QByteArray& raw, int block) {
    QByteArray stream("\x78\x01", 2);
    for (qsizetype at = 0;;) {
        const int length = int(std::min<qsizetype>(block, raw.size() - at));
        const bool final = at + length == raw.size();
        stream += char(final);
        stream += char(length);
        stream += char(length >> 8);
        stream += char(~length);
        stream += char(~length >> 8);
        stream += raw.mid(at, length);
        at += length;
        if (final) break;
    }
    AppendBigEndian(stream, quint32(adler32(1, reinterpret_cast<const Bytef*>(raw.constData()),
                                            uInt(raw.size()))));
    return stream;
}

void AppendChunk(QByteArray& file, const char* type, const QByteArray& body) {
    AppendBigEndian(file, quint32(body.size()));
    const QByteArray typed = QByteArray(type, 4) + body;
    file += typed;
    AppendBigEndian(file, quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()),
                                        uInt(typed.size()))));
}

// An 8-bit RGBA PNG of `width` x `height` whose image data is the zlib stream `stream`, every
// chunk with its right CRC, and a resolution of `perMetre` pixels per metre when it is not 0.
QByteArray PngFile(quint32 width, quint32 height, const QByteArray& stream, quint32 perMetre = 0) {
    QByteArray file("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    AppendBigEndian(header, width);
    AppendBigEndian(header, height);
    header += QByteArray("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, not interlaced
    AppendChunk(file, "IHDR", header);
    if (perMetre != 0) {
        QByteArray resolution;
        AppendBigEndian(resolution, perMetre);
        AppendBigEndian(resolution, perMetre);
        resolution += char(1);  // per metre
        AppendChunk(file, "pHYs", resolution);
    }
    AppendChunk(file, "IDAT", stream);
    AppendChunk(file, "IEND", {});
    return file;
}

// The offset in a stored stream of the header of its block `n`, its blocks `block` bytes.
constexpr qsizetype BlockAt(int n, int block) {
    return 2 + qsizetype(n) * (5 + block);
}

}  // namespace

TEST(PagePng, PageImagesAreThoseOfMuPdfsOwnPngWriterAtEverySizeAndFormat) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("colour.pdf");
    constexpr int kPages = 2;
    // 421 points: rows of 421, 842 and 1263 pixels, none a multiple of four.
    ASSERT_TRUE(test::WritePdf(pdf, kPages, 421, 460, DrawColourfulPage));
    PdfPageRenderer renderer(pdf);
    ASSERT_EQ(renderer.outcome().pageCount, kPages);
    for (const int level : {1, 2, 3}) {
        for (const QString extension : {".jpg", ".png", ".bmp"}) {
            SCOPED_TRACE(QStringLiteral("level %1 %2").arg(level).arg(extension).toStdString());
            const QString folder = dir.filePath(QStringLiteral("%1%2/").arg(level).arg(extension));
            ASSERT_TRUE(QDir().mkpath(folder));
            for (int page = 0; page < kPages; ++page) {
                const auto rendered = renderer.renderPage(page, folder, level, extension);
                ASSERT_TRUE(rendered.saved) << rendered.message.toStdString();
                const QByteArray ours = Bytes(PageFilePath(folder, page, extension));
                ASSERT_FALSE(ours.isEmpty());
                EXPECT_TRUE(ours == ReferencePageImage(pdf, page, level, folder, extension))
                    << "page " << page << " differs from the reference";
            }
        }
    }
}

// PNGs of any row filter (the general writer picks one per row) and damaged ones: the page
// PNG's reader gives what the general reader composites, or nothing at all.
TEST(PagePng, ReaderTakesEveryRowFilterAndRefusesDamage) {
    QTemporaryDir dir;
    QImage image(173, 61, QImage::Format_ARGB32);
    QRandomGenerator random(17);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Runs and gradients, so that every filter wins somewhere.
            const int alpha = (x / 8 % 4) * 85;
            image.setPixel(
                x, y,
                y % 3 ? qRgba(x, y * 4, (x + y) % 256, alpha) : random.generate() | 0xff000000u);
        }
    const QString png = dir.filePath("qt.png");
    ASSERT_TRUE(image.save(png));
    const QImage read = ReadPagePngOverWhite(png, qint64(1) << 30);
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read, CompositeOverWhite(QImage(png)));
    EXPECT_TRUE(ReadPagePngOverWhite(png, 1000).isNull()) << "larger than allowed";

    const QByteArray bytes = Bytes(png);
    QByteArray flipped = bytes;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x5a);
    const struct {
        const char* name;
        QByteArray content;
    } damaged[] = {
        {"truncated.png", bytes.left(bytes.size() / 2)},
        {"flipped.png", flipped},
        {"empty.png", QByteArray()},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        QFile file(dir.filePath(d.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(d.content);
        file.close();
        EXPECT_TRUE(ReadPagePngOverWhite(file.fileName(), qint64(1) << 30).isNull());
    }
}

// Page PNGs of the page PNG's own form (stored blocks, here small ones, so that rows and row
// heads span blocks), of widths that are and are not a multiple of four: the reader gives
// what the general reader composites, and refuses every damage that only its own parsing of
// the blocks can see (each file's CRCs are right), and image data under a wrong CRC.
TEST(PagePng, ReaderOfStoredBlocksTakesEveryWidthAndRefusesDamage) {
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& content) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        return file.fileName();
    };
    for (const int width : {1, 2, 3, 5, 7, 8, 13}) {
        SCOPED_TRACE(QStringLiteral("width %1").arg(width).toStdString());
        constexpr int kHeight = 9;
        const QByteArray rows = PlainRows(width, kHeight);
        for (const int block : {7, 37, 65535}) {
            const QString png = write(QStringLiteral("w%1-b%2.png").arg(width).arg(block),
                                      PngFile(width, kHeight, StoredStream(rows, block)));
            const QImage read = ReadPagePngOverWhite(png, qint64(1) << 30);
            ASSERT_FALSE(read.isNull()) << "blocks of " << block;
            EXPECT_EQ(read, CompositeOverWhite(QImage(png))) << "blocks of " << block;
        }
    }

    constexpr int kWidth = 7, kHeight = 5, kBlock = 37;
    const QByteArray rows = PlainRows(kWidth, kHeight);
    const QByteArray stream = StoredStream(rows, kBlock);
    const qsizetype rowBytes = 1 + kWidth * 4;
    const auto streamOf = [&](const std::function<void(QByteArray&)>& damage) {
        QByteArray damaged = stream;
        damage(damaged);
        return PngFile(kWidth, kHeight, damaged);
    };
    const auto rowsOf = [&](const std::function<void(QByteArray&)>& change) {
        QByteArray changed = rows;
        change(changed);
        return PngFile(kWidth, kHeight, StoredStream(changed, kBlock));
    };
    // A row filter other than none is a valid PNG the stored-block reader leaves to the
    // general inflater.
    for (const char filter : {1, 2, 3, 4}) {
        SCOPED_TRACE(int(filter));
        const QString png = write(QStringLiteral("filter%1.png").arg(int(filter)),
                                  rowsOf([&](QByteArray& r) { r[2 * rowBytes] = filter; }));
        const QImage read = ReadPagePngOverWhite(png, qint64(1) << 30);
        ASSERT_FALSE(read.isNull());
        EXPECT_EQ(read, CompositeOverWhite(QImage(png)));
    }
    const struct {
        const char* name;
        QByteArray content;
    } damaged[] = {
        {"the rows' Adler-32 is wrong", streamOf([](QByteArray& s) { s[s.size() - 1] ^= 1; })},
        {"a block's length and its complement disagree",
         streamOf([](QByteArray& s) { s[BlockAt(1, kBlock) + 3] ^= 4; })},
        {"a block longer than the stream", streamOf([](QByteArray& s) {
             s[BlockAt(3, kBlock) + 1] = char(200);  // the last block, of 34 bytes
             s[BlockAt(3, kBlock) + 3] = char(~200);
         })},
        {"a compressed block", streamOf([](QByteArray& s) { s[BlockAt(2, kBlock)] = 2; })},
        {"a reserved block type", streamOf([](QByteArray& s) { s[BlockAt(2, kBlock)] = 6; })},
        {"the stream ends before its final block",
         streamOf([](QByteArray& s) { s.truncate(BlockAt(3, kBlock)); })},
        {"a zlib header that asks for a dictionary",
         streamOf([](QByteArray& s) { s[1] = 0x20; })},  // 0x7820 is a multiple of 31
        {"a row short", rowsOf([&](QByteArray& r) { r.chop(rowBytes); })},
        {"a row more", rowsOf([&](QByteArray& r) { r += r.left(rowBytes); })},
        {"a row cut short", rowsOf([&](QByteArray& r) { r.chop(3); })},
        {"an unknown row filter", rowsOf([&](QByteArray& r) { r[3 * rowBytes] = 5; })},
        {"a page too large to count in 64 bits",
         PngFile(0x7fffffff, 0x7fffffff, StoredStream(rows, kBlock))},
        {"the image data's CRC is wrong",
         [&] {
             QByteArray file = PngFile(kWidth, kHeight, stream);
             file[file.size() - 13] ^= 1;  // the last byte before the IEND chunk
             return file;
         }()},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        const QString png = write(QStringLiteral("damaged.png"), d.content);
        EXPECT_TRUE(ReadPagePngOverWhite(png, std::numeric_limits<qint64>::max()).isNull());
    }
}

// JPEG page images are encoded while the page PNG is read, and must be the bytes the general
// writer gives the composited page: at resolutions that are whole in inches and in
// centimetres, different across and down, and for page PNGs that leave the stored-block
// reader half-way (a filtered row: the rows start over) or record no resolution.
TEST(PagePng, JpegPageImagesAreTheGeneralWritersBytes) {
    QTemporaryDir dir;
    constexpr int kWidth = 173, kHeight = 61;
    const QByteArray rows = PlainRows(kWidth, kHeight);
    QByteArray filtered = rows;
    filtered[40 * (1 + kWidth * 4)] = 2;  // "up" on row 40, whose bytes then mean other pixels
    const struct {
        const char* name;
        QByteArray png;
    } pages[] = {
        {"72 per inch", PngFile(kWidth, kHeight, StoredStream(rows, 65535), 2835)},
        {"216 per inch", PngFile(kWidth, kHeight, StoredStream(rows, 4000), 8504)},
        {"100 per centimetre", PngFile(kWidth, kHeight, StoredStream(rows, 65535), 10000)},
        {"no whole number either way", PngFile(kWidth, kHeight, StoredStream(rows, 65535), 4321)},
        {"a filtered row", PngFile(kWidth, kHeight, StoredStream(filtered, 65535), 5669)},
        {"no resolution", PngFile(kWidth, kHeight, StoredStream(rows, 65535))},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        const QString png = dir.filePath(QStringLiteral("page.png"));
        QFile file(png);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(page.png) == page.png.size());
        file.close();
        const QString reference = dir.filePath(QStringLiteral("reference.jpg"));
        ASSERT_TRUE(CompositeOverWhite(QImage(png)).save(reference));
        const QString ours = dir.filePath(QStringLiteral("ours.jpg"));
        ASSERT_TRUE(SavePageImage(png, ours));
        EXPECT_TRUE(Bytes(ours) == Bytes(reference));
    }

    // Pixels with different resolutions across and down, as the rasteriser writes them.
    std::vector<unsigned char> samples(std::size_t(kWidth) * kHeight * 4);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<unsigned char>(i % 4 == 3 ? 255 - i % 200 : (i * 7) % 50);
    const PagePixels pixels{kWidth, kHeight, samples.data(), kWidth * 4, 144, 72};
    const QString png = dir.filePath(QStringLiteral("pixels.png"));
    QString error;
    ASSERT_TRUE(WritePagePng(png, pixels, &error)) << error.toStdString();
    const QString reference = dir.filePath(QStringLiteral("pixels-reference.jpg"));
    ASSERT_TRUE(CompositeOverWhite(QImage(png)).save(reference));
    ASSERT_TRUE(SavePageImage(png, dir.filePath(QStringLiteral("pixels.jpg"))));
    EXPECT_TRUE(Bytes(dir.filePath(QStringLiteral("pixels.jpg"))) == Bytes(reference));
}

// The image a reader hands out is the caller's: reading the next page of the same size on
// the same thread leaves it as it was read.
TEST(PagePng, ImageReadStaysAsReadWhileTheNextPageIsRead) {
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& rows) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) &&
                    file.write(PngFile(11, 6, StoredStream(rows, 65535))) > 0);
        return file.fileName();
    };
    QByteArray otherRows = PlainRows(11, 6);
    for (qsizetype i = 0; i < otherRows.size(); ++i)
        if (i % (1 + 11 * 4) != 0) otherRows[i] = char(~otherRows[i]);  // not the filter bytes
    const QString first = write(QStringLiteral("first.png"), PlainRows(11, 6));
    const QString second = write(QStringLiteral("second.png"), otherRows);

    const QImage firstRead = ReadPagePngOverWhite(first, qint64(1) << 30);
    ASSERT_FALSE(firstRead.isNull());
    const QImage asRead = firstRead.copy();
    const QImage secondRead = ReadPagePngOverWhite(second, qint64(1) << 30);
    ASSERT_FALSE(secondRead.isNull());
    EXPECT_EQ(secondRead, CompositeOverWhite(QImage(second)));
    EXPECT_NE(secondRead, asRead);
    EXPECT_EQ(firstRead, asRead);
}
