#pragma once

#include <QString>
#include <functional>

namespace dravello {

// How a call of PdfToImages ended. `pagesWritten` counts the page images the writer
// saved; `message` is the line written to stderr for a failure (without the newline).
struct RenderOutcome {
    enum class Status {
        Rendered,        // every page was rendered (some saves may still have failed)
        NoContext,       // "cannot create mupdf context"
        NoHandlers,      // "cannot register document handlers: ..."
        CannotOpen,      // "cannot open document: ..."
        CannotCount,     // "cannot count number of pages: ..."
        NoPages,         // "page number out of range: 1 (page count 0)"
        CannotRender,    // "cannot render page: ..."
        CannotWritePng,  // "cannot save page: ..." (the page PNG could not be written)
        Stopped,         // the caller asked to stop between pages
    };
    Status status = Status::Rendered;
    int pageCount = 0;     // pages in the PDF (0 when it could not be counted)
    int pagesWritten = 0;  // page images saved
    QString message;
};

// Renders every page of `pdfPath` at `imageSizeLevel` x 72 pixels per inch into
// documentFolder + i + ".png" (or pagePngPrefix + i + ".png", when given) and has
// SavePageImage write documentFolder + i + imageExtension from it; the page PNG is deleted
// unless it is that page image.
// Failures are written to stderr as one line each and end the call; MuPDF's own warnings
// and error printing are silenced, so those lines are the only output.
// `shouldStop`, when set, is asked before each page.
RenderOutcome PdfToImages(const QString& pdfPath, const QString& documentFolder, int imageSizeLevel,
                          const QString& imageExtension,
                          const std::function<bool()>& shouldStop = {},
                          const QString& pagePngPrefix = {});

// Writes the outcome's failure line (its message) to stderr; nothing when it has none.
void WriteRenderFailureLine(const RenderOutcome& outcome);

}  // namespace dravello
