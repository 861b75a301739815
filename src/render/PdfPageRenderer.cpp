#include "render/PdfPageRenderer.h"

#include <QFile>
#include <QtNumeric>
#include <cstddef>

#include "render/MuPdfSteps.h"
#include "render/PageMemory.h"
#include "render/PagePng.h"
#include "render/SavePageImage.h"
#include "render/SharedPdf.h"
#include "run/OutputLayout.h"

namespace dravello {

using Status = RenderOutcome::Status;

namespace {

// The samples of a pixmap rendered in device RGB with alpha, as the page PNG takes them.
PagePixels PixelsOf(fz_context* ctx, fz_pixmap* pixmap) {
    return {fz_pixmap_width(ctx, pixmap),
            fz_pixmap_height(ctx, pixmap),
            fz_pixmap_samples(ctx, pixmap),
            fz_pixmap_stride(ctx, pixmap),
            pixmap->xres,
            pixmap->yres};
}

// The bytes of RGBA pixels over `box`; 0 for an empty box or one too large to count.
std::size_t PixelBytes(const fz_irect& box) {
    const qint64 width = qint64(box.x1) - box.x0, height = qint64(box.y1) - box.y0;
    qint64 bytes = 0;
    if (width <= 0 || height <= 0 || qMulOverflow(width * 4, height, &bytes)) return 0;
    return std::size_t(bytes);
}

}  // namespace

PdfPageRenderer::PdfPageRenderer(const QString& pdfPath) : m_ctx(NewContext()) {
    m_outcome = OpenPdf(m_ctx, pdfPath, &m_doc);
}

PdfPageRenderer::PdfPageRenderer(std::shared_ptr<SharedPdf> pdf)
    : m_shared(std::move(pdf)), m_ctx(fz_clone_context(m_shared->m_ctx)) {
    m_outcome = m_shared->outcome();
    if (!m_ctx) {
        m_outcome.status = Status::NoContext;
        m_outcome.message = RenderFailureLine(Status::NoContext, {});
    }
}

PdfPageRenderer::~PdfPageRenderer() {
    if (m_doc) fz_drop_document(m_ctx, m_doc);
    if (m_ctx) fz_drop_context(m_ctx);
}

PdfPageRenderer::Page PdfPageRenderer::renderPage(int pageIndex, const QString& documentFolder,
                                                  int imageSizeLevel, const QString& imageExtension,
                                                  const QString& pagePngPrefix) {
    Page page;
    const float zoom = float(imageSizeLevel * 100) / 100.0f;
    const fz_matrix matrix = fz_pre_rotate(fz_scale(zoom, zoom), 0);
    const char* error = "";
    fz_display_list* list = nullptr;
    if (!m_shared) {
        list = ListOfPage(m_ctx, m_doc, pageIndex, &error);
    } else {
        // The document serves one thread at a time; drawing its page is done apart.
        std::lock_guard document(m_shared->m_documentMutex);
        list = ListOfPage(m_ctx, m_shared->m_doc, pageIndex, &error);
    }
    const QString pagePng = PageFilePath(pagePngPrefix.isEmpty() ? documentFolder : pagePngPrefix,
                                         pageIndex, QStringLiteral(".png"));
    {
        // The pixels go into memory kept from earlier pages; without it (a page too large to
        // be had) MuPDF allocates them itself and says why it cannot.
        PageMemoryLoan memory;
        fz_pixmap* pixmap = nullptr;
        if (list) {
            const fz_irect box = ListBox(m_ctx, list, matrix);
            const std::size_t bytes = PixelBytes(box);
            pixmap = RenderListInto(m_ctx, list, matrix, box,
                                    bytes > 0 ? memory.pixels(bytes) : nullptr, &error);
            fz_drop_display_list(m_ctx, list);
        }
        if (!pixmap) {
            page.status = Status::CannotRender;
            page.message = RenderFailureLine(page.status, QString::fromUtf8(error));
            return page;
        }
        QString pngError;
        const bool savedPng = WritePagePng(pagePng, PixelsOf(m_ctx, pixmap), &pngError);
        fz_drop_pixmap(m_ctx, pixmap);
        if (!savedPng) {
            page.status = Status::CannotWritePng;
            page.message = RenderFailureLine(page.status, pngError);
            return page;
        }
    }
    const QString pageImage = PageFilePath(documentFolder, pageIndex, imageExtension);
    page.saved = SavePageImage(pagePng, pageImage);
    // With ".png" in the document folder, the page PNG is the page image, which the writer
    // has replaced in place.
    if (pagePng != pageImage) QFile::remove(pagePng);
    return page;
}

}  // namespace dravello
