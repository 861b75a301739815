#pragma once

#include <QString>

#include "render/PdfToImages.h"

struct fz_context;
struct fz_document;

namespace dravello {

// One PDF opened for rendering, with a MuPDF context and document of its own (the context
// has no locks: one thread at a time uses a renderer). It renders single pages into page
// images, exactly as PdfToImages does for each page, so that several renderers, one per
// thread, can share the pages of one document.
class PdfPageRenderer {
  public:
    // Opens `pdfPath` and counts its pages.
    explicit PdfPageRenderer(const QString& pdfPath);
    ~PdfPageRenderer();
    PdfPageRenderer(const PdfPageRenderer&) = delete;
    PdfPageRenderer& operator=(const PdfPageRenderer&) = delete;

    // Rendered with the page count when the PDF opened and has pages; otherwise the failure
    // (NoContext, NoHandlers, CannotOpen, CannotCount, NoPages) and its line, unwritten.
    const RenderOutcome& outcome() const { return m_outcome; }

    // How one page went.
    struct Page {
        RenderOutcome::Status status = RenderOutcome::Status::Rendered;  // or CannotRender,
                                                                         // CannotWritePng
        bool saved = false;  // the writer saved the page image
        QString message;     // the failure line (unwritten)
    };
    // Renders page `pageIndex` at `imageSizeLevel` x 72 px/in into documentFolder + i +
    // ".png", has SavePageImage write documentFolder + i + imageExtension from it, and
    // deletes the page PNG unless the extension contains "png".
    Page renderPage(int pageIndex, const QString& documentFolder, int imageSizeLevel,
                    const QString& imageExtension);

  private:
    fz_context* m_ctx = nullptr;
    fz_document* m_doc = nullptr;
    RenderOutcome m_outcome;
};

// The line of a failure `status`: its text with MuPDF's message `detail` and, for an empty
// document, the page `count`.
QString RenderFailureLine(RenderOutcome::Status status, const QString& detail,
                          const QString& count = {});

}  // namespace dravello
