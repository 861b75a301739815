// Time per page of the page stage: MuPDF rendering, the page PNG save, and the image writer's
// load, composite and encode for each output format, on text-dense A4 pages (or on the pages
// of the PDFs given): the page PNG as MuPDF's own writer and the general image reader made it,
// against the page PNG's own writer and reader. Then the whole
// page stage (render, page PNG, JPG page image) on 1, 2 and 4 threads, two ways of sharing
// the PDF among them: a MuPDF context and document per thread, or one shared document whose
// pages the threads turn into display lists one at a time and draw on clones of its context
// (SharedPdf, as the run's render threads do). For PDFs given, the CPU time of rendering and
// of making the JPG page image, for each PDF.
//
//   bench_render_pages [PAGES [LEVEL [PDF...]]]   (defaults: 15 pages, level 2 = 144 px/in)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

#include "PdfFixtures.h"
#include "render/PagePng.h"
#include "render/PdfPageRenderer.h"
#include "render/PdfToImages.h"
#include "render/SavePageImage.h"
#include "render/SharedPdf.h"
#include "run/OutputLayout.h"

extern "C" {
#include <mupdf/fitz.h>
}

using namespace dravello;

namespace {

constexpr float kA4Width = 595;
constexpr float kA4Height = 842;

// One page as an office document prints it: a heading, a table grid and about fifty lines
// of 10 pt text; the background is left unpainted, as office exports leave it.
void DrawPage(fz_context* ctx, fz_device* dev, fz_font* font, int pageIndex) {
    static const float kBlack[3] = {0, 0, 0};
    static const float kGrey[3] = {0.85f, 0.85f, 0.9f};
    fz_path* volatile grid = nullptr;
    fz_text* volatile text = nullptr;
    fz_try(ctx) {
        grid = fz_new_path(ctx);
        for (int row = 0; row < 6; ++row)
            fz_rectto(ctx, grid, 72, 110 + row * 18, 523, 126 + row * 18);
        fz_fill_path(ctx, dev, grid, 0, fz_identity, fz_device_rgb(ctx), kGrey, 1,
                     fz_default_color_params);
        text = fz_new_text(ctx);
        char line[128];
        fz_snprintf(line, sizeof line, "Chapter %d: quarterly report of the regional office",
                    pageIndex + 1);
        fz_show_string(ctx, text, font, fz_make_matrix(16, 0, 0, -16, 72, 90), line, 0, 0,
                       FZ_BIDI_LTR, FZ_LANG_UNSET);
        for (int l = 0; l < 50; ++l) {
            fz_snprintf(line, sizeof line,
                        "%d.%d The figures in this line are sample text, set in ten point type %d.",
                        pageIndex + 1, l + 1, l * 37 % 1000);
            fz_show_string(ctx, text, font, fz_make_matrix(10, 0, 0, -10, 72, 240 + l * 11.5f),
                           line, 0, 0, FZ_BIDI_LTR, FZ_LANG_UNSET);
        }
        fz_fill_text(ctx, dev, text, fz_identity, fz_device_rgb(ctx), kBlack, 1,
                     fz_default_color_params);
    }
    fz_always(ctx) {
        fz_drop_text(ctx, text);
        fz_drop_path(ctx, grid);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

fz_document* OpenPdf(fz_context* ctx, const char* path) {
    fz_document* volatile doc = nullptr;
    fz_try(ctx) {
        fz_register_document_handlers(ctx);
        doc = fz_open_document(ctx, path);
    }
    fz_catch(ctx) doc = nullptr;
    return doc;
}

fz_pixmap* Render(fz_context* ctx, fz_document* doc, int page, fz_matrix matrix) {
    fz_pixmap* volatile pixmap = nullptr;
    fz_try(ctx) pixmap =
        fz_new_pixmap_from_page_number(ctx, doc, page, matrix, fz_device_rgb(ctx), 1);
    fz_catch(ctx) pixmap = nullptr;
    return pixmap;
}

int SavePng(fz_context* ctx, fz_pixmap* pixmap, const char* path) {
    int ok = 1;
    fz_try(ctx) fz_save_pixmap_as_png(ctx, pixmap, path);
    fz_catch(ctx) ok = 0;
    return ok;
}

// Wall-clock and CPU milliseconds of the steps; on a shared machine the CPU time is the
// steadier figure.
struct Cost {
    double wallMs = 0;
    double cpuMs = 0;
    Cost& operator+=(const Cost& other) {
        wallMs += other.wallMs;
        cpuMs += other.cpuMs;
        return *this;
    }
};

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

Cost Time(const std::function<void()>& step) {
    QElapsedTimer timer;
    const double cpuStart = ThreadCpuMs();
    timer.start();
    step();
    return {double(timer.nsecsElapsed()) / 1e6, ThreadCpuMs() - cpuStart};
}

void Row(const char* name, const Cost& total, int pages) {
    std::printf("  %-40s %8.1f %8.1f\n", name, total.wallMs / pages, total.cpuMs / pages);
}

// Seconds for the whole page stage of `pages` pages on `threads` threads: each with a
// context and document of its own, or all drawing display lists of one shared document.
double PageStage(const QString& pdf, const QString& folder, int pages, int level, int threads,
                 bool shared) {
    std::atomic<int> next{0};
    QElapsedTimer timer;
    timer.start();
    const auto sharedPdf = shared ? std::make_shared<SharedPdf>(pdf) : nullptr;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            const auto renderer = shared ? std::make_unique<PdfPageRenderer>(sharedPdf)
                                         : std::make_unique<PdfPageRenderer>(pdf);
            for (int page = next++; page < pages; page = next++)
                renderer->renderPage(page, folder, level, ".jpg");
        });
    for (std::thread& thread : pool) thread.join();
    return double(timer.nsecsElapsed()) / 1e9;
}

const char* const kFormats[] = {".jpg", ".png", ".bmp"};

// The steps of the page stage after rendering, per page, both ways: before (MuPDF's PNG
// writer, the general image reader, compositing) and after (the page PNG's own writer and
// reader, compositing as it reads), with the encoder of each format.
struct Costs {
    Cost render, mupdfPng, ownPng;
    Cost load[3], composite[3], encode[3], ownLoad[3], ownEncode[3];
};

// One page both ways, each page PNG living only while its page converts, as in a run.
void ConvertPage(fz_context* ctx, fz_pixmap* pixmap, const QString& folder, Costs& costs) {
    const QString png = folder + "page.png";
    costs.mupdfPng += Time([&] { SavePng(ctx, pixmap, png.toUtf8().constData()); });
    for (int f = 0; f < 3; ++f) {
        QImage image;
        costs.load[f] += Time([&] { image = QImage(png); });
        costs.composite[f] += Time([&] { image = CompositeOverWhite(std::move(image)); });
        costs.encode[f] += Time([&] { image.save(folder + "out" + kFormats[f]); });
    }
    QFile::remove(png);
    const PagePixels pixels{fz_pixmap_width(ctx, pixmap),
                            fz_pixmap_height(ctx, pixmap),
                            pixmap->samples,
                            pixmap->stride,
                            pixmap->xres,
                            pixmap->yres};
    QString error;
    costs.ownPng += Time([&] { WritePagePng(png, pixels, &error); });
    // A JPEG is encoded while the page PNG is read (the page image writer); the other
    // formats from the page read whole.
    costs.ownLoad[0] += Time([&] { SavePageImage(png, folder + "out" + kFormats[0]); });
    for (int f = 1; f < 3; ++f) {
        QImage image;
        costs.ownLoad[f] += Time([&] { image = ReadPagePngOverWhite(png, qint64(1) << 34); });
        costs.ownEncode[f] += Time([&] { image.save(folder + "out" + kFormats[f]); });
    }
    QFile::remove(png);
}

void Rows(const Costs& costs, int pages) {
    Row("MuPDF render (RGBA pixmap)", costs.render, pages);
    Row("page PNG save, before (MuPDF's writer)", costs.mupdfPng, pages);
    Row("page PNG save, after (own writer)", costs.ownPng, pages);
    for (int f = 0; f < 3; ++f) {
        std::printf("writer %s\n", kFormats[f]);
        Row("  load (QImage), MuPDF's page PNG", costs.load[f], pages);
        Row("  composite over white", costs.composite[f], pages);
        Row("  encode", costs.encode[f], pages);
        if (f == 0) {
            Row("  load, composite and encode row by row", costs.ownLoad[f], pages);
        } else {
            Row("  load and composite, own page PNG", costs.ownLoad[f], pages);
            Row("  encode", costs.ownEncode[f], pages);
        }
        Cost before = costs.render;
        for (const Cost& step :
             {costs.mupdfPng, costs.load[f], costs.composite[f], costs.encode[f]})
            before += step;
        Cost after = costs.render;
        for (const Cost& step : {costs.ownPng, costs.ownLoad[f], costs.ownEncode[f]}) after += step;
        Row("  page stage, before", before, pages);
        Row("  page stage, after", after, pages);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int pages = argc > 1 ? std::atoi(argv[1]) : 15;
    const int level = argc > 2 ? std::atoi(argv[2]) : 2;
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    QStringList pdfs;
    for (int i = 3; i < argc; ++i) pdfs << QString::fromLocal8Bit(argv[i]);
    if (pdfs.isEmpty()) {
        pdfs << dir.filePath("bench.pdf");
        if (!test::WritePdf(pdfs.first(), pages, kA4Width, kA4Height, DrawPage)) {
            std::fprintf(stderr, "cannot write the benchmark PDF\n");
            return 1;
        }
    }

    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
    fz_set_warning_callback(ctx, nullptr, nullptr);
    fz_set_error_callback(ctx, nullptr, nullptr);
    const fz_matrix matrix = fz_pre_rotate(fz_scale(float(level), float(level)), 0);
    Costs costs;
    int width = 0, height = 0, page = 0;
    QStringList perPdf;  // the page stage of each PDF given, as a JPG run makes it
    for (const QString& pdf : pdfs) {
        const Costs before = costs;
        const int firstPage = page;
        fz_document* doc = OpenPdf(ctx, pdf.toUtf8().constData());
        if (!doc) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(pdf));
            return 1;
        }
        const int count = fz_count_pages(ctx, doc);
        for (int i = 0; i < count && (argc > 3 || page < pages); ++i, ++page) {
            fz_pixmap* pixmap = nullptr;
            costs.render += Time([&] { pixmap = Render(ctx, doc, i, matrix); });
            width = fz_pixmap_width(ctx, pixmap);
            height = fz_pixmap_height(ctx, pixmap);
            ConvertPage(ctx, pixmap, folder, costs);
            fz_drop_pixmap(ctx, pixmap);
        }
        fz_drop_document(ctx, doc);
        const double encodeMs = costs.ownPng.cpuMs + costs.ownLoad[0].cpuMs +
                                costs.ownEncode[0].cpuMs - before.ownPng.cpuMs -
                                before.ownLoad[0].cpuMs - before.ownEncode[0].cpuMs;
        perPdf << QStringLiteral("  %1 %2 %3 %4")
                      .arg(QFileInfo(pdf).completeBaseName(), -12)
                      .arg(page - firstPage, 5)
                      .arg(costs.render.cpuMs - before.render.cpuMs, 9, 'f', 0)
                      .arg(encodeMs, 9, 'f', 0);
    }
    fz_drop_context(ctx);
    pages = page;
    const QString pdf = pdfs.first();
    std::printf("%d pages at level %d (the last %d x %d px), ms per page: wall, CPU\n", pages,
                level, width, height);
    Rows(costs, pages);
    if (argc > 3) {
        std::printf("per PDF, CPU ms: render, then page PNG, its reading and the JPG\n");
        std::printf("  %-12s %5s %9s %9s\n", "pdf", "pages", "render", "encode");
        for (const QString& line : perPdf) std::printf("%s\n", qPrintable(line));
    }

    const int firstPages = PdfPageRenderer(pdf).outcome().pageCount;
    std::printf("whole page stage (PdfToImages) of %s\n", qPrintable(QFileInfo(pdf).fileName()));
    for (const char* format : kFormats) {
        const QString out = dir.filePath(QString::fromLatin1(format + 1)) + "/";
        QDir().mkpath(out);
        RenderOutcome outcome;
        const Cost stage = Time([&] { outcome = PdfToImages(pdf, out, level, format); });
        char name[64];
        std::snprintf(name, sizeof name, "  %s (%d pages written)", format, outcome.pagesWritten);
        Row(name, stage, firstPages);
    }

    std::printf("whole page stage (.jpg) on threads, pages per second (speed-up)\n");
    std::printf("  %-8s %22s %22s\n", "threads", "context per thread", "display lists");
    double base[2] = {0, 0};
    for (int threads : {1, 2, 4}) {
        const QString out = dir.filePath(QStringLiteral("threads-%1").arg(threads)) + "/";
        QDir().mkpath(out);
        const double rates[2] = {
            firstPages / PageStage(pdf, out, firstPages, level, threads, false),
            firstPages / PageStage(pdf, out, firstPages, level, threads, true)};
        if (threads == 1) std::copy(rates, rates + 2, base);
        std::printf("  %-8d %14.1f (%4.2fx) %14.1f (%4.2fx)\n", threads, rates[0],
                    rates[0] / base[0], rates[1], rates[1] / base[1]);
    }
    return 0;
}
