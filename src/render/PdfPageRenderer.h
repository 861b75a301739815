#pragma once

#include <QString>
#include <memory>

#include "render/PdfToImages.h"

struct fz_context;
struct fz_document;

namespace dravello {

class SharedPdf;

// Renders single pages of a PDF into page images, each exactly as PdfToImages makes it. It is
// used by one thread at a time. It either opens the PDF in a MuPDF context and document of its
// own (a context without locks), or draws the pages of a SharedPdf through a clone of its
// context, so that several threads share one document.
class PdfPageRenderer {
  public:
    // Opens `pdfPath` and counts its pages.
    explicit PdfPageRenderer(const QString& pdfPath);
    // Renders the pages of `pdf` (which must have opened).
    explicit PdfPageRenderer(std::shared_ptr<SharedPdf> pdf);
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
    // Renders page `pageIndex` at `imageSizeLevel` x 72 px/in into the page PNG
    // pagePngPrefix + i + ".png" (the prefix is the document folder when it is empty), has
    // SavePageImage write documentFolder + i + imageExtension from it, and deletes the page
    // PNG unless it is that page image itself.
    Page renderPage(int pageIndex, const QString& documentFolder, int imageSizeLevel,
                    const QString& imageExtension, const QString& pagePngPrefix = {});

  private:
    std::shared_ptr<SharedPdf> m_shared;  // the shared document, or none
    fz_context* m_ctx = nullptr;          // its own, or a clone of the shared one
    fz_document* m_doc = nullptr;         // its own (the shared one is m_shared's)
    RenderOutcome m_outcome;
};

}  // namespace dravello
