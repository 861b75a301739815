/*
 * Opens a PDF under a MuPDF context whose lock callbacks map each lock number to its own mutex in
 * Locks.
 */
#include "render/SharedPdf.h"

#include "render/MuPdfSteps.h"

namespace dravello {

// MuPDF's locks for contexts that share one store.
struct SharedPdf::Locks {
    std::mutex mutexes[FZ_LOCK_MAX];
    fz_locks_context context{this, &Lock, &Unlock};

    static void Lock(void* user, int lock) { static_cast<Locks*>(user)->mutexes[lock].lock(); }
    static void Unlock(void* user, int lock) { static_cast<Locks*>(user)->mutexes[lock].unlock(); }
};

SharedPdf::SharedPdf(const QString& pdfPath)
    : m_locks(std::make_unique<Locks>()), m_ctx(NewContext(&m_locks->context)) {
    m_outcome = OpenPdf(m_ctx, pdfPath, &m_doc);
}

SharedPdf::~SharedPdf() {
    // The document goes first because dropping it needs a live context; m_locks outlives this
    // body, so both drops can still lock.
    if (m_doc) fz_drop_document(m_ctx, m_doc);
    if (m_ctx) fz_drop_context(m_ctx);
}

}  // namespace dravello
