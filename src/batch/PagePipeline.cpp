#include "batch/PagePipeline.h"

#include <QFile>
#include <chrono>
#include <climits>

#include "platform/ThreadPriority.h"
#include "render/PdfPageRenderer.h"
#include "render/SharedPdf.h"
#include "run/OutputLayout.h"

namespace dravello {

namespace {

using Status = RenderOutcome::Status;

constexpr auto kStopPoll = std::chrono::milliseconds(50);

}  // namespace

struct PagePipeline::Job {
    Document document;
    ProcessorShare::Clock::time_point exportBegun;
    bool firstOfItsThread = false;   // the first document of its export thread
    bool exported = false;           // add() has brought the export's end
    bool rendered = false;           // every page ended, and the PDF is gone
    std::shared_ptr<SharedPdf> pdf;  // the open PDF, which the render threads share
    RenderOutcome opened;  // the PDF's page count, or why it cannot be rendered (with its line)
    int nextPage = 0;      // the next page to hand out
    int inFlight = 0;      // pages handed out and not yet ended
    int firstFailure = INT_MAX;  // the lowest page that could not be rendered or saved as PNG
    Status failure = Status::Rendered;
    QString failureLine;
    std::vector<bool> saved;  // by page: the page image was written

    int pageCount() const { return opened.status == Status::Rendered ? opened.pageCount : 0; }
    // A failed page ends the document, as in the one-thread run: no later page is started.
    bool allHandedOut() const { return nextPage >= pageCount() || firstFailure != INT_MAX; }
};

struct PagePipeline::Task {
    Job* job = nullptr;
    int page = 0;
};

PagePipeline::PagePipeline(int threads, int documents, int exportThreads, int imageSizeLevel,
                           QString imageExtension, const std::atomic<bool>& stop, Report report,
                           int underWay)
    : m_documents(documents),
      m_imageSizeLevel(imageSizeLevel),
      m_underWay(std::max(underWay, 1)),
      m_imageExtension(std::move(imageExtension)),
      m_stop(stop),
      m_report(std::move(report)),
      m_idle(ThreadIsIdle()),
      m_share(threads, exportThreads, ProcessorShare::Clock::now()) {
    for (int i = 0; i < std::max(threads, 1); ++i) m_threads.emplace_back([this] { renderLoop(); });
}

PagePipeline::~PagePipeline() {
    {
        std::lock_guard lock(m_mutex);
        m_finishing = true;
        m_abandoned = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads)
        if (thread.joinable()) thread.join();
    for (const auto& job : m_jobs) QFile::remove(job->document.pdfPath);
}

bool PagePipeline::roomLocked() const {
    int underWay = m_reserved;
    for (const auto& job : m_jobs) underWay += job->rendered ? 0 : 1;
    return underWay < m_underWay &&
           static_cast<int>(m_jobs.size()) + m_reserved < kMostUnreported;
}

int PagePipeline::documentsLeftLocked() const {
    return m_documents - m_begun - m_reserved;
}

PagePipeline::Job* PagePipeline::pageToStartLocked() const {
    if (m_stop.load()) return nullptr;
    for (const auto& job : m_jobs)
        if (job->exported && !job->allHandedOut()) return job.get();
    return nullptr;
}

void PagePipeline::noteChangeLocked() {
    // Whether a page waits matters only while a processor is free for it.
    const bool pageWaiting =
        m_share.mayRender(m_exporting, m_rendering) && pageToStartLocked() != nullptr;
    m_share.changed(ProcessorShare::Clock::now(), m_exporting, m_rendering, pageWaiting,
                    documentsLeftLocked());
}

bool PagePipeline::reserve() {
    std::unique_lock lock(m_mutex);
    while (!roomLocked() && !m_stop.load()) m_changed.wait_for(lock, kStopPoll);
    if (m_stop.load()) return false;
    ++m_reserved;
    noteChangeLocked();
    return true;
}

void PagePipeline::cancel() {
    {
        std::lock_guard lock(m_mutex);
        --m_reserved;
        noteChangeLocked();
    }
    m_changed.notify_all();
}

void PagePipeline::begin(int index, DocumentResult result, bool firstOfItsThread) {
    auto job = std::make_unique<Job>();
    job->document.index = index;
    job->document.result = std::move(result);
    job->exportBegun = ProcessorShare::Clock::now();
    job->firstOfItsThread = firstOfItsThread;
    std::lock_guard lock(m_mutex);
    --m_reserved;
    ++m_begun;
    ++m_exporting;
    m_jobs.push_back(std::move(job));
    noteChangeLocked();
}

bool PagePipeline::waitForAnotherExportThread() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        const int documentsLeft = documentsLeftLocked();
        if (m_stop.load() || m_finishing || documentsLeft <= 0) return false;
        const auto now = ProcessorShare::Clock::now();
        ProcessorShare::Clock::duration longestExport{};
        for (const auto& job : m_jobs)
            if (!job->exported) longestExport = std::max(longestExport, now - job->exportBegun);
        if (m_share.startAnotherExportThread(now, documentsLeft, longestExport)) return true;
        m_changed.wait_for(lock, kStopPoll);
    }
}

void PagePipeline::add(Document document) {
    std::shared_ptr<SharedPdf> pdf;
    RenderOutcome opened;
    if (document.exported.reason == FailureReason::Stopped) {
        opened.status = Status::Stopped;
    } else {
        // Whatever the export did, the PDF is opened, as the one-thread run does: without one
        // this gives the "cannot open document" line and no pages.
        pdf = std::make_shared<SharedPdf>(document.pdfPath);
        opened = pdf->outcome();
        if (opened.status != Status::Rendered) pdf.reset();
    }
    std::lock_guard lock(m_mutex);
    const auto now = ProcessorShare::Clock::now();
    for (const auto& job : m_jobs) {
        if (job->document.index != document.index) continue;
        --m_exporting;
        m_share.exportEnded(now, now - job->exportBegun, job->firstOfItsThread);
        job->pdf = std::move(pdf);
        job->opened = std::move(opened);
        job->saved.assign(static_cast<std::size_t>(job->pageCount()), false);
        job->document = std::move(document);
        job->exported = true;
        releasePdfIfRenderedLocked(*job);
        break;
    }
    reportReadyLocked();
    noteChangeLocked();
    m_changed.notify_all();
}

void PagePipeline::finish() {
    {
        std::unique_lock lock(m_mutex);
        m_finishing = true;
        m_changed.notify_all();
        for (;;) {
            reportReadyLocked();
            if (m_jobs.empty()) break;
            m_changed.wait_for(lock, kStopPoll);
        }
    }
    for (std::thread& thread : m_threads) thread.join();
    m_threads.clear();
}

void PagePipeline::renderLoop() {
    // A render thread asks for as much of the processor as the run's worker that made the
    // pipeline (Linux threads inherit it; Windows threads start at normal priority).
    if (m_idle) LowerThreadToIdle();
    std::unique_ptr<PdfPageRenderer> renderer;  // of the document of the last page
    int rendererDocument = -1;
    Task task;
    while (takeTask(&task, renderer)) {
        const Document& document = task.job->document;
        if (document.index != rendererDocument) {
            renderer = std::make_unique<PdfPageRenderer>(task.job->pdf);
            rendererDocument = document.index;
        }
        const RenderOutcome& opened = renderer->outcome();
        if (opened.status != Status::Rendered) {
            endTask(task, false, Status::CannotRender, opened.message);
            continue;
        }
        const PdfPageRenderer::Page page =
            renderer->renderPage(task.page, document.result.documentFolder, m_imageSizeLevel,
                                 m_imageExtension, document.pagePngPrefix);
        endTask(task, page.saved, page.status, page.message);
    }
}

bool PagePipeline::takeTask(Task* task, std::unique_ptr<PdfPageRenderer>& renderer) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_abandoned) return false;
        Job* job = pageToStartLocked();
        if (job && m_share.mayRender(m_exporting, m_rendering)) {
            *task = {job, job->nextPage++};
            ++job->inFlight;
            ++m_rendering;
            noteChangeLocked();
            return true;
        }
        if (!job && m_finishing) return false;
        // Nothing to do for now: the document that was open here is of no more use.
        if (!job && renderer) {
            lock.unlock();
            renderer.reset();
            lock.lock();
            continue;
        }
        m_changed.wait_for(lock, kStopPoll);
    }
}

void PagePipeline::endTask(const Task& task, bool saved, Status status, QString message) {
    std::lock_guard lock(m_mutex);
    Job& job = *task.job;
    job.saved[static_cast<std::size_t>(task.page)] = saved;
    if (status != Status::Rendered && task.page < job.firstFailure) {
        job.firstFailure = task.page;
        job.failure = status;
        job.failureLine = std::move(message);
    }
    --job.inFlight;
    --m_rendering;
    releasePdfIfRenderedLocked(job);
    reportReadyLocked();
    noteChangeLocked();
    m_changed.notify_all();
}

void PagePipeline::releasePdfIfRenderedLocked(Job& job) {
    if (job.rendered || !job.exported || job.inFlight > 0 || !job.allHandedOut()) return;
    // A document stopped during its export is never rendered: it is the one in progress.
    if (job.document.exported.reason == FailureReason::Stopped) return;
    job.rendered = true;
    job.pdf.reset();
    QFile::remove(job.document.pdfPath);
}

void PagePipeline::reportReadyLocked() {
    const bool stopped = m_stop.load();
    while (!m_jobs.empty()) {
        Job& job = *m_jobs.front();
        if (!job.exported || job.inFlight > 0) return;
        // A document whose export the stop cut short is the one in progress, even when a
        // later one has pages already.
        const bool complete =
            job.allHandedOut() && job.document.exported.reason != FailureReason::Stopped;
        if (!complete && !stopped) return;
        // After a stop, the document in progress is reported as stopped and none after it.
        if (m_stoppedReported) {
            discardLocked(job);
        } else {
            concludeLocked(job, !complete);
            m_stoppedReported = !complete;
        }
        m_jobs.pop_front();
    }
}

void PagePipeline::concludeLocked(Job& job, bool stopped) {
    RenderOutcome rendered = job.opened;
    DocumentResult& result = job.document.result;
    // A document stopped during its export gets no folder (the one claimed for it is empty).
    if (job.document.exported.reason == FailureReason::Stopped) {
        RemoveClaimedFolder(result.path, result.documentFolder);
        result.documentFolder.clear();
    }
    const QString& folder = result.documentFolder;
    if (job.pageCount() > 0) {
        // Pages after a failed one were started before the failure was known; the one-thread
        // run never makes them.
        const int firstAfterFailure =
            job.firstFailure == INT_MAX ? job.nextPage : job.firstFailure + 1;
        for (int page = firstAfterFailure; page < job.nextPage; ++page) {
            QFile::remove(PageFilePath(folder, page, m_imageExtension));
            QFile::remove(PageFilePath(folder, page, QStringLiteral(".png")));
        }
        const int end = std::min(job.firstFailure, job.pageCount());
        for (int page = 0; page < end; ++page) rendered.pagesWritten += job.saved[page] ? 1 : 0;
        if (job.firstFailure != INT_MAX) {
            rendered.status = job.failure;
            rendered.message = job.failureLine;
        } else if (stopped) {
            rendered.status = Status::Stopped;
        }
    }
    WriteRenderFailureLine(rendered);
    QFile::remove(job.document.pdfPath);
    m_report(job.document.index, Concluded(result, job.document.exported, rendered));
}

void PagePipeline::discardLocked(Job& job) {
    const DocumentResult& result = job.document.result;
    for (int page = 0; page < job.nextPage; ++page) {
        QFile::remove(PageFilePath(result.documentFolder, page, m_imageExtension));
        QFile::remove(PageFilePath(result.documentFolder, page, QStringLiteral(".png")));
    }
    RemoveClaimedFolder(result.path, result.documentFolder);
    QFile::remove(job.document.pdfPath);
}

}  // namespace dravello
