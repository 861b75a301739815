#pragma once

#include <QString>
#include <memory>
#include <mutex>

#include "render/PdfToImages.h"

struct fz_context;
struct fz_document;

namespace dravello {

// A PDF opened once for several render threads: one document in a MuPDF context with locks,
// whose store (fonts, images, glyphs) the threads share through clones of the context. The
// document itself serves one thread at a time: a thread turns a page into a display list
// under the document's lock, and draws that list on its own (PdfPageRenderer).
class SharedPdf {
  public:
    // Opens `pdfPath` and counts its pages.
    explicit SharedPdf(const QString& pdfPath);
    ~SharedPdf();
    SharedPdf(const SharedPdf&) = delete;
    SharedPdf& operator=(const SharedPdf&) = delete;

    // As PdfPageRenderer::outcome().
    const RenderOutcome& outcome() const { return m_outcome; }

  private:
    friend class PdfPageRenderer;
    struct Locks;

    std::unique_ptr<Locks> m_locks;  // before the context, which uses them to its end
    fz_context* m_ctx = nullptr;
    fz_document* m_doc = nullptr;
    std::mutex m_documentMutex;  // one thread at a time reads the document
    RenderOutcome m_outcome;
};

}  // namespace dravello
