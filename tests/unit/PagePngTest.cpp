#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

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

}  // namespace

TEST(PagePng, PageImagesAreThoseOfMuPdfsOwnPngWriterAtEverySizeAndFormat) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("colour.pdf");
    constexpr int kPages = 2;
    ASSERT_TRUE(test::WritePdf(pdf, kPages, 420, 460, DrawColourfulPage));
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
