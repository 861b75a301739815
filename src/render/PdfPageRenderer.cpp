#include "render/PdfPageRenderer.h"

#include <QFile>

#include "render/SavePageImage.h"
#include "run/OutputLayout.h"

extern "C" {
#include <mupdf/fitz.h>
}

namespace dravello {

namespace {

using Status = RenderOutcome::Status;

// The line of each failure; %1 is MuPDF's message (for an empty document the first page
// number) and %2 the page count.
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

// `outcome` ended with `status` and its line.
RenderOutcome Failed(RenderOutcome outcome, Status status, const QString& detail = {},
                     const QString& count = {}) {
    outcome.status = status;
    outcome.message = RenderFailureLine(status, detail, count);
    return outcome;
}

}  // namespace

QString RenderFailureLine(Status status, const QString& detail, const QString& count) {
    for (const auto& row : kFailureLines) {
        // %2 first: the inserted count cannot hold a marker, MuPDF's message could.
        if (row.status == status)
            return QString::fromLatin1(row.format)
                .replace(QLatin1String("%2"), count)
                .replace(QLatin1String("%1"), detail);
    }
    return {};
}

PdfPageRenderer::PdfPageRenderer(const QString& pdfPath) : m_ctx(NewContext()) {
    if (!m_ctx) {
        m_outcome = Failed(m_outcome, Status::NoContext);
        return;
    }
    const char* error = "";
    if (!RegisterHandlers(m_ctx, &error)) {
        m_outcome = Failed(m_outcome, Status::NoHandlers, QString::fromUtf8(error));
        return;
    }
    m_doc = OpenDocument(m_ctx, pdfPath.toUtf8().constData(), &error);
    if (!m_doc) {
        m_outcome = Failed(m_outcome, Status::CannotOpen, QString::fromUtf8(error));
        return;
    }
    const int count = CountPages(m_ctx, m_doc, &error);
    if (count < 0) {
        m_outcome = Failed(m_outcome, Status::CannotCount, QString::fromUtf8(error));
    } else if (count == 0) {
        m_outcome = Failed(m_outcome, Status::NoPages, QStringLiteral("1"), QStringLiteral("0"));
    } else {
        m_outcome.pageCount = count;
    }
}

PdfPageRenderer::~PdfPageRenderer() {
    if (m_doc) fz_drop_document(m_ctx, m_doc);
    if (m_ctx) fz_drop_context(m_ctx);
}

PdfPageRenderer::Page PdfPageRenderer::renderPage(int pageIndex, const QString& documentFolder,
                                                  int imageSizeLevel,
                                                  const QString& imageExtension) {
    Page page;
    const float zoom = float(imageSizeLevel * 100) / 100.0f;
    const fz_matrix matrix = fz_pre_rotate(fz_scale(zoom, zoom), 0);
    const char* error = "";
    fz_pixmap* pixmap = RenderPage(m_ctx, m_doc, pageIndex, matrix, &error);
    if (!pixmap) {
        page.status = Status::CannotRender;
        page.message = RenderFailureLine(page.status, QString::fromUtf8(error));
        return page;
    }
    const QString pagePng = PageFilePath(documentFolder, pageIndex, QStringLiteral(".png"));
    const int savedPng = SavePng(m_ctx, pixmap, pagePng.toUtf8().constData(), &error);
    fz_drop_pixmap(m_ctx, pixmap);
    if (!savedPng) {
        // Whatever part of the file got written (a full disk) is of no use.
        QFile::remove(pagePng);
        page.status = Status::CannotWritePng;
        page.message = RenderFailureLine(page.status, QString::fromUtf8(error));
        return page;
    }
    page.saved = SavePageImage(pagePng, PageFilePath(documentFolder, pageIndex, imageExtension));
    // ".png" names the page PNG itself, which the writer has replaced in place.
    if (!imageExtension.contains(QLatin1String("png"), Qt::CaseSensitive)) QFile::remove(pagePng);
    return page;
}

}  // namespace dravello
