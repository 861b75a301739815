/*
 * Takes one renderer through a PDF page by page and folds each page's result into a single
 * outcome, whose status also decides whether the loop goes on.
 */
#include "render/PdfToImages.h"

#include <cstdio>

#include "render/PdfPageRenderer.h"

namespace dravello {

void WriteRenderFailureLine(const RenderOutcome& outcome) {
    if (outcome.message.isEmpty()) return;
    std::fprintf(stderr, "%s\n", outcome.message.toUtf8().constData());
    std::fflush(stderr);
}

RenderOutcome PdfToImages(const QString& pdfPath, const QString& documentFolder, int imageSizeLevel,
                          const QString& imageExtension, const std::function<bool()>& shouldStop,
                          const QString& pagePngPrefix) {
    PdfPageRenderer pdf(pdfPath);
    RenderOutcome outcome = pdf.outcome();
    // When the PDF did not open, the status is already a failure: no page is tried, and its line
    // is still written below.
    for (int i = 0; outcome.status == RenderOutcome::Status::Rendered && i < outcome.pageCount;
         ++i) {
        if (shouldStop && shouldStop()) {
            outcome.status = RenderOutcome::Status::Stopped;
            return outcome;
        }
        const PdfPageRenderer::Page page =
            pdf.renderPage(i, documentFolder, imageSizeLevel, imageExtension, pagePngPrefix);
        // The changed status ends the loop at its next test: if page index 2 fails after two
        // saves, pagesWritten stays 2.
        if (page.status != RenderOutcome::Status::Rendered) {
            outcome.status = page.status;
            outcome.message = page.message;
        }
        // A failed save leaves the status at Rendered, so the later pages still get their turn.
        if (page.saved) ++outcome.pagesWritten;
    }
    WriteRenderFailureLine(outcome);
    return outcome;
}

}  // namespace dravello
