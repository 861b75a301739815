#pragma once

// The MuPDF steps of the rasteriser, each a small C-style function that keeps its
// fz_try/fz_catch to itself and, on failure, returns 0 / nullptr / -1 and points `error` at
// MuPDF's message, which stays valid until the next error in the same context.

#include <QString>

#include "render/PdfToImages.h"

extern "C" {
#include <mupdf/fitz.h>
}

namespace dravello {

// A context with an unlimited store, with `locks` (for contexts cloned for other threads) or
// without; MuPDF's own printing of warnings and errors is off.
fz_context* NewContext(const fz_locks_context* locks = nullptr);
int RegisterHandlers(fz_context* ctx, const char** error);
fz_document* OpenDocument(fz_context* ctx, const char* path, const char** error);
int CountPages(fz_context* ctx, fz_document* doc, const char** error);
// The page as a display list, which another thread can render through a clone of `ctx`.
fz_display_list* ListOfPage(fz_context* ctx, fz_document* doc, int pageIndex, const char** error);
// The pixels that `list` covers when drawn through `matrix`.
fz_irect ListBox(fz_context* ctx, fz_display_list* list, fz_matrix matrix);
// Draws `list` through `matrix` into an RGB pixmap with alpha over `box`, cleared first. Its
// samples are `samples` (4 bytes a pixel, rows one after the other), which stay the caller's
// and must outlive it; with null ones the pixmap has samples of its own.
fz_pixmap* RenderListInto(fz_context* ctx, fz_display_list* list, fz_matrix matrix, fz_irect box,
                          unsigned char* samples, const char** error);

// Registers the document handlers in `ctx`, opens `pdfPath` into `*doc` and counts its pages:
// Rendered with the page count, or the failure with its line (unwritten). `ctx` may be null
// (it could not be created).
RenderOutcome OpenPdf(fz_context* ctx, const QString& pdfPath, fz_document** doc);

// The line of a failure `status`: its text with MuPDF's message `detail` and, for an empty
// document, the page `count`.
QString RenderFailureLine(RenderOutcome::Status status, const QString& detail,
                          const QString& count = {});

}  // namespace dravello
