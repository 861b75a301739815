#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "batch/DocumentResult.h"
#include "batch/ProcessorShare.h"
#include "export/ConvertClass.h"
#include "render/PdfToImages.h"

namespace dravello {

class PdfPageRenderer;

// The render stage of a run: the pages of the exported documents on a pool of render
// threads (at the run's priority), one page per task, handed out in list and page order among the
// documents whose export has ended, so that the pages of one document start while another
// is still exported or its last pages render. The exports and the pages share the run's
// processors as ProcessorShare says: a page starts only on a processor no export holds, and
// export threads beyond those the run starts with wait in waitForAnotherExportThread() until
// one more pays off. The threads share each PDF (SharedPdf: one document, and one store of
// fonts and glyphs), and each page is made exactly as PdfToImages makes it. A document is
// reported (in list order) once all its pages exist, with the result, the failure line and
// the files the one-thread run would give it; its PDF is then deleted. Documents are begun in
// list order and their exports may end in any order.
class PagePipeline {
  public:
    // A document whose export has ended.
    struct Document {
        int index = 0;
        DocumentResult result;   // its path and document folder
        ExportOutcome exported;  // how the export ended (Stopped: the run stopped during it)
        QString pdfPath;         // where the export wrote the PDF (or would have)
        QString pagePngPrefix;   // where its page PNGs go (empty: the document folder)
    };
    // Called with each document's result, in list order, on a render thread or in finish().
    using Report = std::function<void(int index, const DocumentResult& result)>;

    // `documents`: how many the run has; `exportThreads`: the export threads it starts with
    // (more may start, see waitForAnotherExportThread()). `stop` is read before every page:
    // once it is set no new page starts, and finish() reports the document in progress as
    // stopped. At most `underWay` documents are begun and not yet rendered (exported or
    // exporting, and holding a PDF or about to); a document rendered holds only its result
    // until the documents before it are reported, and at most kMostUnreported documents are
    // begun and not yet reported. So a document whose export hangs holds up the reports after
    // it, but not the exports and pages of the next ones.
    PagePipeline(int threads, int documents, int exportThreads, int imageSizeLevel,
                 QString imageExtension, const std::atomic<bool>& stop, Report report,
                 int underWay = 2);
    ~PagePipeline();
    PagePipeline(const PagePipeline&) = delete;
    PagePipeline& operator=(const PagePipeline&) = delete;

    // Documents rendered and waiting for an earlier one's report: each holds its result (a few
    // hundred bytes), its pages are in their folder already.
    static constexpr int kMostUnreported = 4096;

    // Waits until the next document may be begun and reserves its place, for begin() or
    // cancel(). False, at once, after a stop.
    bool reserve();
    void cancel();
    // Begins the next document in list order, whose export is about to start, in the place
    // reserved for it; `result` holds its path and the document folder claimed for it;
    // `firstOfItsThread`: the first document of its export thread.
    void begin(int index, DocumentResult result, bool firstOfItsThread);
    // The export of a begun document has ended (it opens the PDF to count its pages).
    void add(Document document);
    // For an export thread beyond those the run starts with, before its first document: waits
    // until one more export thread pays off (true) or none would get a document (false: none
    // left, or a stop).
    bool waitForAnotherExportThread();
    // Waits until every document begun is reported (all must have been added); after a stop,
    // until the pages in flight have ended, and then reports the document in progress as
    // stopped. Documents after it leave nothing behind: their PDFs, pages and the folders
    // claimed for them are removed. Ends the threads.
    void finish();

  private:
    struct Job;
    struct Task;

    void renderLoop();
    // The next page to render; false when the thread is to end. While there is none, the
    // thread's `renderer` (of a document it has finished with) is let go.
    bool takeTask(Task* task, std::unique_ptr<PdfPageRenderer>& renderer);
    void endTask(const Task& task, bool saved, RenderOutcome::Status status, QString message);
    // Reports the documents at the front that are complete; after a stop, the first one
    // whose pages in flight have ended, as stopped. Called with the lock held.
    void reportReadyLocked();
    void concludeLocked(Job& job, bool stopped);
    // A document whose pages have all ended lets go of its PDF at once.
    void releasePdfIfRenderedLocked(Job& job);
    bool roomLocked() const;
    int documentsLeftLocked() const;
    // The first document with a page to hand out (null: none, or the run stopped).
    Job* pageToStartLocked() const;
    // Tells the share what is under way after a change.
    void noteChangeLocked();
    // Removes what a document that will never be reported left: its PDF, its pages and its
    // folder.
    void discardLocked(Job& job);

    const int m_documents;
    const int m_imageSizeLevel;
    const int m_underWay;
    const QString m_imageExtension;
    const std::atomic<bool>& m_stop;
    const Report m_report;
    const bool m_idle;  // the worker that made the pipeline runs at the idle priority

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Job>> m_jobs;  // added and not yet reported, in list order
    int m_reserved = 0;                       // places reserved and not yet begun
    int m_begun = 0;                          // documents begun
    int m_exporting = 0;                      // begun and not yet added
    int m_rendering = 0;                      // pages handed out and not yet ended
    bool m_finishing = false;                 // no document will be added
    bool m_abandoned = false;                 // destroyed before finish(): the threads just end
    bool m_stoppedReported = false;           // the run stopped and its last report was made
    ProcessorShare m_share;
    std::vector<std::thread> m_threads;
};

}  // namespace dravello
