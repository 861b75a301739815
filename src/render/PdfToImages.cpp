#include "render/PdfToImages.h"

#include <QByteArray>
#include <QFile>
#include <cstdio>

#include "render/SavePageImage.h"
#include "run/OutputLayout.h"

extern "C" {
#include <mupdf/fitz.h>
}

namespace dravello {

namespace {

using Status = RenderOutcome::Status;

// The line written to stderr for each failure; %1 is MuPDF's message (for an empty document
// the first page number) and %2 the page count.
struct FailureLine {
    Status status;
    const char* format;
};
constexpr FailureLine kFailureLines[] = {
    {Status::NoContext, "cannot create mupdf context"},
    {Status::NoHandlers, "cannot register document handlers: %1"},
    {Status::CannotOpen, "cannot open document: %1"},
    {Status::CannotCount, "cannot count number of pages: %1"},
    {Status::NoPages, "page number out of range: %1 (page count %2)"},
    {Status::CannotRender, "cannot render page: %1"},
    {Status::CannotWritePng, "cannot save page: %1"},
};

// Ends `outcome` with `status`: fills in its line and writes that line to stderr.
RenderOutcome Fail(RenderOutcome outcome, Status status, const QString& detail = {},
                   const QString& count = {}) {
    for (const auto& row : kFailureLines) {
        // %2 first: the inserted count cannot hold a marker, MuPDF's message could.
        if (row.status == status)
            outcome.message = QString::fromLatin1(row.format)
                                  .replace(QLatin1String("%2"), count)
                                  .replace(QLatin1String("%1"), detail);
    }
    outcome.status = status;
    std::fprintf(stderr, "%s\n", outcome.message.toUtf8().constData());
    std::fflush(stderr);
    return outcome;
}

// The MuPDF steps. Each one keeps its fz_try/fz_catch to itself and, on failure, returns
// 0 / nullptr / -1 and points `error` at MuPDF's message, which stays valid until the next
// error in the same context.

fz_context* NewContext() {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
    // MuPDF would print every warning and every error it throws on stderr as well; the only
    // lines there are this program's own, one per failure.
    if (ctx) {
        fz_set_warning_callback(ctx, nullptr, nullptr);
        fz_set_error_callback(ctx, nullptr, nullptr);
    }
    return ctx;
}

int RegisterHandlers(fz_context* ctx, const char** error) {
    int ok = 1;
    fz_try(ctx) fz_register_document_handlers(ctx);
    fz_catch(ctx) {
        *error = fz_caught_message(ctx);
        ok = 0;
    }
    return ok;
}

fz_document* OpenDocument(fz_context* ctx, const char* path, const char** error) {
    fz_document* volatile doc = nullptr;
    fz_try(ctx) doc = fz_open_document(ctx, path);
    fz_catch(ctx) {
        *error = fz_caught_message(ctx);
        doc = nullptr;
    }
    return doc;
}

int CountPages(fz_context* ctx, fz_document* doc, const char** error) {
    volatile int count = -1;
    fz_try(ctx) count = fz_count_pages(ctx, doc);
    fz_catch(ctx) {
        *error = fz_caught_message(ctx);
        count = -1;
    }
    return count;
}

fz_pixmap* RenderPage(fz_context* ctx, fz_document* doc, int pageIndex, fz_matrix matrix,
                      const char** error) {
    fz_pixmap* volatile pixmap = nullptr;
    fz_try(ctx) pixmap =
        fz_new_pixmap_from_page_number(ctx, doc, pageIndex, matrix, fz_device_rgb(ctx), 1);
    fz_catch(ctx) {
        *error = fz_caught_message(ctx);
        pixmap = nullptr;
    }
    return pixmap;
}

int SavePng(fz_context* ctx, fz_pixmap* pixmap, const char* path, const char** error) {
    int ok = 1;
    fz_try(ctx) fz_save_pixmap_as_png(ctx, pixmap, path);
    fz_catch(ctx) {
        *error = fz_caught_message(ctx);
        ok = 0;
    }
    return ok;
}

// Renders the pages of an open document one after another; see PdfToImages.
RenderOutcome RenderPages(fz_context* ctx, fz_document* doc, RenderOutcome outcome,
                          const QString& documentFolder, int imageSizeLevel,
                          const QString& imageExtension, const std::function<bool()>& shouldStop) {
    const char* error = "";
    outcome.pageCount = CountPages(ctx, doc, &error);
    if (outcome.pageCount < 0) {
        outcome.pageCount = 0;
        return Fail(outcome, Status::CannotCount, QString::fromUtf8(error));
    }
    if (outcome.pageCount == 0)
        return Fail(outcome, Status::NoPages, QStringLiteral("1"),
                    QString::number(outcome.pageCount));

    const float zoom = float(imageSizeLevel * 100) / 100.0f;
    const fz_matrix matrix = fz_pre_rotate(fz_scale(zoom, zoom), 0);
    // ".png" names the page PNG itself, which the writer then replaces in place.
    const bool keepPagePng = imageExtension.contains(QLatin1String("png"), Qt::CaseSensitive);
    for (int i = 0; i < outcome.pageCount; ++i) {
        if (shouldStop && shouldStop()) {
            outcome.status = Status::Stopped;
            return outcome;
        }
        fz_pixmap* pixmap = RenderPage(ctx, doc, i, matrix, &error);
        if (!pixmap) return Fail(outcome, Status::CannotRender, QString::fromUtf8(error));
        const QString pagePng = PageFilePath(documentFolder, i, QStringLiteral(".png"));
        const int saved = SavePng(ctx, pixmap, pagePng.toUtf8().constData(), &error);
        fz_drop_pixmap(ctx, pixmap);
        if (!saved) {
            // Whatever part of the file got written (a full disk) is of no use.
            QFile::remove(pagePng);
            return Fail(outcome, Status::CannotWritePng, QString::fromUtf8(error));
        }
        if (SavePageImage(pagePng, PageFilePath(documentFolder, i, imageExtension)))
            ++outcome.pagesWritten;
        if (!keepPagePng) QFile::remove(pagePng);
    }
    return outcome;
}

}  // namespace

RenderOutcome PdfToImages(const QString& pdfPath, const QString& documentFolder, int imageSizeLevel,
                          const QString& imageExtension, const std::function<bool()>& shouldStop) {
    RenderOutcome outcome;
    fz_context* ctx = NewContext();
    if (!ctx) return Fail(outcome, Status::NoContext);

    const char* error = "";
    if (!RegisterHandlers(ctx, &error)) {
        outcome = Fail(outcome, Status::NoHandlers, QString::fromUtf8(error));
    } else if (fz_document* doc = OpenDocument(ctx, pdfPath.toUtf8().constData(), &error)) {
        outcome = RenderPages(ctx, doc, outcome, documentFolder, imageSizeLevel, imageExtension,
                              shouldStop);
        fz_drop_document(ctx, doc);
    } else {
        outcome = Fail(outcome, Status::CannotOpen, QString::fromUtf8(error));
    }
    fz_drop_context(ctx);
    return outcome;
}

}  // namespace dravello
